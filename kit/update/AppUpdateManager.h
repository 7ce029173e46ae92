#pragma once

#include "update/AppUpdateInfo.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace orvanta {

// Keeps the app current without an installer: reads the version manifest, downloads the
// archive of a newer version into the updates folder while reporting progress, checks it
// against the manifest's SHA-256, and applies it with a script that swaps the install tree
// once the app has quit and starts the app again (see ApplyScript).
//
// Lives on the GUI thread and keeps nothing between calls; its owner keeps checks and
// downloads from overlapping. Every operation throws on failure (AppUpdateError, or
// DecodingError for a manifest that does not decode) and leaves the install tree as it was.
class AppUpdateManager : public QObject
{
    Q_OBJECT

public:
    // A fraction from 0 to 1; called on the manager's thread.
    using ProgressHandler = std::function<void(double fraction)>;

    // Everything a test needs to point somewhere else; `defaults()` holds the real values.
    struct Options
    {
        QUrl manifestURL;                 // empty: not configured, a check sends nothing
        QString installDir;               // the tree an update replaces
        QString updatesDir;               // downloads and the apply script (0700)
        QString program;                  // started again after an apply, relative to installDir
        qint64 processId = 0;             // the process the script waits for before swapping
        std::function<void()> quit;       // ends the app; called from the event loop after apply
        std::chrono::milliseconds checkTimeout{10'000};

        // The build's manifest URL, applicationDirPath()/.., Paths::updatesDir(), "bin/orvanta",
        // this process, QCoreApplication::quit.
        static Options defaults();
    };

    // Progress is reported each time this many more bytes have arrived, when the length is known.
    static constexpr qint64 progressStep = 131072;
    // The version checked against when the app has none of its own.
    static constexpr const char *fallbackVersion = "0.2.1";
    // A download fails after this long without a byte.
    static constexpr std::chrono::milliseconds downloadIdleTimeout{60'000};

    explicit AppUpdateManager(Options options = Options::defaults(), QObject *parent = nullptr);
    ~AppUpdateManager() override;

    // The process-wide manager, a child of the application object (so it goes before it).
    // GUI thread only.
    static AppUpdateManager *shared();

    // From the build setting ORVANTA_UPDATE_MANIFEST_URL; empty unless the build sets it.
    static QUrl defaultManifestURL();
    // applicationDirPath()/.., the prefix the app was installed into.
    static QString defaultInstallDir();

    const Options &options() const { return m_options; }
    // A feed was given to this build: without one a check asks nobody and finds nothing.
    bool isConfigured() const { return !m_options.manifestURL.isEmpty(); }

    // Fetches the manifest (no cache, 10 s) and returns it when it offers a version newer than
    // `currentVersion` (default: the application's version, else "0.2.1"). A reply outside
    // 200–299 means no update; a transport failure or a manifest that does not decode throws.
    QCoro::Task<std::optional<AppUpdateInfo>> checkForUpdates(std::optional<QString> currentVersion = std::nullopt);

    // Downloads the archive at `from` into the updates folder under the last component of its
    // path, reporting progress every `progressStep` bytes when the length is known and 1.0 at
    // the end, and returns the file's path. Refused before anything is sent: a name that is not
    // a plain "<name>.tar.gz", or an `expectedSHA256` that is not 64 hex digits. An archive
    // whose SHA-256 differs is never written; a file of the same name already there is removed
    // once the server has answered with success.
    QCoro::Task<QString> downloadUpdate(QUrl from, QString expectedSHA256, ProgressHandler onProgress);

    // Checks the downloaded archive and the install folder, writes the apply script, starts it
    // and, once this has returned, ends the app through the quit function. Throws, with the app
    // left running and nothing changed, when the archive is not in the updates folder, holds a
    // member that would land outside its top folder or lacks the program, or when the install
    // folder cannot be replaced (missing, shared with other software, or nothing can be written
    // beside it).
    QCoro::Task<> applyUpdateAndRelaunch(QString archivePath);

private:
    Options m_options;
    QNetworkAccessManager *m_network;
};

} // namespace orvanta
