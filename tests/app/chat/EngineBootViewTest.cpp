// The engine boot screen on an application state in the test home: what it shows in each state
// and language, its layout and pixels, its spinners under reduced motion, and its two buttons
// reaching the model (a restart of the test engine, a download through the fake hub tool).
#include "AppModel.h"
#include "EngineProblem.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include "ReadinessTesting.h"
#include "ViewHarness.h"

#include <QFont>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace std::chrono_literals;
using test::ViewHarness;

namespace {

const char *const loadedEnglish = "Loading private, sovereign artificial intelligence on this computer…";
const char *const missingEnglish = "To begin, download the local model suite optimized for this computer.";

class EngineBootViewTest : public test::ReadinessTest
{
protected:
    void SetUp() override
    {
        ReadinessTest::SetUp();
        setLanguage("en");
        OrvantaTheme::shared().setReduceMotion(false);
        view.setBackground(OrvantaTheme::bg());
    }

    static void setLanguage(const char *code) { OrvantaL10n::shared().setManual(QLatin1String(code)); }

    // Builds the state (after the test has laid out the files and the engine) and the screen on it.
    bool load()
    {
        model = makeReadyModel();
        return view.loadType(QStringLiteral("EngineBootView"), {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
    }

    QString text(const char *name) const { return view.read(QLatin1String(name), "text").toString(); }
    bool shown(const char *name) const { return view.isShown(QLatin1String(name)); }
    QRectF rect(const char *name) const { return view.sceneRect(QLatin1String(name)); }

    // Puts the model files into a state of the screen, as the downloads and the warm-up would.
    static void downloading(ModelRuntime &files, const QString &label, double progress)
    {
        files.setDownloading(true);
        files.setDownloadProgress(progress);
        files.setDownloadLabel(label);
    }

    // How many pixels of `area` differ from the window's background.
    static int inked(const QImage &shot, const QRectF &area)
    {
        return int(area.toRect().width() * area.toRect().height())
            - ViewHarness::countPixels(shot, area, OrvantaTheme::bg(), 6);
    }

    // The state outlives every screen built on it, as in the application.
    std::unique_ptr<AppModel> model;
    ViewHarness view{{640, 520}};
};

// ---- Copy, spinner and action per state ------------------------------------------------------

TEST_F(EngineBootViewTest, EachStateShowsItsCopySpinnerAndActionInBothLanguages)
{
    struct Case
    {
        const char *name;
        bool downloading;
        bool onDisk;
        bool inRAM;
        const char *english;
        const char *spanish;
        bool spinner;
        const char *action;   // the one action item shown, "" for none
    };
    const char *label = "Descargando 0.0 / 0.0 GB";
    const Case cases[] = {
        {"model-missing", false, false, false, missingEnglish,
         "Para comenzar, descarga la suite de modelos locales optimizada para tu equipo.", false, "downloadButton"},
        {"loading", false, true, false, "Loading model into memory…", "Iniciando modelo en memoria…", true, "loadingGroup"},
        {"loaded", false, true, true, loadedEnglish, "Cargando inteligencia artificial privada y soberana en este equipo…",
         false, ""},
        {"downloading", true, false, false, label, label, false, "downloadProgress"},
        {"downloading-on-disk", true, true, false, label, label, true, "downloadProgress"},
    };
    const char *actions[] = {"downloadButton", "loadingGroup", "downloadProgress"};

    ASSERT_TRUE(load());
    ModelRuntime &files = *model->models();
    for (const Case &c : cases) {
        files.setDownloading(false);
        files.setModelOnDisk(c.onDisk);
        files.setModelInRAM(c.inRAM);
        if (c.downloading)
            downloading(files, QString::fromUtf8(label), 0.4);
        for (const char *language : {"en", "es"}) {
            SCOPED_TRACE(::testing::Message() << c.name << " " << language);
            setLanguage(language);
            const bool spanish = QLatin1String(language) == QLatin1String("es");
            ASSERT_TRUE(view.settle());
            EXPECT_TRUE(shown("bootMark"));
            EXPECT_EQ(text("bootTitle"), spanish ? QStringLiteral("Iniciando Pelmora Orvanta") : QStringLiteral("Starting Pelmora Orvanta"));
            EXPECT_EQ(text("bootCopy"), QString::fromUtf8(spanish ? c.spanish : c.english));
            EXPECT_EQ(shown("bootSpinnerArea"), c.spinner);
            for (const char *action : actions)
                EXPECT_EQ(shown(action), QLatin1String(action) == QLatin1String(c.action)) << action;
            EXPECT_FALSE(shown("bootError"));
            if (QLatin1String(c.action) == QLatin1String("downloadButton")) {
                EXPECT_EQ(text("downloadButton"), spanish ? QStringLiteral("Descargar Suite de Modelos Locales")
                                                          : QStringLiteral("Download Local Model Suite"));
            } else if (QLatin1String(c.action) == QLatin1String("loadingGroup")) {
                // The second spinner and the copy said once more, beside it.
                EXPECT_TRUE(shown("loadingSpinner"));
                EXPECT_EQ(text("loadingText"), QString::fromUtf8(spanish ? c.spanish : c.english));
                EXPECT_EQ(text("retryTitle"), spanish ? QStringLiteral("Reintentar") : QStringLiteral("Retry"));
                EXPECT_EQ(view.read(QStringLiteral("retrySymbol"), "symbol").toString(), QStringLiteral("arrow.clockwise"));
            } else if (QLatin1String(c.action) == QLatin1String("downloadProgress")) {
                EXPECT_DOUBLE_EQ(view.read(QStringLiteral("downloadProgressBar"), "value").toDouble(), 0.4);
                EXPECT_EQ(text("downloadCaption"), QString::fromUtf8(label));
            }
            view.saveScreenshot(QStringLiteral("%1-%2.png").arg(QLatin1String(c.name), QLatin1String(language)));
        }
    }
}

TEST_F(EngineBootViewTest, ABootShowsTheSpinnerAboveTheDownloadButtonUntilItEnds)
{
    // Every health reply comes late, so the boot lasts long enough to be seen.
    test::ScriptedReply slow = test::ScriptedReply::json(test::TestEngine::healthJson());
    slow.headerDelay = 400ms;
    engineUp().route("GET", QStringLiteral("/health"), slow);
    ASSERT_TRUE(load());
    EXPECT_FALSE(shown("bootSpinnerArea"));

    // What the screen shows the moment the boot begins.
    bool spinnerAtStart = false;
    bool buttonAtStart = false;
    QObject scope;
    QObject::connect(model.get(), &AppModel::bootingChanged, &scope, [&] {
        if (model->booting()) {
            spinnerAtStart = shown("bootSpinnerArea");
            buttonAtStart = shown("downloadButton");
        }
    });
    auto boot = model->bootstrapEngine();
    ASSERT_TRUE(test::waitUntil([&] { return model->booting(); }));
    EXPECT_TRUE(spinnerAtStart);
    EXPECT_TRUE(buttonAtStart);
    ASSERT_TRUE(view.settle());
    const QImage shot = view.saveScreenshot(QStringLiteral("booting-model-missing-en.png"));
    EXPECT_EQ(text("bootCopy"), QString::fromUtf8(missingEnglish));
    // The spinner sits between the copy and the button, 12 clear above and below.
    const QRectF spinner = rect("bootSpinner");
    EXPECT_EQ(spinner.size(), QSizeF(32, 32));
    EXPECT_NEAR(spinner.top() - rect("bootCopy").bottom(), 16 + 12, 0.5);
    EXPECT_NEAR(rect("downloadButton").top() - spinner.bottom(), 12 + 16, 0.5);
    EXPECT_GT(inked(shot, spinner), 60);
    EXPECT_TRUE(view.read(QStringLiteral("bootSpinner"), "turning").toBool());

    test::runTask(std::move(boot));
    EXPECT_FALSE(model->booting());
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(shown("bootSpinnerArea"));
    EXPECT_TRUE(shown("downloadButton"));
}

TEST_F(EngineBootViewTest, ALanguageChangeRedrawsAtOnceButTheDownloadLabelKeepsItsOwn)
{
    ASSERT_TRUE(load());
    model->models()->setModelOnDisk(true);
    EXPECT_EQ(text("retryTitle"), QStringLiteral("Retry"));
    setLanguage("es");
    EXPECT_EQ(text("bootTitle"), QStringLiteral("Iniciando Pelmora Orvanta"));
    EXPECT_EQ(text("bootCopy"), QStringLiteral("Iniciando modelo en memoria…"));
    EXPECT_EQ(text("retryTitle"), QStringLiteral("Reintentar"));

    downloading(*model->models(), QStringLiteral("Downloading Chat A…"), 0.1);
    EXPECT_EQ(text("bootCopy"), QStringLiteral("Downloading Chat A…"));
    setLanguage("en");
    EXPECT_EQ(text("bootCopy"), QStringLiteral("Downloading Chat A…"));
    EXPECT_EQ(text("downloadCaption"), QStringLiteral("Downloading Chat A…"));
    EXPECT_EQ(text("bootTitle"), QStringLiteral("Starting Pelmora Orvanta"));
}

TEST_F(EngineBootViewTest, EmptyLabelsAndErrors)
{
    ASSERT_TRUE(load());
    ModelRuntime &files = *model->models();

    // An empty error shows no line.
    files.setLastError(QString());
    EXPECT_FALSE(shown("bootError"));
    files.setLastError(QStringLiteral("hf exited with status 4"));
    EXPECT_TRUE(shown("bootError"));
    EXPECT_EQ(text("bootError"), QStringLiteral("hf exited with status 4"));
    EXPECT_EQ(view.read(QStringLiteral("bootError"), "color").value<QColor>().rgba(), OrvantaTheme::ember().rgba());
    EXPECT_EQ(view.read(QStringLiteral("bootError"), "font").value<QFont>().pixelSize(), 10);
    EXPECT_TRUE(shown("downloadButton"));

    // An error during a download: the bar and the error line together, the error last.
    downloading(files, QStringLiteral("Descargando 1.0 / 3.0 GB"), 0.33);
    EXPECT_TRUE(shown("downloadProgress"));
    EXPECT_TRUE(shown("bootError"));
    ASSERT_TRUE(view.settle());
    EXPECT_GT(rect("bootError").top(), rect("downloadCaption").bottom());
    view.saveScreenshot(QStringLiteral("downloading-with-error-en.png"));

    // A download with an empty label: an empty copy line and an empty caption under the bar.
    files.setLastError(std::nullopt);
    files.setDownloadLabel(QString());
    EXPECT_FALSE(shown("bootError"));
    EXPECT_EQ(text("bootCopy"), QString());
    EXPECT_EQ(text("downloadCaption"), QString());
    EXPECT_TRUE(shown("downloadProgressBar"));
}

// ---- Layout and pixels ------------------------------------------------------------------------

TEST_F(EngineBootViewTest, TheCardIsCentredAndAtMost480Wide)
{
    ASSERT_TRUE(load());
    ASSERT_TRUE(view.settle());
    const QRectF card = rect("bootCard");
    EXPECT_DOUBLE_EQ(card.width(), 480);
    EXPECT_DOUBLE_EQ(card.center().x(), 320);
    EXPECT_NEAR(card.center().y(), 260, 0.5);

    // Mark, title, copy and button, top to bottom, 16 apart inside 28 of padding.
    const QRectF mark = rect("bootMark");
    EXPECT_EQ(mark.size(), QSizeF(36, 36));
    EXPECT_DOUBLE_EQ(mark.top(), card.top() + 28);
    EXPECT_DOUBLE_EQ(mark.center().x(), 320);
    EXPECT_DOUBLE_EQ(rect("bootTitle").top(), mark.bottom() + 16);
    EXPECT_DOUBLE_EQ(rect("bootCopy").top(), rect("bootTitle").bottom() + 16);
    EXPECT_DOUBLE_EQ(rect("downloadButton").top(), rect("bootCopy").bottom() + 16);
    EXPECT_DOUBLE_EQ(card.bottom(), rect("downloadButton").bottom() + 28);
    EXPECT_LE(rect("bootCopy").width(), 420);
    EXPECT_DOUBLE_EQ(rect("bootCopy").center().x(), 320);
    EXPECT_DOUBLE_EQ(rect("downloadButton").center().x(), 320);

    const QFont title = view.read(QStringLiteral("bootTitle"), "font").value<QFont>();
    EXPECT_EQ(title.pixelSize(), 20);
    EXPECT_EQ(title.weight(), QFont::DemiBold);
    EXPECT_EQ(view.read(QStringLiteral("bootTitle"), "color").value<QColor>().rgba(), OrvantaTheme::text().rgba());
    EXPECT_EQ(view.read(QStringLiteral("bootCopy"), "font").value<QFont>().pixelSize(), 13);
    EXPECT_EQ(view.read(QStringLiteral("bootCopy"), "color").value<QColor>().rgba(), OrvantaTheme::textDim().rgba());
    EXPECT_EQ(view.read(QStringLiteral("bootCopy"), "horizontalAlignment").toInt(), int(Qt::AlignHCenter));

    // The button's label, 13 semibold, 16 and 8 inside its ice fill.
    const QFont label = view.read(QStringLiteral("downloadButton"), "contentItem").value<QQuickItem *>()->property("font").value<QFont>();
    EXPECT_EQ(label.pixelSize(), 13);
    EXPECT_EQ(label.weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(view.read(QStringLiteral("downloadButton"), "leftPadding").toDouble(), 16);
    EXPECT_DOUBLE_EQ(view.read(QStringLiteral("downloadButton"), "topPadding").toDouble(), 8);

    // Loading: the spinner 12 clear above and below, then the row 4 lower still, and Retry 10
    // under the row.
    model->models()->setModelOnDisk(true);
    ASSERT_TRUE(view.settle());
    const QRectF area = rect("bootSpinnerArea");
    EXPECT_EQ(area.size(), QSizeF(32, 56));
    EXPECT_DOUBLE_EQ(area.top(), rect("bootCopy").bottom() + 16);
    EXPECT_DOUBLE_EQ(rect("loadingGroup").top(), area.bottom() + 16);
    EXPECT_DOUBLE_EQ(rect("loadingRow").top(), rect("loadingGroup").top() + 4);
    EXPECT_DOUBLE_EQ(rect("retryButton").top(), rect("loadingRow").bottom() + 10);
    EXPECT_EQ(rect("loadingSpinner").size(), QSizeF(16, 16));
    EXPECT_DOUBLE_EQ(rect("loadingText").left(), rect("loadingSpinner").right() + 8);
    EXPECT_NEAR(rect("loadingText").center().y(), rect("loadingSpinner").center().y(), 0.5);
    EXPECT_DOUBLE_EQ(rect("loadingRow").center().x(), 320);
    EXPECT_DOUBLE_EQ(rect("retryButton").center().x(), 320);
    const QFont loading = view.read(QStringLiteral("loadingText"), "font").value<QFont>();
    EXPECT_EQ(loading.pixelSize(), 13);
    EXPECT_EQ(loading.weight(), QFont::Medium);
    const QFont retry = view.read(QStringLiteral("retryTitle"), "font").value<QFont>();
    EXPECT_EQ(retry.pixelSize(), 12);
    EXPECT_EQ(retry.weight(), QFont::Medium);
    EXPECT_EQ(view.read(QStringLiteral("retryTitle"), "color").value<QColor>().rgba(), OrvantaTheme::textDim().rgba());
    EXPECT_EQ(view.read(QStringLiteral("retrySymbol"), "color").value<QColor>().rgba(), OrvantaTheme::textDim().rgba());
    model->models()->setModelOnDisk(false);

    // While downloading, the bar is 360 wide.
    downloading(*model->models(), QStringLiteral("Descargando Charla A…"), 0.5);
    ASSERT_TRUE(view.settle());
    EXPECT_DOUBLE_EQ(rect("downloadProgress").width(), 360);
    EXPECT_DOUBLE_EQ(rect("downloadProgressBar").left(), rect("downloadCaption").left());
    EXPECT_EQ(view.read(QStringLiteral("downloadCaption"), "font").value<QFont>().pixelSize(), 10);
    EXPECT_EQ(view.read(QStringLiteral("downloadCaption"), "horizontalAlignment").toInt(), int(Qt::AlignLeft));

    // In a narrower room the card takes what there is.
    ViewHarness narrow({400, 520});
    ASSERT_TRUE(narrow.loadType(QStringLiteral("EngineBootView"), {{QStringLiteral("model"), QVariant::fromValue(model.get())}}));
    EXPECT_DOUBLE_EQ(narrow.sceneRect(QStringLiteral("bootCard")).width(), 400);
    EXPECT_LE(narrow.sceneRect(QStringLiteral("downloadProgress")).width(), 400 - 56);
}

TEST_F(EngineBootViewTest, PixelsShowTheBackgroundThroughTheCardAndTheSpinnerWhereItTurns)
{
    ASSERT_TRUE(load());
    ModelRuntime &files = *model->models();

    // Missing model: no card background, no spinner between the copy and the ice button.
    QImage shot = view.saveScreenshot(QStringLiteral("pixels-model-missing.png"));
    for (const QPointF corner : {QPointF(2, 2), QPointF(637, 2), QPointF(2, 517), QPointF(637, 517)})
        EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, corner), OrvantaTheme::bg(), 2)) << corner.x() << "," << corner.y();
    const QRectF card = rect("bootCard");
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, card.topLeft() + QPointF(4, 4)), OrvantaTheme::bg(), 2));
    const QRectF copy = rect("bootCopy");
    const QRectF button = rect("downloadButton");
    EXPECT_EQ(inked(shot, QRectF(card.left(), copy.bottom() + 1, card.width(), button.top() - copy.bottom() - 2)), 0);
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {button.left() + 5, button.center().y()}), OrvantaTheme::ice(), 4));

    // Loading: both spinners draw in the spinner's grey.
    files.setModelOnDisk(true);
    ASSERT_TRUE(view.settle());
    shot = view.saveScreenshot(QStringLiteral("pixels-loading.png"));
    const QRectF spinner = rect("bootSpinner");
    EXPECT_GT(inked(shot, spinner), 60);
    EXPECT_GT(ViewHarness::countPixels(shot, spinner, OrvantaTheme::textDim(), 24), 10);
    // Nothing of it spills into its padding.
    EXPECT_EQ(inked(shot, QRectF(spinner.left(), spinner.top() - 10, spinner.width(), 8)), 0);
    EXPECT_GT(inked(shot, rect("loadingSpinner")), 15);

    // Downloading: the bar is filled in ice up to its value.
    downloading(files, QStringLiteral("Descargando Charla A…"), 0.5);
    files.setModelOnDisk(false);
    ASSERT_TRUE(view.settle());
    shot = view.grab();
    const QRectF bar = rect("downloadProgressBar");
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {bar.left() + bar.width() * 0.25, bar.center().y()}),
                                       OrvantaTheme::ice(), 4));
    EXPECT_FALSE(ViewHarness::sameColor(ViewHarness::pixel(shot, {bar.left() + bar.width() * 0.75, bar.center().y()}),
                                        OrvantaTheme::ice(), 40));
}

