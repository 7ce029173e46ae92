#include "json/ReferenceDate.h"

#include <QTimeZone>

#include <cmath>

namespace orvanta {

QDateTime ReferenceDate::zero()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

QDateTime ReferenceDate::decode(const JsonNode &node)
{
    const double seconds = node.toDouble();
    const double msecs = std::round(seconds * 1000.0) + double(zero().toMSecsSinceEpoch());
    // Far beyond any calendar a date can hold; refused rather than wrapped around.
    constexpr double limit = 1.0e17;
    if (!std::isfinite(msecs) || std::fabs(msecs) > limit)
        node.failCorrupted(QStringLiteral("Date value %1 is out of range.").arg(seconds));
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(msecs), QTimeZone::utc());
    if (!date.isValid())
        node.failCorrupted(QStringLiteral("Date value %1 is out of range.").arg(seconds));
    return date;
}

double ReferenceDate::encode(const QDateTime &date, const QStringList &codingPath)
{
    if (!date.isValid())
        throw EncodingError(codingPath, QStringLiteral("Unable to encode an invalid date."));
    const qint64 msecs = date.toMSecsSinceEpoch() - zero().toMSecsSinceEpoch();
    return double(msecs) / 1000.0;
}

} // namespace orvanta
