#include "TrickyText.h"

namespace orvanta::test {

TrickyText::TrickyText(const QStringList &fragments, quint32 seed)
    : m_pieces(fragments + unicodeEdges())
    , m_random(seed)
{
}

QString TrickyText::next(int maxPieces)
{
    QString text;
    const int pieces = int(m_random.bounded(maxPieces + 1));
    for (int i = 0; i < pieces; ++i)
        text += m_pieces.at(m_random.bounded(m_pieces.size()));
    return text;
}

const QStringList &TrickyText::unicodeEdges()
{
    static const QStringList edges = {
        // combining marks: an accent written apart from its letter
        QStringLiteral("\u0301"), QStringLiteral("\u0308"), QStringLiteral("\u0345"), QStringLiteral("\u20DD"),
        // format characters: soft hyphen, zero-width space and joiners, word joiner, BOM
        QStringLiteral("\u00AD"), QStringLiteral("\u200B"), QStringLiteral("\u200C"), QStringLiteral("\u200D"),
        QStringLiteral("\u2060"), QStringLiteral("\uFEFF"),
        // "other numbers" and other digits
        QStringLiteral("²"), QStringLiteral("①"), QStringLiteral("½"), QStringLiteral("٣"), QStringLiteral("Ⅳ"),
        // white space outside ASCII, line breaks of every kind
        QStringLiteral("\u00A0"), QStringLiteral("\u0085"), QStringLiteral("\u2028"), QStringLiteral("\u3000"),
        QStringLiteral("\u000B"), QStringLiteral("\r\n"),
        // letters that fold in surprising ways, connectors
        QStringLiteral("é"), QStringLiteral("ß"), QStringLiteral("ſ"), QStringLiteral("\u212A"), QStringLiteral("İ"),
        QStringLiteral("‿"),
        // beyond U+FFFF, and surrogates standing alone
        QStringLiteral("😀"), QStringLiteral("𝐀"), QStringLiteral("🇪🇸"), QString(QChar(0xD800)), QString(QChar(0xDC00)),
    };
    return edges;
}

std::string TrickyText::printable(const QString &text)
{
    std::string out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else {
            out += "\\u" + QString::number(u, 16).rightJustified(4, QLatin1Char('0')).toStdString();
        }
    }
    return out;
}

} // namespace orvanta::test
