#include "LogRecords.h"

#include "log/OrvantaLog.h"

#include <QFile>
#include <QRegularExpression>

namespace orvanta::test {

namespace {

const QString crumbMark = QStringLiteral("🍞 ");

} // namespace

QString LogRecord::plainMessage() const
{
    return level == QLatin1String("CRUMB") && message.startsWith(crumbMark) ? message.mid(crumbMark.size()) : message;
}

std::optional<LogRecord> parseLogLine(const QString &line)
{
    static const QRegularExpression shape(
        QStringLiteral(R"(^\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)\] \[(CRUMB|INFO|WARN|ERROR)\] ([^ :]+):(\d+) (.*)$)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = shape.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return LogRecord{match.captured(1), match.captured(2), match.captured(3), match.captured(4).toInt(), match.captured(5)};
}

QList<LogRecord> logRecords()
{
    OrvantaLog::waitUntilWritten();
    QFile file(OrvantaLog::fileURL());
    QList<LogRecord> records;
    if (!file.open(QIODevice::ReadOnly))
        return records;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (std::optional<LogRecord> record = parseLogLine(line))
            records.append(std::move(*record));
    }
    return records;
}

QList<LogRecord> logRecords(const QString &prefix)
{
    QList<LogRecord> found;
    for (LogRecord &record : logRecords()) {
        if (record.plainMessage().startsWith(prefix))
            found.append(std::move(record));
    }
    return found;
}

} // namespace orvanta::test
