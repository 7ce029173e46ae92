#pragma once

#include <QStringView>

namespace orvanta {

// Sizes given in bytes (the engine's reply limit) are counted as the text would be sent or
// stored: in UTF-8.
class Utf8Size
{
public:
    Utf8Size() = delete;

    // The bytes `text` takes in UTF-8; a surrogate standing alone counts as the replacement
    // character it becomes.
    static qsizetype of(QStringView text);
    // Whether it takes more than `limit` bytes, looking at no more of it than it must.
    static bool exceeds(QStringView text, qsizetype limit);
};

} // namespace orvanta
