#include "QuitSignals.h"

#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace orvanta {

namespace {

// The pipe's write end, as the handler sees it: -1 while no object holds the handlers.
std::atomic<int> writeEnd{-1};

extern "C" void onQuitSignal(int signalNumber)
{
    // write(2) is async-signal-safe; errno is the interrupted code's and goes back as it was. A
    // full pipe drops the byte: the ones already in it end the app just the same.
    const int saved = errno;
    const int fd = writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(const QList<int> &signalNumbers, QObject *parent)
    : QObject(parent)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    int expected = -1;
    if (!writeEnd.compare_exchange_strong(expected, ends[1])) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    m_readEnd = ends[0];
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPending);

    struct sigaction action = {};
    action.sa_handler = &onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the app's other threads need not know.
    action.sa_flags = SA_RESTART;
    for (const int number : signalNumbers) {
        // Whoever started the app ignored it on purpose (nohup, a shell's background job): it
        // stays ignored, as it would for a program that handles nothing.
        struct sigaction before = {};
        if (::sigaction(number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(number, &action, nullptr) == 0)
            m_handled.append({number, before});
    }
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    for (const auto &[number, before] : std::as_const(m_handled))
        ::sigaction(number, &before, nullptr);
    const int fd = writeEnd.exchange(-1);
    ::close(fd);
    ::close(m_readEnd);
}

bool QuitSignals::handles(int signalNumber) const
{
    return std::any_of(m_handled.cbegin(), m_handled.cend(), [signalNumber](const auto &handled) { return handled.first == signalNumber; });
}

void QuitSignals::readPending()
{
    unsigned char numbers[16];
    for (;;) {
        const ssize_t got = ::read(m_readEnd, numbers, sizeof numbers);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (ssize_t i = 0; i < got; ++i)
            Q_EMIT received(numbers[i]);
    }
}

} // namespace orvanta
