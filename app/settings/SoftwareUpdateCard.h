#pragma once

#include "AppModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvanta {

// What the settings' software-update card shows, from the model's update members: which action
// it offers (the first that applies: restart with a downloaded update, a spinner while one
// downloads, download when a newer version is known, else check) and its status line (the new
// version, else the last check's outcome, else the note about the check at start-up), in the
// interface language. Follows every change of those members and of the language, and says when a
// check has ended (`checkEnded`), so that the card can show its outcome even when the line
// reads as before ("Updates are not configured in this build." again, or still up to date).
//
//     SoftwareUpdateCard { id: card; model: root.model }
//
// GUI thread only.
class SoftwareUpdateCard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(orvanta::AppModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(Action action READ action NOTIFY actionChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(bool statusAnnouncesUpdate READ statusAnnouncesUpdate NOTIFY statusChanged)

public:
    enum Action { Check, Download, Downloading, Restart };
    Q_ENUM(Action)

    struct Status
    {
        QString text;
        // The line names a newer version (shown in the accent colour).
        bool announcesUpdate = false;

        bool operator==(const Status &) const = default;
    };

    explicit SoftwareUpdateCard(QObject *parent = nullptr);

    static Action actionFor(bool hasDownloadedUpdate, bool isDownloading, bool hasOffer);
    static Status statusFor(const std::optional<QString> &offeredVersion, const std::optional<QString> &checkMessage,
                            bool spanish);
    // The application's version, else the version the update check assumes ("0.2.1").
    static QString installedVersion();
    // "Pelmora Orvanta v<installedVersion()>", in both languages.
    static QString title();

    AppModel *model() const { return m_model; }
    void setModel(AppModel *model);
    Action action() const { return m_action; }
    QString statusText() const { return m_status.text; }
    bool statusAnnouncesUpdate() const { return m_status.announcesUpdate; }

Q_SIGNALS:
    void modelChanged();
    void actionChanged();
    void statusChanged();
    // A check of the model's (silent or asked for) has just ended.
    void checkEnded();

private:
    void refresh();

    QPointer<AppModel> m_model;
    QList<QMetaObject::Connection> m_watches;
    Action m_action = Check;
    bool m_checking = false;
    Status m_status;
};

} // namespace orvanta
