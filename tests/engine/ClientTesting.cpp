#include "ClientTesting.h"

#include "LogRecords.h"

namespace orvanta::test {

QStringList httpLog()
{
    QStringList log;
    for (const LogRecord &record : logRecords(QStringLiteral("http.")))
        log.append(record.written());
    return log;
}

} // namespace orvanta::test