// ---- Motion -----------------------------------------------------------------------------------

TEST_F(EngineBootViewTest, SpinnersTurnWhileShownAndStopWithReducedMotion)
{
    ASSERT_TRUE(load());
    // No spinner is shown yet, and none turns out of sight.
    EXPECT_FALSE(shown("bootSpinner"));
    EXPECT_FALSE(shown("loadingSpinner"));

    model->models()->setModelOnDisk(true);
    EXPECT_TRUE(view.read(QStringLiteral("bootSpinner"), "turning").toBool());
    EXPECT_TRUE(view.read(QStringLiteral("loadingSpinner"), "turning").toBool());
    EXPECT_TRUE(test::waitUntil([&] { return view.read(QStringLiteral("bootSpinner"), "phase").toDouble() > 10; }));

    OrvantaTheme::shared().setReduceMotion(true);
    for (const char *name : {"bootSpinner", "loadingSpinner"}) {
        EXPECT_FALSE(view.read(QLatin1String(name), "turning").toBool()) << name;
        EXPECT_EQ(view.read(QLatin1String(name), "phase").toDouble(), 0) << name;
    }
    // Still drawn, only still.
    ASSERT_TRUE(view.settle());
    EXPECT_GT(inked(view.grab(), rect("bootSpinner")), 60);

    // Built under reduced motion, nothing turns from the start.
    ViewHarness still({640, 520});
    ASSERT_TRUE(still.loadType(QStringLiteral("EngineBootView"), {{QStringLiteral("model"), QVariant::fromValue(model.get())}}));
    EXPECT_FALSE(still.read(QStringLiteral("bootSpinner"), "turning").toBool());
    ASSERT_TRUE(still.settle());
    EXPECT_EQ(still.read(QStringLiteral("bootSpinner"), "phase").toDouble(), 0);
}

