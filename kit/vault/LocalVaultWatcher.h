#pragma once

#include "vault/VaultCatalogStore.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

class QFileSystemWatcher;

namespace orvanta {

// Watches the document vault and hands every new or changed document to its owner, once.
//
// Lives on the GUI thread; the walk of the folder tree and the catalog reads run on a worker.
// It walks the whole tree when it starts, again a moment after the last of a burst of changes to
// the vault folder itself (changes deeper down wait for the next scan), and whenever its owner
// asks. A document is offered when the file guard accepts it, the catalog does not list it as
// indexed and unchanged, and this watcher has not recorded it as done at the same or a later
// modification time. Offers are made one at a time, in the order found; the owner's answer says
// whether to record the file as done, and a refused file is offered again at the next scan.
//
// A document whose path is not valid UTF-8 cannot be handed over (the engine and the catalog
// take paths as text): it is never offered, and logged once per watcher with its path relative
// to the vault (bytes that are not text as "\xHH").
//
// Nothing is thrown or shown, and nothing else is logged unless an offer throws (it then counts
// as refused).
class LocalVaultWatcher : public QObject
{
    Q_OBJECT

public:
    // Hands one document (the path the file guard returned) to the owner; true means the owner
    // is done with it. A capturing lambda must not be the coroutine itself: let it return the
    // task of a coroutine that takes its arguments by value.
    using OfferCallback = std::function<QCoro::Task<bool>(QString url)>;

    static constexpr std::chrono::milliseconds defaultDebounce{500};

    // Creates the vault folder when nothing is at its path. `catalogFile` and `debounce` exist for
    // tests; their defaults are the real ones.
    LocalVaultWatcher(QString vaultURL, OfferCallback onNewDocument,
                      QString catalogFile = VaultCatalogStore::catalogURL(),
                      std::chrono::milliseconds debounce = defaultDebounce, QObject *parent = nullptr);
    ~LocalVaultWatcher() override;

    // The vault folder, "<documents>/Orvanta Vault"; recreated at every call when it is missing.
    static QString defaultVaultURL();

    QString vaultURL() const { return m_vaultURL; }

    // Starts watching and schedules the initial scan, which runs after this returns. Only the
    // first call does anything; if the folder cannot be watched, the initial scan still runs.
    void start();
    // Ends watching. A scan already under way goes on.
    void stop();

    // One scan; finishes only when every offer it made has returned.
    QCoro::Task<> rescan();

Q_SIGNALS:
    // A scan has made its last offer and is done.
    void scanFinished();

private:
    QCoro::Task<> scanVault();
    void scheduleDebouncedScan();
    void watchFolderAgainIfReplaced();
    static void ensureDirectoryExists(const QString &folder);

    const QString m_vaultURL;
    const OfferCallback m_onNewDocument;
    const QString m_catalogFile;
    QPointer<QFileSystemWatcher> m_source;
    bool m_isRunning = false;
    // Full path as the guard returned it → modification time when recorded. Memory only: a new
    // watcher offers again whatever the catalog does not list as up to date.
    QHash<QString, QDateTime> m_processedFiles;
    // The documents with a path that is not valid text already logged by this watcher.
    QSet<QString> m_reportedUnnamable;
    QTimer m_debounceTimer;
};

} // namespace orvanta
