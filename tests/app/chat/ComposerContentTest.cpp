// The composer's text rules: characters counted, cut and fitted into a paste as a reader sees
// them, the counter's text and colour, the action button's symbol, the importer's file types.
#include "ComposerContent.h"
#include "OrvantaTheme.h"

#include "QtPrinters.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace orvanta;

namespace {

// One character each, however many UTF-16 units they take.
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");   // 8 units
const QString flag = QStringLiteral("\U0001F1EA\U0001F1F8");                           // 4 units
// An e followed by a combining acute accent: two code points that a reader sees as one letter.
const QString accented = QStringLiteral("e\u0301");                                    // 2 units

// A thin wrapper over QString::repeated, so the case tables below read as repeated(piece, times).
QString repeated(const QString &piece, int times)
{
    return piece.repeated(times);
}

TEST(ComposerContent, CountsAndCutsCharactersNotUnits)
{
    const ComposerContent content;
    const QString mixed = QStringLiteral("a") + family + accented + flag + QStringLiteral("\n");
    // The text is 16 UTF-16 units (1 + 8 + 2 + 4 + 1) but five characters: the letter, the family,
    // the accented e, the flag and the line break.
    EXPECT_EQ(content.count(mixed), 5);
    EXPECT_EQ(content.count(QString()), 0);
    // prefix takes whole characters. Two characters here are 9 units, and a count at or above the
    // total (9 against 5) gives the whole text back.
    EXPECT_EQ(content.prefix(mixed, 2), QStringLiteral("a") + family);
    EXPECT_EQ(content.prefix(mixed, 9), mixed);
    EXPECT_EQ(content.prefix(mixed, 0), QString());

    // cutPosition returns the UTF-16 index at which the text starts to go over the limit in
    // characters, or -1 when it fits. For "ab" + family + "c" with limit 3, the first three
    // characters take 2 + 8 units, so the cut is at 10. Three flags with limit 2 cut at 8. An
    // empty text fits even a limit of 0.
    const struct
    {
        QString text;
        int limit;
        int cut;
    } cases[] = {
        {QStringLiteral("abc"), 3, -1},
        {QStringLiteral("abcd"), 3, 3},
        {QStringLiteral("ab") + family, 3, -1},
        {QStringLiteral("ab") + family + QStringLiteral("c"), 3, 10},
        {accented + accented, 1, 2},
        {flag + flag + flag, 2, 8},
        {QString(), 0, -1},
        {QStringLiteral("a"), 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(content.cutPosition(c.text, c.limit), c.cut);
    }
}

TEST(ComposerContent, APasteGetsTheRoomLeftOnceTheSelectionIsGone)
{
    const QString tenThousand = repeated(QStringLiteral("a"), 10000);
    const QString full = repeated(QStringLiteral("a"), 12000);
    const QString fiveThousand = repeated(QStringLiteral("b"), 5000);
    // piece is std::nullopt when the whole paste fits, and otherwise the part of it that does. The
    // room is limit minus (text length minus selected length), all in characters. So 12,000 -
    // (10,000 - 0) leaves 2,000 of the 5,000 b's, while 12,000 - (10,000 - 4,000) = 6,000 takes
    // all of them. The selection ends may come in either order. Positions past the end are held to
    // it, so 50,000..60,000 selects nothing and leaves room for one.
    const struct
    {
        const char *name;
        QString pasted;
        QString text;
        int selectionStart;
        int selectionEnd;
        std::optional<QString> piece;
    } cases[] = {
        {"into 10,000 with nothing selected", fiveThousand, tenThousand, 10000, 10000, repeated(QStringLiteral("b"), 2000)},
        {"over 4,000 selected characters", fiveThousand, tenThousand, 3000, 7000, std::nullopt},
        {"a selection given end first", fiveThousand, tenThousand, 7000, 3000, std::nullopt},
        {"at the limit", QStringLiteral("x"), full, 12000, 12000, QString()},
        {"exactly filling", QStringLiteral("xy"), repeated(QStringLiteral("a"), 11998), 0, 0, std::nullopt},
        {"emoji and accents count as one", family + accented + flag, repeated(QStringLiteral("a"), 11998), 5, 5,
         family + accented},
        // The selection is measured in characters too: one family (8 units) leaves room for one.
        {"a selected emoji frees one character", flag + flag, repeated(family, 12000), 8, 16, flag},
        {"positions past the end", QStringLiteral("xyz"), repeated(QStringLiteral("a"), 11999), 50000, 60000,
         QStringLiteral("x")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty piece differs from nullopt. With the text at 12,000 and nothing selected, the
        // paste yields an empty string, meaning nothing may be inserted.
        EXPECT_EQ(ComposerContent::clampedPaste(c.pasted, c.text, c.selectionStart, c.selectionEnd, 12000), c.piece);
        // clampPaste is the QVariant form of the same rule: an invalid variant stands for nullopt,
        // and a string variant for the piece.
        const QVariant forQml = ComposerContent().clampPaste(c.pasted, c.text, c.selectionStart, c.selectionEnd, 12000);
        EXPECT_EQ(forQml.isValid(), c.piece.has_value());
        if (c.piece) {
            EXPECT_EQ(forQml.toString(), *c.piece);
        }
    }
}

TEST(ComposerContent, BlankIsWhiteSpaceAndLineBreaksOnly)
{
    const ComposerContent content;
    // A null string counts as blank, and so do the no-break space and the Unicode line separator,
    // not only ASCII spaces and line breaks.
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral(" \n\t\r\n "), QStringLiteral("\u00A0\u2028")})
        EXPECT_TRUE(content.isBlank(blank)) << blank.toStdString();
    // One non-space character, even inside spaces or as a single emoji, makes the text not blank.
    for (const QString &text : {QStringLiteral("a"), QStringLiteral("  hola \n"), family})
        EXPECT_FALSE(content.isBlank(text)) << text.toStdString();
}

TEST(ComposerContent, TheCounterIsWrittenInTheLocaleAndColouredByHowFull)
{
    // The colour steps from textDim to systemOrange at 9,000 and to ember at 12,000. The expected
    // strings show en_US grouping every count shown, es_ES grouping only the five-digit ones (8999
    // but 11.999), and the C locale never grouping.
    const struct
    {
        int count;
        const char *english;
        const char *spanish;
        const char *plain;
        QColor color;
    } cases[] = {
        {0, "0 / 12,000", "0 / 12.000", "0 / 12000", OrvantaTheme::textDim()},
        {8999, "8,999 / 12,000", "8999 / 12.000", "8999 / 12000", OrvantaTheme::textDim()},
        {9000, "9,000 / 12,000", "9000 / 12.000", "9000 / 12000", OrvantaTheme::systemOrange()},
        {11999, "11,999 / 12,000", "11.999 / 12.000", "11999 / 12000", OrvantaTheme::systemOrange()},
        {12000, "12,000 / 12,000", "12.000 / 12.000", "12000 / 12000", OrvantaTheme::ember()},
    };
    const ComposerContent content;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(ComposerContent::counterText(c.count, QLocale(QStringLiteral("en_US"))), QLatin1String(c.english));
        EXPECT_EQ(ComposerContent::counterText(c.count, QLocale(QStringLiteral("es_ES"))), QLatin1String(c.spanish));
        EXPECT_EQ(ComposerContent::counterText(c.count, QLocale::c()), QLatin1String(c.plain));
        EXPECT_EQ(content.counterColor(c.count), c.color);
    }
}