// ---- An engine that cannot be reached ----------------------------------------------------------

// The real supervisor finds no engine in its (empty) folder, or starts a test engine there that
// listens but never answers. Short health waits keep the boot brief.
class UnreachableEngineTest : public EngineBootViewTest
{
protected:
    // What the screen says besides its error line: the title and the copy, in both languages.
    struct Says
    {
        QString englishTitle, spanishTitle, englishCopy, spanishCopy;
    };

    // Boots with the chat model on disk and checks what the screen says, in both languages. The
    // texts are compared as read, without the marks that keep paths from breaking in a word.
    void bootAndCheck(const QString &english, const QString &spanish, const Says &says)
    {
        putModelFile(QStringLiteral("chat-a.gguf"));
        AppModel::Options options = readinessOptions();
        options.supervisor.healthTimeout = 300ms;
        options.supervisor.spawnWaitSeconds = 1;
        options.engineIdleTimeout = 1s;
        model = std::make_unique<AppModel>(options);
        ASSERT_TRUE(view.loadType(QStringLiteral("EngineBootView"), {{QStringLiteral("model"), QVariant::fromValue(model.get())}}));
        // Before any boot has ended nothing is known to be wrong.
        EXPECT_FALSE(shown("bootError"));
        EXPECT_EQ(model->engineProblem(), QString());
        EXPECT_EQ(model->engineInstall(), EngineInstall::Checking);

        test::runTask(model->bootstrapEngine());
        ASSERT_FALSE(model->kavrinOnline());
        EXPECT_EQ(read(model->engineProblem()), english);
        ASSERT_TRUE(view.settle());
        EXPECT_TRUE(shown("bootError"));
        EXPECT_EQ(read(text("bootError")), english);
        EXPECT_EQ(text("bootTitle"), says.englishTitle);
        EXPECT_EQ(read(text("bootCopy")), says.englishCopy);
        // Nothing claims the model is being loaded: no spinner, no "Loading model into memory…".
        // Retry stays, to start the engine again.
        EXPECT_FALSE(shown("bootSpinnerArea"));
        EXPECT_FALSE(shown("loadingRow"));
        EXPECT_TRUE(shown("retryButton"));

        setLanguage("es");
        ASSERT_TRUE(view.settle());
        EXPECT_EQ(read(text("bootError")), spanish);
        EXPECT_EQ(text("bootTitle"), says.spanishTitle);
        EXPECT_EQ(read(text("bootCopy")), says.spanishCopy);
        setLanguage("en");
        ASSERT_TRUE(view.settle());
    }

