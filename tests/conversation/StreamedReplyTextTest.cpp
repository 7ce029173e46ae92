// The display clean-up of a streamed reply: what a whole text shows, and that following it
// token by token shows, after every token, exactly what cleaning everything received so far
// would.
#include "conversation/StreamedReplyText.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

struct CleanCase
{
    const char *name;
    const char *raw;
    const char *shown;
};

class CleanTest : public ::testing::TestWithParam<CleanCase>
{
};

TEST_P(CleanTest, ShowsWhatTheCleanUpKeeps)
{
    const CleanCase &c = GetParam();
    EXPECT_EQ(StreamedReplyText::clean(QString::fromUtf8(c.raw)), QString::fromUtf8(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CleanTest,
    ::testing::Values(
        CleanCase{"SpacesAroundAWord", "  \n hola \t\n", "hola"},
        CleanCase{"ReasoningThenGreeting", "<think>el usuario saluda</think>\n¡Hola!", "¡Hola!"},
        CleanCase{"ContentLabelInTheMiddle", "Pienso un poco. CONTENT:  la respuesta \n", "la respuesta"},
        CleanCase{"ContentLabelWinsOverThinkEnd", "a</think>b CONTENT: c", "c"},
        CleanCase{"UnfinishedJsonAtThreeLetters", "{\"role\": \"assistant\", \"content\": \"Hol", "Hol"},
        CleanCase{"JsonAnswer", "{\"answer\": \"ok\"}", "ok"},
        CleanCase{"JsonContentBeforeAnswer", "{\"answer\": \"no\", \"content\": \"sí\"}", "sí"},
        CleanCase{"JsonEmptyContentNoAnswer", "{\"content\": \"\"}", ""},
        CleanCase{"EmptyJsonObject", "{}", ""},
        CleanCase{"JsonEscapes", "{\"content\": \"línea\\nsiguiente \\\"citada\\\" \\t", "línea\nsiguiente \"citada\" \\t"},
        CleanCase{"JsonNotAStringValue", "{\"content\": 42, \"x\": 1", ""},
        CleanCase{"JsonClosingQuoteDropped", "{\"content\": \"fin\"", "fin"},
        CleanCase{"JsonTextAfterTheObject", "{\"content\": \"a\"} y más", "a\"} y más"},
        CleanCase{"CaseMatters", "content: x", "content: x"},
        CleanCase{"OnlyWhiteSpace", " \n\t ", ""}),
    [](const ::testing::TestParamInfo<CleanCase> &info) { return std::string(info.param.name); });

// Feeds `pieces` one by one and checks, after each, the shown text against a full clean-up of
// everything so far, and that replaying the edits on a copy (as the chat row does) gives it too.
void expectIncrementalMatchesFull(const QStringList &pieces)
{
    StreamedReplyText text;
    QString row;
    QString raw;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        raw += pieces.at(i);
        const StreamedReplyText::Edit edit = text.append(pieces.at(i));
        ASSERT_LE(edit.keep, row.size());
        row.truncate(edit.keep);
        row += edit.append;
        const QString full = StreamedReplyText::clean(raw);
        ASSERT_EQ(text.display(), full) << "after piece " << i << " of " << raw.toStdString();
        ASSERT_EQ(row, full) << "after piece " << i << " of " << raw.toStdString();
    }
    EXPECT_EQ(text.raw(), raw);
}

QStringList characters(const QString &text)
{
    QStringList pieces;
    for (const QChar c : text)
        pieces.append(QString(c));
    return pieces;
}

QStringList randomPieces(const QString &text, quint32 seed, int longest)
{
    QRandomGenerator random(seed);
    QStringList pieces;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype size = 1 + random.bounded(longest);
        pieces.append(text.mid(at, size));
        at += size;
    }
    return pieces;
}

const QString markdownReply = QStringLiteral(
    "  \n## Paso 1: preparar el *entorno*\n"
    "Primero revisa que tengas **Python 3.11** instalado y que `pip` funcione.\n\n"
    "- Crea un entorno con `python -m venv .venv`\n"
    "> Nota: cierra otras aplicaciones.   \n\n"
    "```python\n"
    "def saludo(nombre: str) -> str:\n"
    "    return f\"Hola, {nombre}\"  \n"
    "```\n\n"
    "Listo.   \n\t ");

