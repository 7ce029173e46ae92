#include "log/OrvantaLog.h"

#include "log/LogRotation.h"
#include "log/PIIScrubber.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/SystemLog.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <cstdlib>

namespace orvanta {

namespace {

const QString category = QStringLiteral("app");

std::atomic<qint64> &rotationLimitSetting()
{
    static std::atomic<qint64> limit{LogRotation::defaultLimit};
    return limit;
}

struct PendingLine
{
    const char *level;
    QString file;
    qint64 line;
    QString message;
    QString time;   // when it was enqueued
};

// The serial write queue: one thread that appends lines in the order they were enqueued.
// Created on first use and never destroyed, so logging keeps working during shutdown.
class LogWriter
{
public:
    static LogWriter &instance()
    {
        static LogWriter *writer = [] {
            // The file's path, and the static objects it is made from, exist before the exit
            // handler below is registered, so they are destroyed only after it has run.
            OrvantaLog::fileURL();
            auto *created = new LogWriter;
            // A program that ends right after logging would otherwise lose its last lines, and
            // tear down its static objects while this thread is still writing them.
            std::atexit([] { instance().drain(std::chrono::seconds(2)); });
            started().store(created);
            return created;
        }();
        return *writer;
    }

    // The writer, once something has been logged; nothing before.
    static std::atomic<LogWriter *> &started()
    {
        static std::atomic<LogWriter *> writer{nullptr};
        return writer;
    }

    void enqueue(PendingLine line)
    {
        {
            std::lock_guard lock(m_mutex);
            // Stamped here rather than by the writer: the time of the record, in queue order,
            // and nothing for the writer to format while the program ends.
            line.time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
            m_queue.push_back(std::move(line));
            ++m_enqueued;
        }
        m_wake.notify_one();
    }

    void waitUntilWritten()
    {
        std::unique_lock lock(m_mutex);
        const quint64 target = m_enqueued;
        m_drained.wait(lock, [&] { return m_written >= target; });
    }

    // As waitUntilWritten, but gives up after `limit`: a stuck file system must not stop the
    // program from ending.
    void drain(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        const quint64 target = m_enqueued;
        m_drained.wait_for(lock, limit, [&] { return m_written >= target; });
    }

private:
    LogWriter()
    {
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        std::deque<PendingLine> batch;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return !m_queue.empty(); });
                batch.swap(m_queue);
            }
            const quint64 count = batch.size();
            for (const PendingLine &line : batch)
                append(line);
            batch.clear();
            {
                std::lock_guard lock(m_mutex);
                m_written += count;
            }
            m_drained.notify_all();
        }
    }

    static void append(const PendingLine &line)
    {
        const QString text = QLatin1Char('[') + line.time + QStringLiteral("] [") + QLatin1String(line.level)
            + QStringLiteral("] ") + line.file + QLatin1Char(':') + QString::number(line.line)
            + QLatin1Char(' ') + line.message + QLatin1Char('\n');
        const QByteArray bytes = text.toUtf8();

        // Opened and closed for every line: a file deleted or rotated away is simply re-created.
        // Only the user may read it: lines are written unredacted. Something other than a file
        // at its path (a FIFO no one reads) loses the line instead of stopping the writer.
        // A full file becomes "orvanta.log.1" first, so the log stays bounded.
        const QString path = OrvantaLog::fileURL();
        LogRotation::rotateIfFull(path, rotationLimitSetting().load(), bytes.size());
        PrivateFile::append(path, bytes);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<PendingLine> m_queue;
    quint64 m_enqueued = 0;
    quint64 m_written = 0;
};

// Hook slots may be replaced while other threads log: each call reads its slot once.
struct HookSlots
{
    std::mutex mutex;
    std::shared_ptr<const OrvantaLog::ErrorHook> onError;
    std::shared_ptr<const OrvantaLog::EventHook> onEvent;
};

HookSlots &hookSlots()
{
    static HookSlots *instance = new HookSlots;
    return *instance;
}

void record(SystemLog::Type type, const char *level, const QString &message, const std::source_location &where)
{
    const QString line = OrvantaLog::oneLine(message);
    SystemLog::write(type, category, line);
    LogWriter::instance().enqueue({level, OrvantaLog::oneLine(OrvantaLog::fileIdentifier(where)), qint64(where.line()), line, {}});
}

