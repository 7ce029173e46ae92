#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

class QLocalServer;

namespace orvanta {

// One running app per user. The first launch locks a file in the user's runtime folder and
// serves a local socket beside it; a later launch finds the file locked, asks the running app
// through the socket to show its window, and ends, so two AppModels never work on one home.
//
//     SingleInstance instance;
//     if (!instance.claim()) {
//         if (instance.handOver())                 // before any GUI object exists
//             return 0;
//         if (!instance.takeOver())                // the running app never answered
//             return instance.handOver() ? 0 : 1;
//     }
//     QApplication app(argc, argv);
//     instance.listen();                           // showRequested() from now on
//
// The lock is the kernel's lock on the file, which ends with the process holding it: a file
// left by a crashed app, or naming a process on another host, is never in the way. A running
// app that does not answer within the hand-over's deadline (it hangs, or could not listen) is
// taken over. Whatever stands at the socket's path when the one instance listens is removed
// (a socket) or moved aside (anything else). The hand-over blocks (it runs before the event
// loop exists); listening needs the application object.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // Where the lock and the socket live: $XDG_RUNTIME_DIR when it is usable (unusable() says
    // nothing against it), else fallbackFolder(), made for the user alone when missing; the
    // departure is logged as a warning. Empty when neither can be used (also logged).
    static QString defaultFolder();
    static QString chooseFolder(const QString &runtimeDir, const QString &fallback);
    // "<state>/Pelmora/runtime": a folder of our own inside the user's home, where no other user
    // can put anything first.
    static QString fallbackFolder();
    // Why `folder` cannot hold the lock: not an absolute path, missing, not a folder (a link
    // counts as none), another user's, or open to other users. Empty when it can.
    static QString unusable(const QString &folder);

    explicit SingleInstance(QString folder = defaultFolder(), QObject *parent = nullptr);
    // Gives up the lock and the socket.
    ~SingleInstance() override;

    // "<folder>/orvanta-<uid>.lock" and "<folder>/orvanta-<uid>.socket".
    QString lockPath() const;
    QString socketPath() const;

    // True when this process is now the one instance; false when another running app holds the
    // lock. When no folder or lock file can be used at all, true as well, with a warning on
    // standard error and in the log: the app runs, but never without saying it is unguarded.
    bool claim();
    bool isPrimary() const { return m_primary; }

    // In a later launch: asks the running app to show its window. True once it has answered;
    // false (with a line on standard error) when it never did within `deadline`, which covers
    // an app that has locked the file but is still starting.
    bool handOver(std::chrono::milliseconds deadline = std::chrono::seconds(5)) const;

    // After a hand-over nobody answered: this launch takes the place of the app holding the lock
    // (its lock file is replaced; a warning goes to the log). False when another launch has taken
    // it over in the meantime: that one is then the app to hand over to.
    bool takeOver();

    // In the one instance, once the application object exists: serves hand-overs. False (and
    // a warning in the log) when the socket cannot be made.
    bool listen();

    // Closes the socket and removes its file and the lock; the process is about to end.
    void release();

Q_SIGNALS:
    // A later launch asked for the window.
    void showRequested();

private:
    enum class Lock { taken, held, unusable };
    Lock lock();
    void warnUnguarded(const QString &why) const;
    void serve();

    QString m_folder;
    int m_lockFd = -1;
    // The lock file found held by another app (device, inode): what a take-over replaces.
    std::optional<std::pair<quint64, quint64>> m_heldLock;
    QString m_lockProblem;
    // The socket file this instance made (device, inode).
    std::pair<quint64, quint64> m_socketFile;
    QLocalServer *m_server = nullptr;
    bool m_primary = false;
};

} // namespace orvanta
