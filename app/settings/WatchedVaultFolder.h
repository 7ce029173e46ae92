#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The watched document vault as the settings show it: its full path and its folder name, read
// (and the folder made again when it has gone) when the object is made and at every change of
// language, as the section is drawn anew then. `open()` shows the folder in the file manager
// through the desktop opener.
//
//     WatchedVaultFolder { id: vault }
//
// GUI thread only.
class WatchedVaultFolder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path NOTIFY folderChanged)
    Q_PROPERTY(QString name READ name NOTIFY folderChanged)

public:
    explicit WatchedVaultFolder(QObject *parent = nullptr);

    QString path() const { return m_path; }
    QString name() const { return m_name; }

    // Reads the folder again, creating it when it is missing.
    Q_INVOKABLE void refresh();
    // Opens the folder (created first when it is missing); the desktop's answer is not reported.
    Q_INVOKABLE void open();

Q_SIGNALS:
    void folderChanged();

private:
    QString m_path;
    QString m_name;
};

} // namespace orvanta