const QStringList streamedTexts = {
    markdownReply,
    QStringLiteral("<think>\nEl usuario quiere {json} y \"comillas\".\n</think>\n\n") + markdownReply,
    QStringLiteral("<think>a</think> primero CONTENT:   después</think> y más ") + markdownReply,
    QStringLiteral("Respuesta: CONTENT: ") + markdownReply + QStringLiteral(" CONTENT: otra"),
    QStringLiteral(" {\"role\":\"assistant\",\"content\": \t\"## Título\\n\\nUn \\\"texto\\\" con \\\\n y } llaves\\n```js\\nf({a:[1]})\\n```\"}  \n"),
    QStringLiteral("{\"content\":\"a\\\"}\" , \"answer\": \"b\"}"),
    QStringLiteral("{\"answer\":\"solo respuesta\"}"),
    QStringLiteral("{\"content\":\"cerrado\"} y luego texto"),
    QStringLiteral("{\"content\":\"\\\\\\\"\\\\n\\\"}\"}"),
    QStringLiteral("{\"x\": {\"content\": [\"no\"]}, \"content\": 7}"),
    QStringLiteral("{\"content\":\"sin cerrar } \" } "),
    QStringLiteral("{\"content\" : \"espacio antes de los dos puntos\"}"),
    QStringLiteral("{\"content\":\n\"salto antes del valor\"}"),
    QStringLiteral("{}"),
    QStringLiteral("   \n  "),
    QStringLiteral("emoji 😀 y acentos áéí\u2028separador"),
};

TEST(StreamedReplyText, EveryCharacterAsItsOwnTokenShowsTheFullCleanUp)
{
    for (const QString &text : streamedTexts) {
        SCOPED_TRACE(text.toStdString());
        expectIncrementalMatchesFull(characters(text));
    }
}

TEST(StreamedReplyText, TokensOfAnySizeShowTheFullCleanUp)
{
    for (const QString &text : streamedTexts) {
        for (quint32 seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(text.toStdString() + " seed " + std::to_string(seed));
            expectIncrementalMatchesFull(randomPieces(text, seed, 1 + int(seed % 12)));
        }
    }
}

TEST(StreamedReplyText, AGrowingReplyOnlyAddsItsNewCharacters)
{
    StreamedReplyText text;
    EXPECT_EQ(text.append(u"Hel").append, QStringLiteral("Hel"));
    const StreamedReplyText::Edit edit = text.append(u"lo");
    EXPECT_EQ(edit.keep, 3);
    EXPECT_EQ(edit.append, QStringLiteral("lo"));
    // Trailing white space waits for the next word.
    const StreamedReplyText::Edit space = text.append(u" \n");
    EXPECT_EQ(space.keep, 5);
    EXPECT_TRUE(space.append.isEmpty());
    EXPECT_EQ(text.append(u"mundo").append, QStringLiteral(" \nmundo"));
    EXPECT_EQ(text.display(), QStringLiteral("Hello \nmundo"));
}

TEST(StreamedReplyText, AJsonReplyShowsItsContentAsItArrivesAndTheWholeObjectAtTheEnd)
{
    StreamedReplyText text;
    QStringList shown;
    for (const char *piece : {"{\"content\"", ": \"Ho", "la\\n", "mundo", "\"", ", \"answer\": \"x\"", "}"}) {
        text.append(QString::fromUtf8(piece));
        shown.append(text.display().toString());
    }
    EXPECT_EQ(shown, (QStringList{QString(), QStringLiteral("Ho"), QStringLiteral("Hola\n"), QStringLiteral("Hola\nmundo"),
                                  QStringLiteral("Hola\nmundo"), QStringLiteral("Hola\nmundo\", \"answer\": \"x"),
                                  QStringLiteral("Hola\nmundo")}));
}

} // namespace
