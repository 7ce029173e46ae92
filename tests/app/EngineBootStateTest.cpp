// The engine boot screen's table: stage, spinner and action for every combination of the boot
// flag and the model file's state, the texts in both languages, and the error line.
#include "EngineBootState.h"

#include <QMetaEnum>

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
