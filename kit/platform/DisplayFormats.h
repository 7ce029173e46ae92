#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace orvanta {

// Dates and sizes as the views show them, in a given locale (the system's regional locale by
// default, which need not be the interface language).
class DisplayFormats
{
public:
    DisplayFormats() = delete;

    // The medium date with the short time: "Mar 5, 2026 at 2:07 PM" in English (and the C
    // locale), "5 mar 2026, 14:07" in Spanish and every other language.
    static QString mediumDateShortTime(const QDateTime &date, const QLocale &locale = QLocale::system(),
                                       const QTimeZone &timeZone = QTimeZone::systemTimeZone());

    // A file size in decimal units (1 KB = 1,000 bytes), never below KB nor above GB: whole KB,
    // MB with one decimal, GB with two, trailing zeros dropped, in the locale's digits and signs
    // ("0 KB", "1 KB" for any non-empty file under 1.5 KB, "1.5 MB", "1,5 MB", "1,250.75 GB").
    // A size that would round to 1,000 of a unit is written in the next one.
    static QString byteCount(qint64 bytes, const QLocale &locale = QLocale::system());
};

} // namespace orvanta
