#pragma once

#include <QString>
#include <QStringView>

namespace orvanta {

// The two trims the reply text goes through before it is shown. They differ on purpose: block
// markers are recognised on a line without its horizontal space (line breaks stay), while fenced
// code and prose pieces lose only their surrounding line breaks (indentation stays).
class TextTrim
{
public:
    TextTrim() = delete;

    // Tab and every Unicode space separator (category Zs: space, no-break space, em space, …).
    static bool isHorizontalSpace(QChar c);
    // LF, VT, FF, CR, NEL, line separator and paragraph separator.
    static bool isLineBreak(QChar c);

    static QStringView horizontalSpace(QStringView text);
    static QStringView lineBreaks(QStringView text);

    // How many characters two texts share at their start: where an edit of a text begins.
    static qsizetype commonPrefixLength(QStringView a, QStringView b);
};

} // namespace orvanta
