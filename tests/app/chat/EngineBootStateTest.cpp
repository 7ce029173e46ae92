// The engine boot screen's table: stage, spinner and action for every combination of the boot
// flag and the model file's state, the texts in both languages, and the error line.
#include "EngineBootState.h"
#include "EngineProblem.h"

#include <QFont>
#include <QMetaEnum>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace orvanta;
using Stage = EngineBootState::Stage;
using Action = EngineBootState::Action;

namespace {

template<typename Enum>
std::string key(Enum value)
{
    return QMetaEnum::fromType<Enum>().valueToKey(int(value));
}

struct Row
{
    bool booting;
    bool downloading;
    bool onDisk;
    bool inRAM;
    Stage stage;
    bool spinner;
    Action action;
};

// Every combination of the four flags.
const Row rows[] = {
    // booting downloading onDisk inRAM
    {false, false, false, false, Stage::ModelMissing, false, Action::DownloadButton},
    {false, false, false, true, Stage::ModelMissing, false, Action::DownloadButton},
    {false, false, true, false, Stage::LoadingIntoMemory, true, Action::LoadingRow},
    {false, false, true, true, Stage::ModelLoaded, false, Action::None},
    {false, true, false, false, Stage::Downloading, false, Action::Progress},
    {false, true, false, true, Stage::Downloading, false, Action::Progress},
    {false, true, true, false, Stage::Downloading, true, Action::Progress},
    {false, true, true, true, Stage::Downloading, false, Action::Progress},
    {true, false, false, false, Stage::ModelMissing, true, Action::DownloadButton},
    {true, false, false, true, Stage::ModelMissing, true, Action::DownloadButton},
    {true, false, true, false, Stage::LoadingIntoMemory, true, Action::LoadingRow},
    {true, false, true, true, Stage::ModelLoaded, true, Action::None},
    {true, true, false, false, Stage::Downloading, true, Action::Progress},
    {true, true, false, true, Stage::Downloading, true, Action::Progress},
    {true, true, true, false, Stage::Downloading, true, Action::Progress},
    {true, true, true, true, Stage::Downloading, true, Action::Progress},
};

EngineBootState::Inputs inputs(const Row &row, const char *language)
{
    EngineBootState::Inputs in;
    in.booting = row.booting;
    in.downloading = row.downloading;
    in.downloadProgress = 0.4;
    in.downloadLabel = QStringLiteral("Descargando Charla A…");
    in.modelOnDisk = row.onDisk;
    in.modelInRAM = row.inRAM;
    in.languageCode = QLatin1String(language);
    return in;
}

TEST(EngineBootStateTest, EveryCombinationHasItsStageSpinnerAndAction)
{
    for (const Row &row : rows) {
        for (const char *language : {"en", "es"}) {
            SCOPED_TRACE(::testing::Message() << "booting " << row.booting << " downloading " << row.downloading
                                              << " onDisk " << row.onDisk << " inRAM " << row.inRAM << " " << language);
            const EngineBootState state = EngineBootState::of(inputs(row, language));
            EXPECT_EQ(key(state.stage), key(row.stage));
            EXPECT_EQ(state.showsSpinner, row.spinner);
            EXPECT_EQ(key(state.action), key(row.action));
            // Exactly one of the view's action flags, or none.
            EXPECT_EQ(state.showsProgress(), row.action == Action::Progress);
            EXPECT_EQ(state.showsDownloadButton(), row.action == Action::DownloadButton);
            EXPECT_EQ(state.showsLoadingRow(), row.action == Action::LoadingRow);
        }
    }
}

TEST(EngineBootStateTest, EachStageSaysItInBothLanguages)
{
    struct Case
    {
        Row row;
        const char *english;
        const char *spanish;
    };
    const Case cases[] = {
        {rows[0], "To begin, download the local model suite optimized for this computer.",
         "Para comenzar, descarga la suite de modelos locales optimizada para tu equipo."},
        {rows[2], "Loading model into memory…", "Iniciando modelo en memoria…"},
        {rows[3], "Loading private, sovereign artificial intelligence on this computer…",
         "Cargando inteligencia artificial privada y soberana en este equipo…"},
        // A download's copy is its label, in whatever language the model files wrote it.
        {rows[4], "Descargando Charla A…", "Descargando Charla A…"},
    };
    for (const Case &c : cases) {
        for (const char *language : {"en", "es", "es-MX", "fr", ""}) {
            SCOPED_TRACE(::testing::Message() << key(c.row.stage) << " " << language);
            const bool spanish = QLatin1String(language).startsWith(QLatin1String("es"));
            const EngineBootState state = EngineBootState::of(inputs(c.row, language));
            EXPECT_EQ(state.copy, QString::fromUtf8(spanish ? c.spanish : c.english));
            EXPECT_EQ(state.title, spanish ? QStringLiteral("Iniciando Pelmora Orvanta") : QStringLiteral("Starting Pelmora Orvanta"));
            EXPECT_EQ(state.downloadTitle, spanish ? QStringLiteral("Descargar Suite de Modelos Locales")
                                                   : QStringLiteral("Download Local Model Suite"));
            EXPECT_EQ(state.loadingText, QString::fromUtf8(spanish ? "Iniciando modelo en memoria…" : "Loading model into memory…"));
            EXPECT_EQ(state.retryTitle, spanish ? QStringLiteral("Reintentar") : QStringLiteral("Retry"));
        }
    }
    // The ellipsis is the one character.
    EXPECT_TRUE(EngineBootState::of(inputs(rows[2], "en")).copy.endsWith(QChar(0x2026)));
}

TEST(EngineBootStateTest, TheDownloadsProgressAndLabelPassThrough)
{
    EngineBootState::Inputs in = inputs(rows[4], "en");
    in.downloadLabel = QStringLiteral("Descargando 1.2 / 3.0 GB");
    in.downloadProgress = 0.4;
    EngineBootState state = EngineBootState::of(in);
    EXPECT_EQ(state.copy, in.downloadLabel);
    EXPECT_EQ(state.progressCaption, in.downloadLabel);
    EXPECT_DOUBLE_EQ(state.progress, 0.4);

    // An empty label: an empty copy line and an empty caption.
    in.downloadLabel.clear();
    state = EngineBootState::of(in);
    EXPECT_EQ(state.copy, QString());
    EXPECT_EQ(state.progressCaption, QString());

    // The bar's value stays within its range.
    const std::pair<double, double> values[] = {{-0.5, 0}, {0, 0}, {0.99, 0.99}, {1, 1}, {1.7, 1}, {std::nan(""), 0}};
    for (const auto &[given, shown] : values) {
        in.downloadProgress = given;
        EXPECT_DOUBLE_EQ(EngineBootState::of(in).progress, shown) << given;
    }
}

TEST(EngineBootStateTest, TheErrorLineShowsAnyNonEmptyErrorInEveryStage)
{
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << key(row.stage));
        EngineBootState::Inputs in = inputs(row, "es");
        EXPECT_FALSE(EngineBootState::of(in).showsError());
        in.lastError = QString();
        EXPECT_FALSE(EngineBootState::of(in).showsError());
        in.lastError = QStringLiteral("hf exited with status 4");
        const EngineBootState state = EngineBootState::of(in);
        EXPECT_TRUE(state.showsError());
        EXPECT_EQ(state.errorLine, QStringLiteral("hf exited with status 4"));
        // The error changes nothing else.
        EXPECT_EQ(key(state.action), key(row.action));
        EXPECT_EQ(state.showsSpinner, row.spinner);
    }
}

} // namespace

