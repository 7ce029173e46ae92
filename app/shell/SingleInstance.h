#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace orvanta {

// One running app per user. The first launch locks a file in the user's runtime folder and
// serves a local socket beside it; a later launch finds the file locked, asks the running app
// through the socket to show its window, and ends, so two AppModels never work on one home.
//
//     SingleInstance instance;
//     switch (instance.launch()) {                 // before any GUI object exists
//     case SingleInstance::Launch::handedOver:
//         return 0;
//     case SingleInstance::Launch::unanswered:
//         return 1;
//     case SingleInstance::Launch::first:
//         break;
//     }
//     instance.listenWhileStarting();              // right away: later launches are answered
//     QApplication app(argc, argv);
//     instance.guardStores();                      // lockLost(): end, writing nothing more
//     ...                                          // the slow part of starting, the window
//     instance.listen();                           // showRequested() from now on
//     ...
//     instance.beginEnding();                      // quitting: later launches wait for the end
//     instance.release();
//
// The lock is the kernel's lock on the file, which ends with the process holding it: a file
// left by a crashed app, or naming a process on another host, is never in the way. The socket
// is served from a thread of its own from the moment the lock is taken, so a start that takes
// long (a large history, a slow disk) still answers: a later launch is told the app is
// starting, and its request waits until the window exists. A running app that does not answer
// within the hand-over's deadline (it never listened, or its window's thread hangs) is taken
// over; one that says it is starting never is, nor is one that says it is ending (quitting, its
// last save still being written): a launch that meets it waits until it has ended, then starts
// as the first launch does. Whatever stands at the lock's or the socket's
// path that is not ours (a link of any kind, a folder, a FIFO) is moved aside, never written
// through or deleted; a socket left by a crash is removed. The hand-over blocks (it runs before
// the event loop exists).
//
// A take-over replaces the lock file while the app it was taken from may still run (stopped,
// or its window's thread stalled for seconds, and then resumed). That app must not go on: once
// another file stands at the lock's path, guardStores() keeps every store write of the process
// from going ahead and lockLost() tells it to quit. Such an app never touches the socket's path
// either: it looks at the lock first, so a launch that stalled right after its claim leaves the
// socket of the app that took its place alone.
//
// A lock file that is merely gone (removed by hand, or with its folder) is no take-over: the
// app keeps running and, at its next check, makes the lock again, and its folder where that is
// the user's to make. The socket is kept the same way: one gone, or replaced by a launch that
// stalled in the middle of it, is made again while the lock is this app's.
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

    static constexpr std::chrono::milliseconds defaultLockCheck{1000};

    // `lockCheck`: how often guardStores() looks at the lock file.
    explicit SingleInstance(QString folder = defaultFolder(), std::chrono::milliseconds lockCheck = defaultLockCheck,
                            QObject *parent = nullptr);
    // Gives up the lock and the socket.
    ~SingleInstance() override;

    // "<folder>/orvanta-<uid>.lock" and "<folder>/orvanta-<uid>.socket".
    QString lockPath() const;
    QString socketPath() const;

    // What a launch does before any GUI object exists, in one step: claim(); when another app
    // holds the place, handOver() to it; when that app has ended meanwhile this launch is the
    // first, and when it never answered, takeOver() (and a handOver() to a launch that took its
    // place first). Blocks while an app that is quitting ends.
    enum class Launch { first, handedOver, unanswered };
    Launch launch();

    // True when this process is now the one instance; false when another running app holds the
    // lock. When no folder or lock file can be used at all, true as well, with a warning on
    // standard error and in the log: the app runs, but never without saying it is unguarded.
    bool claim();
    bool isPrimary() const { return m_primary; }

    // In a later launch: asks the running app to show its window. True once it has answered
    // that it shows it, or that it is still starting and will show it once it has one (a line
    // on standard error says so). False in two cases: the running app has ended meanwhile and
    // this launch now holds the lock (isPrimary(); an app that says it is ending is waited for
    // however long it takes, with a line on standard error); or it never answered within
    // `deadline` (a line on standard error).
    bool handOver(std::chrono::milliseconds deadline = std::chrono::seconds(5));

    // After a hand-over nobody answered: this launch takes the place of the app holding the lock
    // (its lock file is replaced; a warning goes to the log). False when another launch has taken
    // it over in the meantime: that one is then the app to hand over to.
    bool takeOver();

    // In the one instance, right after the claim and before anything slow: serves the socket
    // from a thread of its own. Until listen(), every later launch is told the app is starting,
    // and its request is kept for the window. Needs no application object. False (and a warning
    // in the log) when the socket cannot be made.
    bool listenWhileStarting();

    // In the one instance, once its window exists: the requests kept meanwhile show it
    // (showRequested() once for them all), and so does every later one. Listens first when
    // listenWhileStarting() has not. False (and a warning in the log) when the socket cannot be
    // made, and when the lock is no longer ours (checkLock()).
    bool listen();

    // Whether no other file than the lock this instance holds stands at lockPath(): false only
    // once another launch has taken its place. True as well when the file is merely gone, and
    // when it never held one (the secondary, or running unguarded).
    bool ownsLock() const;

    // In the one instance, once an event loop can run its timer: from now on every store write
    // of the process first asks whether this instance still owns its lock (StoreGate), and so
    // does a check every `lockCheck`. The first time it does not, store writes stop for good
    // and lockLost() is emitted, once. Nothing happens without a lock of its own.
    void guardStores();
    // The check guardStores() repeats, at once: false (after what a lost lock does) when the
    // lock is no longer ours. A lock file or socket that is merely gone is made again here.
    bool checkLock();

    // The app is quitting: every launch that asked, or asks from now on, is told so at once (by
    // the socket's thread, whatever the GUI thread is doing) and waits for this process to give up
    // its lock before it starts; none takes its place.
    void beginEnding();

    // Closes the socket and removes its file and the lock (each only while it is still ours);
    // the process is about to end.
    void release();

