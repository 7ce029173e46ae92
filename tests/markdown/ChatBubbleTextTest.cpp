/*
 * These tests cover ChatBubbleText's text functions: splitting a message into prose and code at
 * ``` fences, reading a fence's language, choosing a system badge and cleaning system text, the
 * user initial, footer texts and emptiness, plus EmptyStateContent's texts by language code. Piece
 * holds a segment without its id, so the split cases compare content alone, and a separate test
 * checks the ids.
 */
#include "MarkdownPrinters.h"

#include "markdown/ChatBubbleText.h"
#include "markdown/EmptyStateContent.h"

#include <QSet>

#include <gtest/gtest.h>

using orvanta::ChatBubbleText;
using orvanta::EmptyStateContent;
using orvanta::MessageSegment;
using orvanta::SystemBadgeInfo;

namespace {

// A segment without its id: what the bubble draws from it.
struct Piece
{
    bool isCode;
    std::optional<QString> language;
    QString content;

    bool operator==(const Piece &) const = default;
};

// gtest finds this by argument lookup in the same namespace and uses it to print Pieces in failure
// messages.
void PrintTo(const Piece &piece, std::ostream *out)
{
    *out << (piece.isCode ? "code" : "prose");
    if (piece.language)
        *out << '[' << piece.language->toStdString() << ']';
    *out << " \"" << piece.content.toStdString() << '"';
}

Piece prose(QStringView content)
{
    return {false, std::nullopt, content.toString()};
}

Piece code(QStringView content, std::optional<QString> language = std::nullopt)
{
    return {true, std::move(language), content.toString()};
}

// The id is dropped so Pieces from parseSegments compare equal to the expectations built with
// prose() and code().
QList<Piece> piecesOf(const QString &text)
{
    QList<Piece> pieces;
    for (const MessageSegment &segment : ChatBubbleText::parseSegments(text))
        pieces.append({segment.isCode, segment.language, segment.content});
    return pieces;
}

} // namespace

