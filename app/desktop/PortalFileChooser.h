#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvanta {

// The desktop's own file chooser through its portal (xdg-desktop-portal's FileChooser on the
// session bus), which GNOME, KDE and the other portal desktops answer with their own dialog,
// whatever Qt platform theme is installed. open() asks for it and returns at once; then
// exactly one of:
//   accepted()     the user chose files: selectedFiles holds them, in the portal's order
//   rejected()     the user closed the chooser without a choice
//   unavailable()  no portal answered (no session bus, no portal, no file chooser in it): the
//                  caller shows a dialog of its own instead
//
//     PortalFileChooser { multiple: true; nameFilters: [...]; currentFolder: ...
//                         onAccepted: use(selectedFiles); onUnavailable: fallback.open() }
//
// The filters are Qt name filters ("PDF (*.pdf)"), the first in force at the start. GUI thread
// only.
class PortalFileChooser : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool multiple READ multiple WRITE setMultiple NOTIFY multipleChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY nameFiltersChanged)
    Q_PROPERTY(QUrl currentFolder READ currentFolder WRITE setCurrentFolder NOTIFY currentFolderChanged)
    Q_PROPERTY(QWindow *parentWindow READ parentWindow WRITE setParentWindow NOTIFY parentWindowChanged)
    Q_PROPERTY(QList<QUrl> selectedFiles READ selectedFiles NOTIFY selectedFilesChanged)

public:
    // One filter as the portal takes it: a name and its glob patterns (type 0) .
    struct Filter
    {
        QString name;
        QList<QPair<uint, QString>> patterns;
        bool operator==(const Filter &) const = default;
    };

    static constexpr const char *service = "org.freedesktop.portal.Desktop";
    static constexpr const char *path = "/org/freedesktop/portal/desktop";
    static constexpr const char *interface = "org.freedesktop.portal.FileChooser";

    // On the session bus; bus() puts another bus in its place (the tests' own).
    explicit PortalFileChooser(QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool multiple() const { return m_multiple; }
    void setMultiple(bool multiple);
    QStringList nameFilters() const { return m_nameFilters; }
    void setNameFilters(const QStringList &filters);
    QUrl currentFolder() const { return m_currentFolder; }
    void setCurrentFolder(const QUrl &folder);
    QWindow *parentWindow() const { return m_parentWindow; }
    void setParentWindow(QWindow *window);
    QList<QUrl> selectedFiles() const { return m_selectedFiles; }

    Q_INVOKABLE void open();

    // "PDF (*.pdf *.PDF)" → {"PDF", {(0, "*.pdf"), (0, "*.PDF")}}; a filter without a pattern
    // list stands for its own text as one pattern.
    static Filter portalFilter(const QString &nameFilter);
    // The options of an OpenFile call: handle_token, modal, multiple, filters, current_filter
    // (the first filter), current_folder (a local folder, as its bytes ending with a zero).
    QVariantMap openOptions(const QString &token) const;
    // The request object the portal answers on for `token`, as it names it for this caller.
    static QString requestPath(const QString &uniqueName, const QString &token);

    // The bus every chooser made afterwards talks to (the session bus when never set).
    static void setBus(const std::optional<QDBusConnection> &bus);

Q_SIGNALS:
    void titleChanged();
    void multipleChanged();
    void nameFiltersChanged();
    void currentFolderChanged();
    void parentWindowChanged();
    void selectedFilesChanged();
    void accepted();
    void rejected();
    void unavailable();

private Q_SLOTS:
    void gotResponse(uint response, const QVariantMap &results);

private:
    void listen(const QString &requestPath);
    void forget();
    QString parentHandle() const;

    QDBusConnection m_bus;
    QString m_title;
    bool m_multiple = false;
    QStringList m_nameFilters;
    QUrl m_currentFolder;
    QPointer<QWindow> m_parentWindow;
    QList<QUrl> m_selectedFiles;
    // The request being answered, while a chooser is up.
    QString m_request;
    bool m_waiting = false;
};

} // namespace orvanta

Q_DECLARE_METATYPE(orvanta::PortalFileChooser::Filter)

QDBusArgument &operator<<(QDBusArgument &argument, const orvanta::PortalFileChooser::Filter &filter);
const QDBusArgument &operator>>(const QDBusArgument &argument, orvanta::PortalFileChooser::Filter &filter);