TEST(ComposerContent, TheActionButtonSendsWhenThereIsTextAndOtherwiseListensOrStops)
{
    // Any text to send gives arrow.up whatever the voice state. Without text, stop.fill shows when
    // voice mode is on or the state is listening, and waveform shows otherwise.
    const struct
    {
        bool sends;
        bool voiceMode;
        KavrinState state;
        const char *symbol;
    } cases[] = {
        {false, false, KavrinState::idle, "waveform"},
        {false, false, KavrinState::thinking, "waveform"},
        {false, false, KavrinState::speaking, "waveform"},
        {false, false, KavrinState::listening, "stop.fill"},
        {false, true, KavrinState::idle, "stop.fill"},
        {false, true, KavrinState::speaking, "stop.fill"},
        {true, false, KavrinState::idle, "arrow.up"},
        {true, true, KavrinState::listening, "arrow.up"},
    };
    const ComposerContent content;
    for (const auto &c : cases)
        EXPECT_EQ(content.actionSymbol(c.sends, c.voiceMode, c.state), QLatin1String(c.symbol));
}

TEST(ComposerContent, TheClipboardGivesTextOrNothing)
{
    const ComposerContent content;
    // This uses the real application clipboard, so the checks need a QGuiApplication and replace
    // what the clipboard held.
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("hola ") + family);
    // clipboardText returns a string variant when the clipboard holds text, even empty text, and
    // an invalid variant when it holds only an image or nothing.
    EXPECT_EQ(content.clipboardText(), QVariant(QStringLiteral("hola ") + family));
    clipboard->setText(QString());
    EXPECT_EQ(content.clipboardText(), QVariant(QString()));

    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    clipboard->setImage(picture);
    EXPECT_FALSE(content.clipboardText().isValid());
    clipboard->clear();
    EXPECT_FALSE(content.clipboardText().isValid());
}