namespace {

// With an engine that cannot be reached the spinner turns only while a boot runs, and the
// on-disk, not-loaded combinations show no loading row but Retry alone; the problem is on the
// error line in every stage.
TEST(EngineBootStateTest, AnEngineProblemEndsTheLoadingClaimAndJoinsTheErrorLine)
{
    const QString problem = QStringLiteral("The AI engine does not answer on 127.0.0.1:8787.");
    for (const Row &row : rows) {
        for (const char *language : {"en", "es"}) {
            SCOPED_TRACE(::testing::Message() << "booting " << row.booting << " downloading " << row.downloading
                                              << " onDisk " << row.onDisk << " inRAM " << row.inRAM << " " << language);
            EngineBootState::Inputs in = inputs(row, language);
            in.engineProblem = problem;
            const EngineBootState state = EngineBootState::of(in);
            EXPECT_EQ(state.errorLine, problem);
            // Only a running boot turns the spinner: no model is being loaded.
            EXPECT_EQ(state.showsSpinner, row.booting);
            const bool unreachable = !row.downloading && row.onDisk && !row.inRAM;
            if (!unreachable) {
                EXPECT_EQ(key(state.stage), key(row.stage));
                EXPECT_EQ(key(state.action), key(row.action));
                continue;
            }
            EXPECT_EQ(key(state.stage), key(Stage::EngineUnavailable));
            EXPECT_EQ(key(state.action), key(Action::RetryButton));
            EXPECT_FALSE(state.showsLoadingRow());
            EXPECT_TRUE(state.showsRetry());
            EXPECT_EQ(state.copy, QLatin1String(language) == QLatin1String("es")
                                      ? QStringLiteral("El modelo está en disco, pero el motor de IA no está en marcha.")
                                      : QStringLiteral("The model is on disk, but the AI engine is not running."));
        }
    }
}

// An engine whose answers cannot be read: with the model on disk (loaded or not) the copy says
// so, Retry alone is offered and only a running boot turns the spinner; a download, a missing
// model file or a missing engine come first, as they do without it.
TEST(EngineBootStateTest, AnswersThatCannotBeReadAreSaidWithRetryAlone)
{
    for (const Row &row : rows) {
        for (const char *language : {"en", "es"}) {
            SCOPED_TRACE(::testing::Message() << "booting " << row.booting << " downloading " << row.downloading
                                              << " onDisk " << row.onDisk << " inRAM " << row.inRAM << " " << language);
            EngineBootState::Inputs in = inputs(row, language);
            in.answersUnreadable = true;
            const EngineBootState state = EngineBootState::of(in);
            EXPECT_FALSE(state.showsError()) << "nothing to add on the error line";
            if (row.downloading || !row.onDisk) {
                EXPECT_EQ(key(state.stage), key(row.stage));
                EXPECT_EQ(key(state.action), key(row.action));
                continue;
            }
            EXPECT_EQ(key(state.stage), key(Stage::AnswersUnreadable));
            EXPECT_EQ(key(state.action), key(Action::RetryButton));
            EXPECT_TRUE(state.showsRetry());
            EXPECT_FALSE(state.showsLoadingRow());
            EXPECT_FALSE(state.retryChecksEngine()) << "Retry restarts the engine";
            EXPECT_EQ(state.showsSpinner, row.booting);
            const bool spanish = QLatin1String(language) == QLatin1String("es");
            EXPECT_EQ(state.title, spanish ? QStringLiteral("Iniciando Pelmora Orvanta") : QStringLiteral("Starting Pelmora Orvanta"));
            EXPECT_EQ(state.copy, QString::fromUtf8(spanish ? "El motor responde, pero no se pudieron leer sus respuestas. Reintenta o reinicia."
                                                            : "The engine answers, but its answers could not be read. Retry or restart."));
        }
    }
    // It says more than a problem the probe reports, which stays on the error line.
    EngineBootState::Inputs in = inputs(rows[2], "en");
    in.answersUnreadable = true;
    in.engineProblem = QStringLiteral("The AI engine does not answer on 127.0.0.1:8787.");
    EXPECT_EQ(EngineBootState::of(in).stage, Stage::AnswersUnreadable);
    EXPECT_EQ(EngineBootState::of(in).errorLine, in.engineProblem);
    in.engineMissing = true;
    EXPECT_EQ(EngineBootState::of(in).stage, Stage::EngineMissing);
}

TEST(EngineBootStateTest, TheDownloadErrorAndTheEngineProblemShareTheErrorLineOnePerLine)
{
    EngineBootState::Inputs in = inputs(rows[0], "en");
    in.lastError = QStringLiteral("Descarga falló (hf 1)");
    in.engineProblem = QStringLiteral("The AI engine does not answer on 127.0.0.1:8787.");
    EXPECT_EQ(EngineBootState::of(in).errorLine,
              QStringLiteral("Descarga falló (hf 1)\nThe AI engine does not answer on 127.0.0.1:8787."));
    in.lastError = QString();
    EXPECT_EQ(EngineBootState::of(in).errorLine, in.engineProblem);
    // Retry belongs to the loading row too.
    EXPECT_TRUE(EngineBootState::of(inputs(rows[2], "en")).showsRetry());
    EXPECT_FALSE(EngineBootState::of(inputs(rows[0], "en")).showsRetry());
}

} // namespace