bool needsEscape(char16_t u)
{
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

} // namespace

QString OrvantaLog::fileIdentifier(const std::source_location &where)
{
    return QString::fromUtf8(where.file_name());
}

QString OrvantaLog::oneLine(const QString &text)
{
    const auto first = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return needsEscape(c.unicode()); });
    if (first == text.cend())
        return text;
    QString escaped = text.left(first - text.cbegin());
    escaped.reserve(text.size() + 16);
    for (auto it = first; it != text.cend(); ++it) {
        const char16_t u = it->unicode();
        if (!needsEscape(u)) {
            escaped += *it;
        } else if (u == u'\n') {
            escaped += QLatin1String("\\n");
        } else if (u == u'\r') {
            escaped += QLatin1String("\\r");
        } else if (u == u'\t') {
            escaped += QLatin1String("\\t");
        } else if (u <= 0xFF) {
            escaped += QLatin1String("\\x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        } else {
            escaped += QLatin1String("\\u") + QString::number(u, 16).toUpper();
        }
    }
    return escaped;
}

QString OrvantaLog::breadcrumbMessage(const QString &name, const LogFields &fields)
{
    QString message = QStringLiteral("🍞 ") + name;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        message += QLatin1Char(' ') + it.key() + QLatin1Char('=') + it.value();
    return message;
}

QString OrvantaLog::fileURL()
{
    // Never destroyed: the writer thread reads it while the program's static objects go.
    static const QString *path = [] {
        // Once per process; if it fails, lines are dropped until the folder exists again.
        PrivateFile::makeFolder(Paths::logDir());
        return new QString(Paths::logFile());
    }();
    return *path;
}

void OrvantaLog::setRotationLimit(qint64 bytes)
{
    rotationLimitSetting().store(bytes);
}

qint64 OrvantaLog::rotationLimit()
{
    return rotationLimitSetting().load();
}

void OrvantaLog::crumb(const QString &name, const LogFields &fields, std::source_location where)
{
    record(SystemLog::Type::info, "CRUMB", breadcrumbMessage(name, fields), where);
}

void OrvantaLog::info(const QString &message, std::source_location where)
{
    record(SystemLog::Type::info, "INFO", message, where);
}

void OrvantaLog::warn(const QString &message, std::source_location where)
{
    record(SystemLog::Type::error, "WARN", message, where);
}

void OrvantaLog::error(const QString &message, std::source_location where)
{
    record(SystemLog::Type::error, "ERROR", message, where);
    // Scrubbed even without a hook: the hook is the only way a message leaves the machine.
    const QString scrubbed = PIIScrubber::scrub(message);
    if (const ErrorHook hook = onError())
        hook(scrubbed, fileIdentifier(where), qint64(where.line()));
}

void OrvantaLog::event(const QString &name, const LogFields &fields)
{
    crumb(QStringLiteral("event.") + name, fields);
    if (const EventHook hook = onEvent())
        hook(name, fields);
}

void OrvantaLog::setOnError(ErrorHook hook)
{
    auto slot = hook ? std::make_shared<const ErrorHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(hookSlots().mutex);
    hookSlots().onError = std::move(slot);
}

OrvantaLog::ErrorHook OrvantaLog::onError()
{
    std::shared_ptr<const ErrorHook> slot;
    {
        std::lock_guard lock(hookSlots().mutex);
        slot = hookSlots().onError;
    }
    return slot ? *slot : ErrorHook();
}

void OrvantaLog::setOnEvent(EventHook hook)
{
    auto slot = hook ? std::make_shared<const EventHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(hookSlots().mutex);
    hookSlots().onEvent = std::move(slot);
}

OrvantaLog::EventHook OrvantaLog::onEvent()
{
    std::shared_ptr<const EventHook> slot;
    {
        std::lock_guard lock(hookSlots().mutex);
        slot = hookSlots().onEvent;
    }
    return slot ? *slot : EventHook();
}

void OrvantaLog::waitUntilWritten()
{
    // Nothing logged yet: nothing to wait for, and no writer to start.
    if (LogWriter *writer = LogWriter::started().load())
        writer->waitUntilWritten();
}

void OrvantaLog::flush(std::chrono::milliseconds limit)
{
    LogWriter::instance().drain(limit);
}

} // namespace orvanta