TEST(ComposerContent, TheImporterOffersThirteenTypesEndingWithAnyFile)
{
    const ComposerContent content;
    const QStringList english = content.importerNameFilters(false);
    const QStringList spanish = content.importerNameFilters(true);
    ASSERT_EQ(english.size(), 13);
    ASSERT_EQ(spanish.size(), 13);
    // Each filter must read "Name (patterns)", where the patterns are lower-case letters, dots,
    // stars and spaces. Group 2 holds the patterns, which must match between languages, so only
    // the names are translated.
    const QRegularExpression filter(QStringLiteral("^([^()]+) \\(([a-z*. ]+)\\)$"));
    QStringList firstPatterns;
    for (int i = 0; i < 13; ++i) {
        const QRegularExpressionMatch en = filter.match(english.at(i));
        const QRegularExpressionMatch es = filter.match(spanish.at(i));
        ASSERT_TRUE(en.hasMatch()) << english.at(i).toStdString();
        ASSERT_TRUE(es.hasMatch()) << spanish.at(i).toStdString();
        EXPECT_EQ(en.captured(2), es.captured(2));
        // Keeps the first pattern of each filter, so the generic image filter is checked by its
        // leading *.png.
        firstPatterns.append(en.captured(2).section(QLatin1Char(' '), 0, 0));
    }
    // In the order of the types: PDF, Word, Excel, CSV, plain text, text, image, JPEG, PNG,
    // WebP, JSON, XML, anything.
    EXPECT_EQ(firstPatterns, (QStringList{"*.pdf", "*.docx", "*.xlsx", "*.csv", "*.txt", "*.txt", "*.png", "*.jpg",
                                          "*.png", "*.webp", "*.json", "*.xml", "*"}));
    EXPECT_EQ(english.first(), QStringLiteral("PDF (*.pdf)"));
    EXPECT_EQ(english.last(), QStringLiteral("All files (*)"));
    EXPECT_EQ(spanish.last(), QStringLiteral("Todos los archivos (*)"));
    EXPECT_EQ(english.at(7), QStringLiteral("JPEG (*.jpg *.jpeg)"));
}

} // namespace

namespace {

// The line above the input says it waits for the engine, except where that would be false: no
// engine installed, or answers that cannot be read while no boot runs.
TEST(ComposerContent, TheEngineHintWaitsForTheEngineUnlessThatIsFalse)
{
    using Wait = ComposerContent::EngineWait;
    const char *waitingEn = "Waiting for the local engine…";
    const char *waitingEs = "Esperando el motor local…";
    // Missing wins over every other flag. Found with no boot and unreadable answers gives the
    // unreadable message. Every other combination shown, Checking included, says it is waiting.
    const struct
    {
        // EngineWait gathers the install state, whether a boot is running and whether answers
        // could not be read.
        Wait wait;
        const char *english;
        const char *spanish;
    } cases[] = {
        {{EngineInstall::Missing, false, false},
         "Chat is unavailable: the AI engine is not installed.", "No se puede conversar: el motor de IA no está instalado."},
        {{EngineInstall::Missing, true, true},
         "Chat is unavailable: the AI engine is not installed.", "No se puede conversar: el motor de IA no está instalado."},
        {{EngineInstall::Found, false, true},
         "The engine answers, but its answers could not be read.", "El motor responde, pero no se pudieron leer sus respuestas."},
        // A boot that runs may bring readable answers: it is waited for.
        {{EngineInstall::Found, true, true}, waitingEn, waitingEs},
        {{EngineInstall::Found, true, false}, waitingEn, waitingEs},
        {{EngineInstall::Checking, true, false}, waitingEn, waitingEs},
        {{EngineInstall::Checking, false, false}, waitingEn, waitingEs},
        {{EngineInstall::Found, false, false}, waitingEn, waitingEs},
    };
    const ComposerContent content;
    for (const auto &c : cases) {
        // The static form takes the wait as a whole and a flag for Spanish. The instance form
        // takes the three fields and a locale name, where "es-ES" selects Spanish.
        EXPECT_EQ(ComposerContent::engineHint(c.wait, false), QString::fromUtf8(c.english));
        EXPECT_EQ(ComposerContent::engineHint(c.wait, true), QString::fromUtf8(c.spanish));
        EXPECT_EQ(content.engineHint(c.wait.install, c.wait.booting, c.wait.answersUnreadable, QStringLiteral("es-ES")),
                  QString::fromUtf8(c.spanish));
    }
}

// The importer opens in the documents folder, else in the home folder (the test's home is a
// fresh one: it has no documents folder until one is made).
TEST(ComposerContent, TheImporterOpensInTheDocumentsFolderElseHome)
{
    const ComposerContent content;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The branch runs only while the documents folder is missing, so the home fallback is checked
    // once; mkpath then creates the folder for the final checks.
    if (!QFileInfo(documents).isDir()) {
        EXPECT_EQ(content.importerFolder(), QUrl::fromLocalFile(QDir::homePath()));
        ASSERT_TRUE(QDir().mkpath(documents));
    }
    EXPECT_EQ(content.importerFolder(), QUrl::fromLocalFile(documents));
    EXPECT_NE(content.importerFolder(), QUrl::fromLocalFile(QDir::currentPath()));
}

} // namespace