    static QString read(const QString &shown) { return EngineProblem::withoutBreakMarks(shown); }

    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(enginePort()); }
};

// Without the engine program the screen says it is not installed, where it goes and that the
// README explains it, and lists where it was looked for.
TEST_F(UnreachableEngineTest, AMissingEngineIsNamedWithTheFoldersSearched)
{
    bootAndCheck(QStringLiteral("The AI engine program (kavrin-orvanta or kavrin) was not found in ~/engine-bin."),
                 QStringLiteral("No se encontró el programa del motor de IA (kavrin-orvanta o kavrin) en ~/engine-bin."),
                 {QStringLiteral("The AI engine is not installed"), QStringLiteral("El motor de IA no está instalado"),
                  QStringLiteral("Orvanta needs the Kavrin engine to chat. Put the Kavrin engine program (kavrin) in one of "
                                 "the folders of ORVANTA_ENGINE_DIRS: ~/engine-bin. The README explains how."),
                  QStringLiteral("Orvanta necesita el motor Kavrin para conversar. Pon el programa del motor Kavrin (kavrin) "
                                 "en una de las carpetas de ORVANTA_ENGINE_DIRS: ~/engine-bin. El README explica cómo.")});
    EXPECT_EQ(model->engineInstall(), EngineInstall::Missing);
    view.saveScreenshot(QStringLiteral("engine-missing-en.png"));
    setLanguage("es");
    ASSERT_TRUE(view.settle());
    view.saveScreenshot(QStringLiteral("engine-missing-es.png"));
    setLanguage("en");
    // The log names where the engine was looked for.
    EXPECT_EQ(records(QStringLiteral("engine.binary.missing")),
              QStringList{QStringLiteral("ERROR engine.binary.missing folders=") + engineFolder()});

    // Once an engine answers, the line goes.
    engineUp();
    test::runTask(model->refreshHealth());
    ASSERT_TRUE(model->kavrinOnline());
    EXPECT_EQ(model->engineProblem(), QString());
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(shown("bootError"));
}

