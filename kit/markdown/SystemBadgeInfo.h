#pragma once

#include <QString>

namespace orvanta {

// What the badge of a system message shows: a symbol name of the icon table, the name of the
// theme colour it is drawn in ("ice", "ember", "moss"), and whether the symbol keeps turning.
struct SystemBadgeInfo
{
    QString icon;
    QString color;
    bool animated = false;

    bool operator==(const SystemBadgeInfo &) const = default;
};

} // namespace orvanta
