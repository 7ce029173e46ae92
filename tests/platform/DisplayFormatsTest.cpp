/*
 * Pins down how sizes and dates are shown to the user, each checked in a US English and a Spain
 * Spanish locale.
 */
#include "platform/DisplayFormats.h"

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale spanish(QLocale::Spanish, QLocale::Spain);

TEST(DisplayFormatsTest, ByteCountInDecimalUnitsFromKBToGB)
{
    // Decimal units: any positive count shows at least 1 KB, and zero or below shows 0 KB. 1,500
    // bytes rounds up to 2 KB, and a value that rounds to 1,000 of a unit moves up one unit
    // (999,500 bytes is 1 MB). MB keep one decimal and GB two, with a zero decimal dropped (2.04
    // MB is 2 MB).
    const struct
    {
        qint64 bytes;
        const char *english;
        const char *spanish;
    } cases[] = {
        {0, "0 KB", "0 KB"},
        {-5, "0 KB", "0 KB"},
        {1, "1 KB", "1 KB"},
        {499, "1 KB", "1 KB"},
        {1'499, "1 KB", "1 KB"},
        {1'500, "2 KB", "2 KB"},
        {12'345, "12 KB", "12 KB"},
        {999'499, "999 KB", "999 KB"},
        {999'500, "1 MB", "1 MB"},
        {1'000'000, "1 MB", "1 MB"},
        {1'250'000, "1.3 MB", "1,3 MB"},
        {1'500'000, "1.5 MB", "1,5 MB"},
        {2'040'000, "2 MB", "2 MB"},
        {999'940'000, "999.9 MB", "999,9 MB"},
        {999'960'000, "1 GB", "1 GB"},
        {1'234'567'890, "1.23 GB", "1,23 GB"},
        {2'500'000'000, "2.5 GB", "2,5 GB"},
        {1'250'750'000'000, "1,250.75 GB", "1250,75 GB"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DisplayFormats::byteCount(c.bytes, english), QString::fromUtf8(c.english)) << c.bytes;
        EXPECT_EQ(DisplayFormats::byteCount(c.bytes, spanish), QString::fromUtf8(c.spanish)) << c.bytes;
    }
}

TEST(DisplayFormatsTest, MediumDateWithShortTime)
{
    const QDateTime date(QDate(2026, 3, 5), QTime(14, 7, 9), QTimeZone::utc());
    // The C locale falls back to the English form; 14:07 UTC shown in Mexico City time is 08:07,
    // six hours earlier.
    EXPECT_EQ(DisplayFormats::mediumDateShortTime(date, english, QTimeZone::utc()), QStringLiteral("Mar 5, 2026 at 2:07 PM"));
    EXPECT_EQ(DisplayFormats::mediumDateShortTime(date, QLocale::c(), QTimeZone::utc()), QStringLiteral("Mar 5, 2026 at 2:07 PM"));
    EXPECT_EQ(DisplayFormats::mediumDateShortTime(date, spanish, QTimeZone(QByteArrayLiteral("America/Mexico_City"))),
              QStringLiteral("5 mar 2026, 08:07"));
}

} // namespace