// Without the engine and without the model the screen keeps its download button (the model can
// come first); only the title and the copy say what is missing and where it goes.
TEST_F(UnreachableEngineTest, AMissingEngineLeavesTheDownloadButtonWhileTheModelIsMissing)
{
    test::FakeHub hub;
    hub.held = true;
    installFakeHub(hub);
    model = makeReadyModel();
    ASSERT_TRUE(view.loadType(QStringLiteral("EngineBootView"), {{QStringLiteral("model"), QVariant::fromValue(model.get())}}));
    test::runTask(model->bootstrapEngine());
    ASSERT_EQ(model->engineInstall(), EngineInstall::Missing);
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("bootTitle"), QStringLiteral("The AI engine is not installed"));
    EXPECT_TRUE(read(text("bootCopy")).startsWith(QStringLiteral("Orvanta needs the Kavrin engine to chat. Put the Kavrin engine")));
    EXPECT_TRUE(shown("downloadButton"));
    EXPECT_FALSE(shown("retryButton"));
    view.saveScreenshot(QStringLiteral("engine-missing-no-model-en.png"));
    setLanguage("es");
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("bootTitle"), QStringLiteral("El motor de IA no está instalado"));
    EXPECT_TRUE(read(text("bootCopy")).startsWith(QStringLiteral("Orvanta necesita el motor Kavrin para conversar. ")));
    view.saveScreenshot(QStringLiteral("engine-missing-no-model-es.png"));
    setLanguage("en");

    // The download goes ahead: its progress under the same title and copy.
    ASSERT_TRUE(view.click(QStringLiteral("downloadButton")));
    ASSERT_TRUE(test::waitUntil([&] { return model->models()->downloading(); }, 20s));
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(shown("downloadProgress"));
    EXPECT_EQ(text("bootTitle"), QStringLiteral("The AI engine is not installed"));
    EXPECT_EQ(text("downloadCaption"), model->models()->downloadLabel());
    view.saveScreenshot(QStringLiteral("engine-missing-downloading-en.png"));
    releaseHub();
    ASSERT_TRUE(test::waitUntil([&] { return !model->models()->downloading() && !model->booting(); }, 30s));
    ASSERT_TRUE(view.settle());
    // The model is there, the engine still is not: Retry, which looks for it again.
    EXPECT_TRUE(model->models()->modelOnDisk());
    EXPECT_FALSE(shown("downloadButton"));
    EXPECT_TRUE(shown("retryButton"));
    EXPECT_FALSE(shown("loadingRow"));
    EXPECT_EQ(text("bootTitle"), QStringLiteral("The AI engine is not installed"));
}

