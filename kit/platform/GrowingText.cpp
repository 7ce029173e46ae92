/*
 * Reserves room for `most` in one step when an append exceeds the capacity and reaches longText.
 */
#include "platform/GrowingText.h"

#include <algorithm>

namespace orvanta {

void GrowingText::append(QString &text, QStringView piece, qsizetype most)
{
    const qsizetype needed = text.size() + piece.size();
    if (needed > text.capacity() && needed >= longText)
        text.reserve(std::max(needed, most));
    text.append(piece);
}

} // namespace orvanta
