#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace orvanta::test {

// One record of the application log as the tests read it back. The log writes one record per
// line: "[2026-03-05T14:07:09Z] [CRUMB] kit/engine/KavrinClient.cpp:120 🍞 http.get.ok url=/health".
struct LogRecord
{
    QString time;      // "2026-03-05T14:07:09Z"
    QString level;     // "CRUMB", "INFO", "WARN" or "ERROR"
    QString file;      // the source file, as the build names it
    int line = 0;
    QString message;   // as written: a breadcrumb's begins with "🍞 "

    // The message without a breadcrumb's mark: "http.get.ok url=/health".
    QString plainMessage() const;
    // "LEVEL message", the message as written: "CRUMB 🍞 http.get.ok url=/health".
    QString written() const { return level + QLatin1Char(' ') + message; }
    // "LEVEL message" without a breadcrumb's mark: "CRUMB http.get.ok url=/health".
    QString brief() const { return level + QLatin1Char(' ') + plainMessage(); }
};

// One line of the log file as a record; nothing when the line is not one.
std::optional<LogRecord> parseLogLine(const QString &line);

// Every record in the log file so far, in order, once everything logged has been written.
QList<LogRecord> logRecords();

// The records whose message, without a breadcrumb's mark, begins with `prefix`.
QList<LogRecord> logRecords(const QString &prefix);

} // namespace orvanta::test
