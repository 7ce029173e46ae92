#pragma once

#include <QString>

namespace orvanta::test {

// The inline renderer as it was before it was made linear, kept unchanged as the reference its
// replacement must match character for character. Quadratic on some inputs: only for tests.
class ReferenceInlineRenderer
{
public:
    ReferenceInlineRenderer() = delete;

    static QString toRichText(const QString &text);
};

} // namespace orvanta::test
