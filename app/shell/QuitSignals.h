#pragma once

#include <QList>
#include <QObject>

#include <csignal>
#include <utility>

class QSocketNotifier;

namespace orvanta {

// The signals that ask a process to end (SIGTERM from a desktop logging out or from
// `systemctl --user stop`, SIGINT from Ctrl+C in a terminal, SIGHUP from a closed terminal),
// turned into a Qt signal on the thread that made this object: the app then ends through its
// normal quit, which writes what is still being saved, instead of dying with the save half done.
//
// A signal that was ignored when this object was made stays ignored: started with `nohup`, or as
// a job a shell puts in the background (which ignores SIGINT), the app ends only when asked in a
// way its starter left open.
//
// The handler only writes the signal's number to a pipe (all a handler may safely do); a socket
// notifier reads it in the event loop. One object per process: a second one installs nothing.
// Destroying it gives each signal back the action it had before.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    static QList<int> quitSignals() { return {SIGTERM, SIGINT, SIGHUP}; }

    explicit QuitSignals(const QList<int> &signalNumbers = quitSignals(), QObject *parent = nullptr);
    ~QuitSignals() override;

    // Whether the handlers are in place (false when the pipe could not be made, or another
    // object holds them).
    bool installed() const { return m_notifier != nullptr; }
    // Whether `signalNumber` ends up in received(): false for one that was ignored.
    bool handles(int signalNumber) const;

Q_SIGNALS:
    // One of the signals arrived (once per arrival, in order).
    void received(int signalNumber);

private:
    void readPending();

    // The signals handled here, with the action each had before.
    QList<std::pair<int, struct sigaction>> m_handled;
    QSocketNotifier *m_notifier = nullptr;
    int m_readEnd = -1;
};

} // namespace orvanta
