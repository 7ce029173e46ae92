#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;

namespace orvanta {

// One running app per user. The first launch takes a lock file in the user's runtime folder and
// serves a local socket beside it; a later launch finds the lock held, asks the running app
// through the socket to show its window, and ends, so two AppModels never work on one home.
//
//     SingleInstance instance;
//     if (!instance.claim())
//         return instance.handOver() ? 0 : 1;      // before any GUI object exists
//     QApplication app(argc, argv);
//     instance.listen();                           // showRequested() from now on
//
// The lock names the process holding it, so a lock left by a crashed app is taken over; the
// crashed app's socket file is removed before listening again. The hand-over blocks (it runs
// before the event loop exists); listening needs the application object.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // $XDG_RUNTIME_DIR (Qt's private fallback folder when it is unset).
    static QString defaultFolder();

    explicit SingleInstance(QString folder = defaultFolder(), QObject *parent = nullptr);
    // Gives up the lock and the socket.
    ~SingleInstance() override;

    // "<folder>/orvanta-<uid>.lock" and "<folder>/orvanta-<uid>.socket".
    QString lockPath() const;
    QString socketPath() const;

    // True when this process is now the one instance (or when the lock cannot be used at all:
    // an unusable runtime folder must not stop the app from starting); false when another
    // running app holds it.
    bool claim();
    bool isPrimary() const { return m_primary; }

    // In a later launch: asks the running app to show its window. True once it has answered;
    // false (with a line on standard error) when it never did within `deadline`, which covers
    // an app that has taken the lock but is still starting.
    bool handOver(std::chrono::milliseconds deadline = std::chrono::seconds(5)) const;

    // In the one instance, once the application object exists: serves hand-overs. False (and
    // a warning in the log) when the socket cannot be made.
    bool listen();

    // Closes the socket and removes its file and the lock; the process is about to end.
    void release();

Q_SIGNALS:
    // A later launch asked for the window.
    void showRequested();

private:
    void serve();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_primary = false;
};

} // namespace orvanta
