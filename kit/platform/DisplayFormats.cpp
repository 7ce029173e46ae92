/*
 * Formats dates and file sizes through QLocale. Two helpers serve the sizes. One writes a value
 * with a fixed number of decimals, then trims trailing zero digits and a bare decimal point. The
 * other rounds to a number of decimals, so that each unit's threshold is tested on the value as it
 * will be written.
 */
#include "platform/DisplayFormats.h"

#include <cmath>

namespace orvanta {

namespace {

QString number(double value, int decimals, const QLocale &locale)
{
    QString text = locale.toString(value, 'f', decimals);
    // Only values written with decimals are trimmed, or "100" would lose its zeros.
    if (decimals > 0) {
        const QString point = locale.decimalPoint();
        const QString zero = locale.zeroDigit();
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

double rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace

QString DisplayFormats::mediumDateShortTime(const QDateTime &date, const QLocale &locale, const QTimeZone &timeZone)
{
    const QDateTime local = date.toTimeZone(timeZone);
    const bool english = locale.language() == QLocale::English || locale.language() == QLocale::C;
    return locale.toString(local, english ? QStringLiteral("MMM d, yyyy 'at' h:mm AP") : QStringLiteral("d MMM yyyy, HH:mm"));
}

QString DisplayFormats::byteCount(qint64 bytes, const QLocale &locale)
{
    if (bytes <= 0)
        return number(0, 0, locale) + QStringLiteral(" KB");
    // Example: 999,600 bytes rounds to 1,000 KB, fails the test below, and is written as "1 MB".
    const double kilobytes = std::max(1.0, rounded(double(bytes) / 1e3, 0));
    if (kilobytes < 1000)
        return number(kilobytes, 0, locale) + QStringLiteral(" KB");
    const double megabytes = rounded(double(bytes) / 1e6, 1);
    if (megabytes < 1000)
        return number(megabytes, 1, locale) + QStringLiteral(" MB");
    return number(rounded(double(bytes) / 1e9, 2), 2, locale) + QStringLiteral(" GB");
}

} // namespace orvanta