TEST_F(UnreachableEngineTest, ASilentEngineIsNamedWithTheAddressAsked)
{
    installTestEngine();
    qputenv("KAVRIN_TEST_ENGINE_NEVER_ANSWER", "1");
    bootAndCheck(QStringLiteral("The AI engine does not answer on %1.").arg(address()),
                 QStringLiteral("El motor de IA no responde en %1.").arg(address()),
                 {QStringLiteral("Starting Pelmora Orvanta"), QStringLiteral("Iniciando Pelmora Orvanta"),
                  QStringLiteral("The model is on disk, but the AI engine is not running."),
                  QStringLiteral("El modelo está en disco, pero el motor de IA no está en marcha.")});
    EXPECT_EQ(model->engineInstall(), EngineInstall::Found);
    view.saveScreenshot(QStringLiteral("engine-silent-en.png"));
    // It was found and started: the engine itself is silent.
    EXPECT_EQ(records(QStringLiteral("engine.spawn.timeout")).size(), 1);
    EXPECT_TRUE(records(QStringLiteral("engine.binary.missing")).isEmpty());
}

// The engine put in its place while the screen says it is missing: Retry looks again and finds
// it, and the screen goes on to start it.
TEST_F(UnreachableEngineTest, RetryLooksForTheEngineAgainOnceItIsInPlace)
{
    putModelFile(QStringLiteral("chat-a.gguf"));
    AppModel::Options options = readinessOptions();
    options.supervisor.healthTimeout = 300ms;
    model = std::make_unique<AppModel>(options);
    ASSERT_TRUE(view.loadType(QStringLiteral("EngineBootView"), {{QStringLiteral("model"), QVariant::fromValue(model.get())}}));
    test::runTask(model->bootstrapEngine());
    ASSERT_EQ(model->engineInstall(), EngineInstall::Missing);
    ASSERT_TRUE(view.settle());
    ASSERT_TRUE(shown("retryButton"));

    installTestEngine();
    ASSERT_TRUE(view.click(QStringLiteral("retryButton")));
    ASSERT_TRUE(test::waitUntil([&] { return model->engineInstall() == EngineInstall::Found; }, 20s));
    ASSERT_TRUE(test::waitUntil([&] { return !model->booting(); }, 20s));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("bootTitle"), QStringLiteral("Starting Pelmora Orvanta"));
    // No restart of an engine that was never there: the retry was a new look.
    EXPECT_TRUE(records(QStringLiteral("engine.restart")).isEmpty());
}

