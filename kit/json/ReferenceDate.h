#pragma once

#include "json/JsonNode.h"

#include <QDateTime>
#include <QStringList>

namespace orvanta {

// Dates as the records of the app's own files have always stored them: a number of seconds,
// with fractions, since 2001-01-01 00:00:00 UTC (the personality's profile, chat lines).
// Engine records and the history use ISO-8601 text instead (JsonCoding<QDateTime>).
class ReferenceDate
{
public:
    ReferenceDate() = delete;

    // 2001-01-01T00:00:00Z, the zero of the stored number.
    static QDateTime zero();

    // Any number, to the millisecond; a value no calendar date can hold fails as dataCorrupted.
    static QDateTime decode(const JsonNode &node);
    // The number of seconds. Throws EncodingError at `codingPath` for an invalid date, which
    // has no number.
    static double encode(const QDateTime &date, const QStringList &codingPath);
};

} // namespace orvanta
