#pragma once

#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <source_location>

namespace orvanta {

// Breadcrumb fields; a map, so they are always written in ascending key order.
using LogFields = QMap<QString, QString>;

// The one log of the app. Every record goes to the system log (on the caller's thread) and is
// appended to "orvanta.log" by a single writer thread, one line each:
//     [2026-03-05T14:07:09Z] [INFO] kit/engine/KavrinClient.cpp:120 message
// One record is always one line: control characters in what a record carries (a file name
// with a line break in it) are written escaped, so no text can forge a record of its own.
// The caller never touches the file and never waits for it. Call sites fill in their file
// (relative to the repository) and line themselves through the defaulted last argument.
class OrvantaLog
{
public:
    OrvantaLog() = delete;

    static constexpr const char *subsystem = "com.pelmora.orvanta";

    // Called on the logging thread; installed hooks must only hand the report over and return.
    using ErrorHook = std::function<void(const QString &message, const QString &file, qint64 line)>;
    using EventHook = std::function<void(const QString &name, const LogFields &fields)>;

    static void crumb(const QString &name, const LogFields &fields = {},
                      std::source_location where = std::source_location::current());
    static void info(const QString &message, std::source_location where = std::source_location::current());
    static void warn(const QString &message, std::source_location where = std::source_location::current());
    // Also hands the scrubbed message, the file and the line to the error hook.
    static void error(const QString &message, std::source_location where = std::source_location::current());
    // A breadcrumb "event.<name>" (always with this file's own location), then the event hook
    // with the bare name.
    static void event(const QString &name, const LogFields &fields = {});

    static void setOnError(ErrorHook hook);
    static ErrorHook onError();
    static void setOnEvent(EventHook hook);
    static EventHook onEvent();

    // "<state>/Pelmora/orvanta.log"; its folder is created (for the user alone) the first time
    // this is asked for.
    static QString fileURL();

    // The size at which "orvanta.log" is rotated to "orvanta.log.1" before the next line is
    // appended (LogRotation::defaultLimit unless set; tests lower it). Any thread.
    static void setRotationLimit(qint64 bytes);
    static qint64 rotationLimit();

    // "🍞 name a=1 b=2": the bread emoji, the name, and the fields sorted by key.
    static QString breadcrumbMessage(const QString &name, const LogFields &fields);
    static QString fileIdentifier(const std::source_location &where);

    // `text` as a record writes it: line feed, carriage return and tab as "\n", "\r" and "\t",
    // every other C0 or C1 control and DEL as "\xHH", and the Unicode line and paragraph
    // separators as "\u2028" and "\u2029"; everything else unchanged.
    static QString oneLine(const QString &text);

    // Blocks until every line enqueued before the call is on disk (or was dropped); returns at
    // once when nothing has been logged. For tests: the app itself never waits for the log.
    static void waitUntilWritten();
    // As waitUntilWritten, for at most `limit`: for a process about to end with _exit, which
    // skips the flush at exit.
    static void flush(std::chrono::milliseconds limit);
};

} // namespace orvanta