// An engine that answers every request, its health included, with bytes that are no engine
// record: the supervisor's probe sees it up, so nothing names a problem with it, yet nothing it
// says can be read. The screen says so in both languages, claims no loading (no spinner, no
// loading row) and offers Retry, which restarts the engine: started again and answering
// properly, it loads the model.
TEST_F(UnreachableEngineTest, AnEngineWhoseAnswersCannotBeReadIsSaidSoAndRetryRestartsIt)
{
    installTestEngine();
    qputenv("KAVRIN_TEST_ENGINE_GARBAGE", "1");
    putModelFile(QStringLiteral("chat-a.gguf"));
    model = makeReadyModel();
    ASSERT_TRUE(view.loadType(QStringLiteral("EngineBootView"), {{QStringLiteral("model"), QVariant::fromValue(model.get())}}));
    test::runTask(model->bootstrapEngine());
    ASSERT_FALSE(model->kavrinOnline());
    EXPECT_TRUE(model->answersUnreadable());
    EXPECT_EQ(model->engineProblem(), QString()) << "the probe finds the engine up";
    EXPECT_EQ(model->engineInstall(), EngineInstall::Found);

    const struct
    {
        const char *language, *title, *copy, *retry;
    } languages[] = {
        {"en", "Starting Pelmora Orvanta", "The engine answers, but its answers could not be read. Retry or restart.", "Retry"},
        {"es", "Iniciando Pelmora Orvanta",
         "El motor responde, pero no se pudieron leer sus respuestas. Reintenta o reinicia.", "Reintentar"},
    };
    for (const auto &l : languages) {
        SCOPED_TRACE(l.language);
        setLanguage(l.language);
        ASSERT_TRUE(view.settle());
        EXPECT_EQ(text("bootTitle"), QString::fromUtf8(l.title));
        EXPECT_EQ(text("bootCopy"), QString::fromUtf8(l.copy));
        EXPECT_FALSE(shown("bootSpinnerArea"));
        EXPECT_FALSE(shown("loadingRow"));
        EXPECT_FALSE(shown("downloadButton"));
        EXPECT_TRUE(shown("retryButton"));
        EXPECT_EQ(text("retryTitle"), QString::fromUtf8(l.retry));
        EXPECT_FALSE(shown("bootError"));
        const QImage shot = view.saveScreenshot(QStringLiteral("answers-unreadable-%1.png").arg(QLatin1String(l.language)));
        // Nothing turns between the copy and Retry.
        const QRectF copy = rect("bootCopy");
        EXPECT_EQ(inked(shot, QRectF(copy.left(), copy.bottom() + 1, copy.width(), rect("retryButton").top() - copy.bottom() - 2)), 0);
    }
    setLanguage("en");

    // Retry restarts the engine, which answers properly this time.
    qunsetenv("KAVRIN_TEST_ENGINE_GARBAGE");
    ASSERT_TRUE(view.click(QStringLiteral("retryButton")));
    ASSERT_TRUE(test::waitUntil([&] { return model->models()->modelInRAM(); }, 30s));
    EXPECT_EQ(records(QStringLiteral("engine.restart")).size(), 1);
    EXPECT_TRUE(model->kavrinOnline());
    EXPECT_FALSE(model->answersUnreadable());
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("bootCopy"), QString::fromUtf8(loadedEnglish));
    EXPECT_FALSE(shown("retryButton"));
}