TEST(ChatBubbleText, SplitsProseAndFencedCode)
{
    // A language may be at most 19 characters long. With 20, the first line becomes part of the
    // code instead.
    const QString nineteen = QStringLiteral("abcdefghijklmnopqrs");
    const QString twenty = nineteen + u't';
    // Nineteen characters as a reader counts them, written with combining accents.
    QString decomposed;
    for (int i = 0; i < 19; ++i)
        decomposed += QStringLiteral("e\u0301");
    // Several cases show the shape of the rules. Code is trimmed of surrounding blank lines but
    // keeps its indentation, and prose keeps its blanks. An unclosed fence turns the rest of the
    // text into code. In "one``````two" the empty code between the two fences gives no segment,
    // yet "two" is still prose. Prose that is only a line break gives an empty segment.
    const struct
    {
        const char *name;
        QString text;
        QList<Piece> expected;
    } cases[] = {
        {"no fence: unchanged", QStringLiteral("  hello\n\n"), {prose(u"  hello\n\n")}},
        {"prose, code with language, prose", QStringLiteral("Intro:\n```json\n{\"a\": 1}\n```\nOutro"),
         {prose(u"Intro:"), code(u"{\"a\": 1}", QStringLiteral("json")), prose(u"Outro")}},
        {"empty first line: no language", QStringLiteral("```\nline\n```"), {code(u"line")}},
        {"first line with a blank", QStringLiteral("```two words\nx\n```"), {code(u"two words\nx")}},
        {"19 characters is a language", QStringLiteral("```") + nineteen + QStringLiteral("\nx\n```"),
         {code(u"x", nineteen)}},
        {"20 characters is not", QStringLiteral("```") + twenty + QStringLiteral("\nx\n```"),
         {code(twenty + QStringLiteral("\nx"))}},
        {"characters counted as a reader sees them", QStringLiteral("```") + decomposed + QStringLiteral("\nx```"),
         {code(u"x", decomposed)}},
        {"language trimmed of spaces and tabs", QStringLiteral("```  rust\t\nfn main() {}\n```"),
         {code(u"fn main() {}", QStringLiteral("rust"))}},
        {"unclosed word without line break", QStringLiteral("```word"), {code(u"word")}},
        {"unclosed fence makes the rest code", QStringLiteral("text\n```py\nprint(1)\n\nmore"),
         {prose(u"text"), code(u"print(1)\n\nmore", QStringLiteral("py"))}},
        {"adjacent fences: alternation stays in step", QStringLiteral("one``````two"), {prose(u"one"), prose(u"two")}},
        {"line-break-only prose is an empty segment", QStringLiteral("\n```c```\n"),
         {prose(u""), code(u"c"), prose(u"")}},
        {"code indentation kept", QStringLiteral("```\n\n    indented\n\n```"), {code(u"    indented")}},
        {"prose keeps other white space", QStringLiteral("  a  \n```x```\n  b "),
         {prose(u"  a  "), code(u"x"), prose(u"  b ")}},
        {"windows line endings", QStringLiteral("```json\r\n{}\r\n```"), {code(u"{}", QStringLiteral("json"))}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(piecesOf(c.text), c.expected) << c.name;
}

TEST(ChatBubbleText, EverySegmentOfEverySplitHasANewId)
{
    // The text splits into three segments. Two rounds must give six distinct non-null ids, so the
    // same text never gets the same ids again.
    const QString text = QStringLiteral("a\n```\nb\n```\nc");
    QSet<QUuid> ids;
    for (int round = 0; round < 2; ++round) {
        for (const MessageSegment &segment : ChatBubbleText::parseSegments(text)) {
            EXPECT_FALSE(segment.id.isNull());
            ids.insert(segment.id);
        }
    }
    EXPECT_EQ(ids.size(), 6);
}

TEST(ChatBubbleText, CodeLabel)
{
    // With no language the label is "CODE". Otherwise it is the language in uppercase, symbols
    // kept.
    EXPECT_EQ(ChatBubbleText::codeLanguageLabel(std::nullopt), QStringLiteral("CODE"));
    EXPECT_EQ(ChatBubbleText::codeLanguageLabel(QStringLiteral("json")), QStringLiteral("JSON"));
    EXPECT_EQ(ChatBubbleText::codeLanguageLabel(QStringLiteral("c++")), QStringLiteral("C++"));
}

TEST(ChatBubbleText, SystemBadgeByKeywordsInRowOrder)
{
    // The third field is true only in the progress badge.
    const SystemBadgeInfo progress{QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("ice"), true};
    const SystemBadgeInfo failure{QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("ember"), false};
    const SystemBadgeInfo success{QStringLiteral("checkmark.circle.fill"), QStringLiteral("moss"), false};
    const SystemBadgeInfo other{QStringLiteral("doc.text.fill"), QStringLiteral("ice"), false};
    // Keywords are checked in the order progress, failure, success, and case is ignored.
    // "Analizando el error" is progress even though it contains "error", and "✅ Indexado, con
    // error" is failure despite its check-mark emoji.
    const struct
    {
        QString text;
        SystemBadgeInfo badge;
        QString cleaned;
    } cases[] = {
        {QStringLiteral("⏳ Indexando informe.pdf…"), progress, QStringLiteral("Indexando informe.pdf…")},
        {QStringLiteral("Analizando el error"), progress, QStringLiteral("Analizando el error")},
        {QStringLiteral("DOWNLOADING model"), progress, QStringLiteral("DOWNLOADING model")},
        {QStringLiteral("✅ Indexado, con error"), failure, QStringLiteral("Indexado, con error")},
        {QStringLiteral("\u26A0\uFE0F FALLÓ la copia"), failure, QStringLiteral("FALLÓ la copia")},
        {QStringLiteral("❌ No se pudo abrir"), failure, QStringLiteral("No se pudo abrir")},
        {QStringLiteral("Could not reach the engine"), failure, QStringLiteral("Could not reach the engine")},
        {QStringLiteral("📄 Listo"), success, QStringLiteral("Listo")},
        {QStringLiteral("Engine READY \u26A1\uFE0F"), success, QStringLiteral("Engine READY")},
        {QStringLiteral("🤖 Hola"), other, QStringLiteral("Hola")},
        // Only the seven status emoji go; a warning sign without its variation selector stays.
        {QStringLiteral("\u26A0 nota\n"), other, QStringLiteral("\u26A0 nota")},
        {QStringLiteral("  a⏳📄b✅ \n"), other, QStringLiteral("ab")},
    };
    // The cleaned text loses the seven status emoji and the surrounding white space, wherever in
    // the text they appear.
    for (const auto &c : cases) {
        EXPECT_EQ(ChatBubbleText::systemBadgeInfo(c.text), c.badge) << c.text.toStdString();
        EXPECT_EQ(ChatBubbleText::cleanSystemText(c.text), c.cleaned) << c.text.toStdString();
    }
}

TEST(ChatBubbleText, UserInitial)
{
    // An empty name gives "U". Otherwise the first character as a reader sees it is uppercased
    // whole: "e" with a combining accent keeps its accent, "ß" becomes "SS", and a flag stays a
    // single flag.
    const struct
    {
        QString fullName;
        QString initial;
    } cases[] = {
        {QString(), QStringLiteral("U")},
        {QStringLiteral("ana Pérez"), QStringLiteral("A")},
        {QStringLiteral("\u00E9mile"), QStringLiteral("\u00C9")},
        {QStringLiteral("e\u0301mile"), QStringLiteral("E\u0301")},
        {QStringLiteral("ßen"), QStringLiteral("SS")},
        {QStringLiteral("🇪🇸 Ana"), QStringLiteral("🇪🇸")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChatBubbleText::userInitial(c.fullName), c.initial) << c.fullName.toStdString();
}

TEST(ChatBubbleText, FooterAndEmptiness)
{
    // An absent or empty list gives no footer. Otherwise the names are joined with a middle dot
    // between blanks.
    EXPECT_EQ(ChatBubbleText::sourcesText(std::nullopt), std::nullopt);
    EXPECT_EQ(ChatBubbleText::sourcesText(QStringList()), std::nullopt);
    EXPECT_EQ(ChatBubbleText::sourcesText(QStringList{QStringLiteral("informe.pdf"), QStringLiteral("notas.md")}),
              QStringLiteral("informe.pdf \u00B7 notas.md"));
    EXPECT_EQ(ChatBubbleText::latencyText(0), QStringLiteral("0 ms"));
    EXPECT_EQ(ChatBubbleText::latencyText(12345), QStringLiteral("12345 ms"));

    // White space counts as nothing, including a no-break space, but a true second argument makes
    // even white space show.
    EXPECT_TRUE(ChatBubbleText::showsNothing(QString(), false));
    EXPECT_TRUE(ChatBubbleText::showsNothing(QStringLiteral(" \n\t\u00A0"), false));
    EXPECT_FALSE(ChatBubbleText::showsNothing(QStringLiteral(" \n"), true));
    EXPECT_FALSE(ChatBubbleText::showsNothing(QStringLiteral("x"), false));
}

TEST(EmptyStateContent, TextsFollowTheLanguage)
{
    // Both "es" and "es-MX" give the Spanish texts. "en", "fr" and an empty code give English, so
    // any code not shown here as Spanish falls back to English.
    for (const QString &code : {QStringLiteral("es"), QStringLiteral("es-MX")}) {
        EXPECT_EQ(EmptyStateContent::title(code), QStringLiteral("El motor ya está listo"));
        EXPECT_EQ(EmptyStateContent::note(code),
                  QStringLiteral("Escribe “hola” abajo. Orvanta procesa tu IA 100% en este equipo. "
                                 "Mic y cámara se piden solo cuando los usas."));
        EXPECT_EQ(EmptyStateContent::prompts(code),
                  (QStringList{QStringLiteral("Hola"), QStringLiteral("¿Qué puedes hacer aquí?"),
                               QStringLiteral("¿Mis datos salen de este equipo?")}));
    }
    for (const QString &code : {QStringLiteral("en"), QStringLiteral("fr"), QString()}) {
        EXPECT_EQ(EmptyStateContent::title(code), QStringLiteral("The engine is ready"));
        EXPECT_EQ(EmptyStateContent::note(code),
                  QStringLiteral("Type “hello” below. Orvanta processes your AI 100% on this computer. "
                                 "Mic and camera are asked only when you use them."));
        EXPECT_EQ(EmptyStateContent::prompts(code),
                  (QStringList{QStringLiteral("Hello"), QStringLiteral("What can you do here?"),
                               QStringLiteral("Does my data leave this computer?")}));
    }
}