namespace {

TEST(EngineProblemTest, TheFirstFailingEngineStepInWordsWithWhereItWasLooked)
{
    const EngineProblem::Search search{
        {QStringLiteral("/opt/orvanta/libexec/orvanta"), QStringLiteral("/home/ana/.local/opt/pelmora-core/bin"),
         QStringLiteral("/home/ana/.pelmora/bin"), QStringLiteral("/usr/local/bin")},
        {QStringLiteral("kavrin-orvanta"), QStringLiteral("kavrin")},
        QStringLiteral("127.0.0.1:8787"),
        QStringLiteral("/home/ana"),
        QStringLiteral("/home/ana/.pelmora/bin"),
        false};
    const auto probe = [](bool binary, bool health) {
        return EngineProbe(std::nullopt, {EngineStep(QStringLiteral("binary"), QStringLiteral("Motor de IA"), binary, {}),
                                          EngineStep(QStringLiteral("models"), QStringLiteral("Local model"), false, {}),
                                          EngineStep(QStringLiteral("health"), QStringLiteral("Engine health"), health, {})});
    };
    const struct
    {
        EngineProbe probe;
        const char *english;
        const char *spanish;
    } cases[] = {
        {probe(false, false),
         "The AI engine program (kavrin-orvanta or kavrin) was not found in /opt/orvanta/libexec/orvanta, "
         "~/.local/opt/pelmora-core/bin, ~/.pelmora/bin, /usr/local/bin.",
         "No se encontró el programa del motor de IA (kavrin-orvanta o kavrin) en /opt/orvanta/libexec/orvanta, "
         "~/.local/opt/pelmora-core/bin, ~/.pelmora/bin, /usr/local/bin."},
        {probe(true, false), "The AI engine does not answer on 127.0.0.1:8787.", "El motor de IA no responde en 127.0.0.1:8787."},
        // A missing model file is not the engine's problem.
        {probe(true, true), "", ""},
        {EngineProbe(std::nullopt, {}), "", ""},
    };
    for (const auto &c : cases) {
        // The folders as written, once the marks that keep them from breaking inside a word are
        // taken out.
        EXPECT_EQ(EngineProblem::withoutBreakMarks(EngineProblem::describe(c.probe, search, false)), QString::fromUtf8(c.english));
        EXPECT_EQ(EngineProblem::withoutBreakMarks(EngineProblem::describe(c.probe, search, true)), QString::fromUtf8(c.spanish));
    }
}

TEST(EngineProblemTest, OnlyFoldersInsideTheHomeAreWrittenWithATilde)
{
    const struct
    {
        const char *folder, *home, *shown;
    } cases[] = {
        {"/home/ana/.pelmora/bin", "/home/ana", "~/.pelmora/bin"},
        {"/home/ana", "/home/ana/", "~"},
        {"/home/anabel/bin", "/home/ana", "/home/anabel/bin"},
        {"/usr/local/bin", "/home/ana", "/usr/local/bin"},
        {"/usr/local/bin", "/", "/usr/local/bin"},
        {"/x/../home/ana/bin", "/home/ana", "~/bin"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EngineProblem::shortFolder(QString::fromUtf8(c.folder), QString::fromUtf8(c.home)), QString::fromUtf8(c.shown))
            << c.folder;
}

} // namespace

namespace {

// Without an engine program the screen says so in its title and tells where the program goes,
// in every state; the actions stay each state's: the progress during a download, the download
// button while the model is missing, otherwise Retry, which looks for the program again.
TEST(EngineBootStateTest, AMissingEngineChangesTheTitleAndCopyAndKeepsEachStatesAction)
{
    const QString hint = QStringLiteral("Put the Kavrin engine program at ~/.pelmora/bin/kavrin, or in a folder listed in "
                                        "ORVANTA_ENGINE_DIRS. The README explains how.");
    for (const Row &row : rows) {
        EngineBootState::Inputs in = inputs(row, "en");
        in.engineMissing = true;
        in.engineInstallHint = hint;
        const EngineBootState state = EngineBootState::of(in);
        SCOPED_TRACE(key(row.stage));
        EXPECT_EQ(state.title, QStringLiteral("The AI engine is not installed"));
        EXPECT_EQ(state.copy, QStringLiteral("Orvanta needs the Kavrin engine to chat. ") + hint);
        EXPECT_TRUE(state.retryChecksEngine());
        // Nothing turns unless a look for the engine is under way.
        EXPECT_EQ(state.showsSpinner, row.booting);
        if (row.downloading) {
            EXPECT_EQ(state.stage, Stage::Downloading);
            EXPECT_EQ(state.action, Action::Progress);
            EXPECT_EQ(state.progressCaption, in.downloadLabel);
        } else if (!row.onDisk) {
            EXPECT_EQ(state.stage, Stage::ModelMissing);
            EXPECT_EQ(state.action, Action::DownloadButton);
        } else {
            EXPECT_EQ(state.stage, Stage::EngineMissing);
            EXPECT_EQ(state.action, Action::RetryButton);
        }
    }
    EngineBootState::Inputs in = inputs(rows[0], "es");
    in.engineMissing = true;
    in.engineInstallHint = QStringLiteral("Pon el programa del motor Kavrin en ~/.pelmora/bin/kavrin.");
    const EngineBootState spanish = EngineBootState::of(in);
    EXPECT_EQ(spanish.title, QStringLiteral("El motor de IA no está instalado"));
    EXPECT_EQ(spanish.copy, QStringLiteral("Orvanta necesita el motor Kavrin para conversar. ") + in.engineInstallHint);
    EXPECT_EQ(spanish.retryTitle, QStringLiteral("Reintentar"));
    // With the engine there, the retry restarts it as before.
    EXPECT_FALSE(EngineBootState::of(inputs(rows[2], "en")).retryChecksEngine());
}

TEST(EngineProblemTest, TheInstallHintNamesTheUsualPlaceOrTheGivenFolders)
{
    EngineProblem::Search search{{QStringLiteral("/home/ana/.pelmora/bin"), QStringLiteral("/usr/local/bin")},
                                 {QStringLiteral("kavrin-orvanta"), QStringLiteral("kavrin")},
                                 QStringLiteral("127.0.0.1:8787"),
                                 QStringLiteral("/home/ana"),
                                 QStringLiteral("/home/ana/.pelmora/bin"),
                                 false};
    EXPECT_EQ(EngineProblem::withoutBreakMarks(EngineProblem::installHint(search, false)),
              QStringLiteral("Put the Kavrin engine program at ~/.pelmora/bin/kavrin, or in a folder listed in "
                             "ORVANTA_ENGINE_DIRS. The README explains how."));
    EXPECT_EQ(EngineProblem::withoutBreakMarks(EngineProblem::installHint(search, true)),
              QStringLiteral("Pon el programa del motor Kavrin en ~/.pelmora/bin/kavrin, o en una carpeta de "
                             "ORVANTA_ENGINE_DIRS. El README explica cómo."));
    // While ORVANTA_ENGINE_DIRS is set, its folders are the only ones searched: they are named.
    search.folders = {QStringLiteral("/home/ana/engines"), QStringLiteral("/opt/kavrin-engine/bin")};
    search.foldersGiven = true;
    EXPECT_EQ(EngineProblem::withoutBreakMarks(EngineProblem::installHint(search, false)),
              QStringLiteral("Put the Kavrin engine program (kavrin) in one of the folders of ORVANTA_ENGINE_DIRS: "
                             "~/engines, /opt/kavrin-engine/bin. The README explains how."));
    EXPECT_EQ(EngineProblem::withoutBreakMarks(EngineProblem::installHint(search, true)),
              QStringLiteral("Pon el programa del motor Kavrin (kavrin) en una de las carpetas de ORVANTA_ENGINE_DIRS: "
                             "~/engines, /opt/kavrin-engine/bin. El README explica cómo."));
}

// Laid out at every width from very narrow to wide, in the fonts of the screen, a marked path
// ends a line only after a "/" (or where it ends), never inside a name such as "pelmora-core".
TEST(EngineProblemTest, AMarkedPathBreaksOnlyAfterASlash)
{
    const QString path = QStringLiteral("~/.local/opt/pelmora-core/bin/kavrin-orvanta");
    const QString marked = EngineProblem::breakablePath(path);
    EXPECT_EQ(EngineProblem::withoutBreakMarks(marked), path);
    const QString sentence = QStringLiteral("Pon el programa en ") + marked + QStringLiteral(" y pulsa Reintentar.");
    const qsizetype pathStart = sentence.indexOf(marked);
    const qsizetype pathEnd = pathStart + marked.size();
    QFont font;
    font.setPixelSize(13);
    int narrowest = 0;
    for (int width = 20; width <= 600; width += 3) {
        QTextLayout layout(sentence, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const qsizetype end = line.textStart() + line.textLength();
            if (end <= pathStart || end >= pathEnd)
                continue;
            // A line that ends inside the path ends right after a "/" and its mark.
            const QString before = sentence.left(end);
            const QString shown = EngineProblem::withoutBreakMarks(before);
            EXPECT_TRUE(shown.endsWith(QLatin1Char('/'))) << width << ": " << shown.toStdString();
            ++narrowest;
        }
        layout.endLayout();
    }
    // The path did break, at the narrow widths.
    EXPECT_GT(narrowest, 0);
}

} // namespace
