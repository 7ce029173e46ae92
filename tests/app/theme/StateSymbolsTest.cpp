/*
 * Checks the symbol name and the badge symbol that StateSymbols gives each of the four KavrinState
 * values. Idle is the one state with no badge, a null QString. The other three states use their
 * main symbol as their badge.
 */
#include "StateSymbols.h"

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

TEST(StateSymbolsTest, SymbolsPerState)
{
    const struct
    {
        KavrinState state;
        QString symbol, badge;
    } table[] = {
        {KavrinState::idle, QStringLiteral("hare.fill"), QString()},
        {KavrinState::listening, QStringLiteral("waveform"), QStringLiteral("waveform")},
        {KavrinState::thinking, QStringLiteral("ellipsis"), QStringLiteral("ellipsis")},
        {KavrinState::speaking, QStringLiteral("speaker.wave.2.fill"), QStringLiteral("speaker.wave.2.fill")},
    };
    for (const auto &row : table) {
        EXPECT_EQ(StateSymbols::symbol(row.state), row.symbol);
        EXPECT_EQ(StateSymbols::badgeSymbol(row.state), row.badge);
    }
}

} // namespace