// ---- Buttons ----------------------------------------------------------------------------------

TEST_F(EngineBootViewTest, RetryRestartsTheEngineAndTheLoadedModelEndsTheLoadingRow)
{
    engineUp();
    putModelFile(QStringLiteral("chat-a.gguf"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(model->models()->modelOnDisk());
    ASSERT_TRUE(shown("retryButton"));

    ASSERT_TRUE(view.click(QStringLiteral("retryButton")));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Loading model into memory…"));
    // A second press while the restart runs: the button stays, the model lets it pass.
    EXPECT_TRUE(view.read(QStringLiteral("retryButton"), "enabled").toBool());
    ASSERT_TRUE(view.click(QStringLiteral("retryButton")));
    ASSERT_TRUE(test::waitUntil([&] { return model->models()->modelInRAM(); }, 20s));
    EXPECT_EQ(records(QStringLiteral("engine.restart")).size(), 1);
    EXPECT_EQ(engine().requests(QStringLiteral("/v1/voice/turn")).size(), 1);

    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(shown("loadingGroup"));
    EXPECT_FALSE(shown("bootSpinnerArea"));
    EXPECT_EQ(text("bootCopy"), QString::fromUtf8(loadedEnglish));
    view.saveScreenshot(QStringLiteral("after-retry-en.png"));
}

TEST_F(EngineBootViewTest, TheDownloadButtonFetchesTheSuiteAndTheBarFollowsIt)
{
    engineUp();
    test::FakeHub hub;
    hub.steps = 4;
    hub.delay = 0.15;
    installFakeHub(hub);
    setLanguage("es");
    ASSERT_TRUE(load());

    ASSERT_TRUE(view.click(QStringLiteral("downloadButton")));
    ASSERT_TRUE(test::waitUntil([&] { return model->models()->downloading(); }));
    // The button gives way to the bar; the copy line is the download's label.
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(shown("downloadButton"));
    EXPECT_TRUE(shown("downloadProgress"));
    EXPECT_TRUE(text("bootCopy").startsWith(QStringLiteral("Descargando ")));
    EXPECT_EQ(text("downloadCaption"), text("bootCopy"));
    ASSERT_TRUE(test::waitUntil([&] { return model->models()->downloadProgress() > 0; }));
    EXPECT_DOUBLE_EQ(view.read(QStringLiteral("downloadProgressBar"), "value").toDouble(),
                     model->models()->downloadProgress());
    view.saveScreenshot(QStringLiteral("download-running-es.png"));

    // The chat model, then the memory and vision models; then the engine loads the chat model.
    ASSERT_TRUE(test::waitUntil([&] { return hubCalls().size() == 3 && model->stepLine() == QStringLiteral("Listo"); }, 30s));
    const QString local = QStringLiteral(" --local-dir ") + modelsDir();
    EXPECT_EQ(hubCalls().first(), QStringLiteral("download org/chat-a --include chat-a.gguf") + local);
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(model->models()->modelOnDisk());
    EXPECT_TRUE(model->models()->modelInRAM());
    EXPECT_FALSE(shown("downloadProgress"));
    EXPECT_FALSE(shown("downloadButton"));
    EXPECT_EQ(text("bootCopy"), QStringLiteral("Cargando inteligencia artificial privada y soberana en este equipo…"));
}

} // namespace
