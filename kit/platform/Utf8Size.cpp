#include "platform/Utf8Size.h"

namespace orvanta {

qsizetype Utf8Size::of(QStringView text)
{
    qsizetype size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80) {
            size += 1;
        } else if (u < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            size += 4;
            ++i;
        } else {
            size += 3;
        }
    }
    return size;
}

bool Utf8Size::exceeds(QStringView text, qsizetype limit)
{
    // One UTF-16 unit is one to three bytes.
    if (text.size() > limit)
        return true;
    if (text.size() * 3 <= limit)
        return false;
    return of(text) > limit;
}

} // namespace orvanta