Q_SIGNALS:
    // A later launch asked for the window.
    void showRequested();
    // Another launch has taken this app's place: the process writes no store any more and must
    // end.
    void lockLost();

private:
    struct Listener;
    struct HeldLock;
    enum class Lock { taken, held, unusable };
    Lock lock();
    // What stands at lockPath(): the file this instance holds, nothing (that can be seen), or
    // another file.
    enum class AtPath { ours, none, other };
    AtPath lockAtPath() const;
    // Waits until the app holding the lock has ended, then claims it. False when another launch
    // claimed it first.
    bool claimOnceEnded();
    // Takes the lock after another app held it: true when this launch is now the one (or runs
    // unguarded, said so), false when another launch holds it.
    bool lockInItsPlace();
    // The lock file is gone: makes it again where it can. False when another launch made it
    // meanwhile and holds it.
    bool makeLockAgain();
    // The socket's file made at socketPath(), listening, while the lock is still this
    // instance's; -1 otherwise (logged once for each new reason).
    int bindSocket();
    // Makes the socket again when its file is no longer this instance's.
    void keepSocket();
    // What a lost lock does; false.
    bool loseLock();
    void warnUnguarded(const QString &why) const;
    // On the GUI thread: shows the window for the request handed over under `id`, and answers it.
    void answer(quint64 id);

    QString m_folder;
    int m_lockFd = -1;
    // The lock file found held by another app (device, inode): what a take-over replaces.
    std::optional<std::pair<quint64, quint64>> m_heldLock;
    QString m_lockProblem;
    // The socket file this instance made (device, inode).
    std::pair<quint64, quint64> m_socketFile;
    std::unique_ptr<Listener> m_listener;
    bool m_primary = false;
    QTimer m_lockCheck;
    std::optional<quint64> m_storeGuard;
    // The lock's identity as the store guard reads it, on whichever thread writes.
    std::shared_ptr<HeldLock> m_held;
    bool m_lost = false;
    // What was last said about a lock file gone, or a socket that could not be made: said once.
    QString m_lockGoneSaid;
    QString m_socketProblemSaid;
};

} // namespace orvanta
