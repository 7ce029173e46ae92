#pragma once

#include <QList>
#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace orvanta {

// The signals that ask a process to end (SIGTERM from a desktop logging out or from
// `systemctl --user stop`, SIGINT from Ctrl+C in a terminal, SIGHUP from a closed terminal),
// turned into a Qt signal on the thread that made this object: the app then ends through its
// normal quit, which writes what is still being saved, instead of dying with the save half done.
//
// The handler only writes the signal's number to a pipe (all a handler may safely do); a socket
// notifier reads it in the event loop. One object per process: a second one installs nothing.
// Destroying it gives each signal back its default action.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    static QList<int> quitSignals() { return {SIGTERM, SIGINT, SIGHUP}; }

    explicit QuitSignals(QList<int> signalNumbers = quitSignals(), QObject *parent = nullptr);
    ~QuitSignals() override;

    // Whether the handlers are in place (false when the pipe could not be made, or another
    // object holds them).
    bool installed() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // One of the signals arrived (once per arrival, in order).
    void received(int signalNumber);

private:
    void readPending();

    QList<int> m_signals;
    QSocketNotifier *m_notifier = nullptr;
    int m_readEnd = -1;
};

} // namespace orvanta
