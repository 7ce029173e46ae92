#pragma once

#include <QFileDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// Qt's file dialog for choosing files to open, for where the desktop's portal did not answer:
// the platform theme's own dialog where the theme offers one (GTK's, KDE's), otherwise Qt's
// widgets dialog, drawn in the app's dark palette with its labels in the interface language.
// open() shows it over `parentWindow` (blocking that window, or the whole app without one) and
// returns at once; then exactly one of:
//   accepted()   the user chose files: selectedFiles holds them, in the dialog's order
//   rejected()   the user closed the dialog without a choice
//
//     SystemFileDialog { multiple: true; nameFilters: [...]; currentFolder: ...
//                        onAccepted: use(selectedFiles) }
//
// The filters are Qt name filters ("PDF (*.pdf)"); the first is in force from the start, and
// the dialog lists only the files it lets through. Needs a QApplication; GUI thread only.
class SystemFileDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool multiple READ multiple WRITE setMultiple NOTIFY multipleChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY nameFiltersChanged)
    Q_PROPERTY(QUrl currentFolder READ currentFolder WRITE setCurrentFolder NOTIFY currentFolderChanged)
    Q_PROPERTY(QWindow *parentWindow READ parentWindow WRITE setParentWindow NOTIFY parentWindowChanged)
    Q_PROPERTY(QList<QUrl> selectedFiles READ selectedFiles NOTIFY selectedFilesChanged)
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

public:
    explicit SystemFileDialog(QObject *parent = nullptr);
    // Closes the dialog if it is still up.
    ~SystemFileDialog() override;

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
    bool isVisible() const;

    // Shows the dialog; nothing while it is already up.
    Q_INVOKABLE void open();

    // The dialog while it is up (nullptr otherwise).
    QFileDialog *dialog() const { return m_dialog; }

Q_SIGNALS:
    void titleChanged();
    void multipleChanged();
    void nameFiltersChanged();
    void currentFolderChanged();
    void parentWindowChanged();
    void selectedFilesChanged();
    void visibleChanged();
    void accepted();
    void rejected();

private:
    void finished(bool chosen);

    QString m_title;
    bool m_multiple = false;
    QStringList m_nameFilters;
    QUrl m_currentFolder;
    QPointer<QWindow> m_parentWindow;
    QList<QUrl> m_selectedFiles;
    QPointer<QFileDialog> m_dialog;
};

} // namespace orvanta
