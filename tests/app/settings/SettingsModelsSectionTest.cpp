// The settings' Models tab as a user sees it: this computer and the model in use, the catalog
// opened and closed, its groups, rows, badges and notes in both languages, and the rows'
// actions reaching the selection, the engine's configuration and the hub tool.
#include "AppModel.h"
#include "ModelRowState.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include "ModelAndToolViewsTesting.h"
#include "RunTask.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::ViewHarness;
using namespace std::chrono_literals;

namespace {

// Most tests use this window size. The test with every memory and vision model uses a taller
// 720x1300 view so its seven rows fit.
const QSize windowSize(720, 900);

// Each test starts in English with the four-model catalog below already written. It then builds an
// AppModel, loads the Models section into a ViewHarness and drives it through clicks, the model's
// API and language switches.
class SettingsModelsSectionTest : public test::ModelAndToolViewsTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs before anything here, so its helpers and folders exist before the
        // catalog is written into them.
        ModelAndToolViewsTest::SetUp();
        // English is forced on every set-up, so each expected text starts in English. A test that
        // wants Spanish switches the language itself.
        OrvantaL10n::shared().setManual(QStringLiteral("en"));
        // The catalog is written again for each test. A test needing other entries overwrites this
        // file before it builds its model, as the every-ready test does.
        writeFile(catalogPath(), catalog());
    }

    // Three chat models (the best one proven, with both notes; one whose Spanish name and note
    // are empty; one with neither notes nor a hub mapping) and a memory model; no vision model.
    static QByteArray catalog()
    {
        // chat-a is the only entry with recommended_default true, so it is the model the card
        // falls back to. nomap has no hf_repo or hf_file, which means no hub mapping. chat-b's
        // hf_file "Chat-B-Q4.gguf" differs from its file "chat-b.gguf", so the Use test can tell
        // which name the engine configuration receives.
        return R"({
  "version": "test",
  "tiers": [{"id": "balanced", "chips": [], "label": "Balanced", "min_ram_gb": 0, "max_ram_gb": 1000}],
  "models": [
    {"id": "chat-a", "role": "reasoning", "name": "Chat A", "name_es": "Charla A", "file": "chat-a.gguf",
     "hf_repo": "org/chat-a", "hf_file": "chat-a.gguf", "size_bytes": 3000, "approx_ram_gb": 2, "min_ram_gb": 4,
     "tiers": ["balanced"], "quality": 9, "speed": 5, "languages": ["multilingual"], "recommended_default": true,
     "notes": "Best all-round", "notes_es": "El mejor en todo"},
    {"id": "chat-b", "role": "reasoning", "name": "Chat B", "name_es": "", "file": "chat-b.gguf",
     "hf_repo": "org/chat-b", "hf_file": "Chat-B-Q4.gguf", "approx_ram_gb": 3, "min_ram_gb": 4,
     "tiers": ["balanced"], "quality": 5, "speed": 5, "languages": ["multilingual"], "recommended_default": false,
     "notes": "Fast", "notes_es": ""},
    {"id": "nomap", "role": "reasoning", "name": "No Map", "file": "nomap.gguf", "approx_ram_gb": 1,
     "min_ram_gb": 1, "tiers": ["balanced"], "quality": 1, "speed": 1, "languages": ["multilingual"]},
    {"id": "embed", "role": "embedding", "name": "Memory", "name_es": "Memoria", "file": "embed.gguf",
     "hf_repo": "org/embed", "hf_file": "embed.gguf", "size_bytes": 2000, "approx_ram_gb": 0.5, "min_ram_gb": 1,
     "tiers": [], "quality": 5, "speed": 5, "languages": ["multilingual"], "notes": "Remembers your documents"}
  ]
})";
    }

    // Paints the window with the theme's background before loading, so the pill colour check can
    // blend its expected colours over a known base; the section gets the AppModel through its
    // "model" property.
    QObject *load(ViewHarness &view, AppModel &model)
    {
        view.setBackground(OrvantaTheme::bg());
        return view.loadType(QStringLiteral("SettingsModelsSection"), {{QStringLiteral("model"), QVariant::fromValue(&model)}});
    }

    // Opens the catalog with its button and waits until it has slid fully open.
    static void expand(ViewHarness &view)
    {
        // An ASSERT inside this void helper only returns from expand, not from the calling test.
        ASSERT_TRUE(view.click(QStringLiteral("catalogHeaderButton")));
        // The chevron turning from 0 to 90 degrees is the visible sign that the catalog opened.
        // settle then lets the remaining layout finish before rows are read or clicked.
        ASSERT_TRUE(test::waitUntil([&] { return view.read(QStringLiteral("catalogChevron"), "rotation").toDouble() == 90; }));
        ASSERT_TRUE(view.settle());
    }

    // Several list comparisons below depend on the order these rows come back in, e.g. chat-a,
    // chat-b, nomap, then embed.
    static QList<QQuickItem *> rows(ViewHarness &view) { return shown(view, QStringLiteral("modelRow")); }

    static QStringList rowIds(ViewHarness &view) { return texts(rows(view), "modelId"); }

    // Matches on the row's modelId property, not its shown name, so the lookup works in both
    // languages.
    static QQuickItem *row(ViewHarness &view, const QString &id)
    {
        return shownWith(view, QStringLiteral("modelRow"), "modelId", id);
    }

    // The one element the row shows at its end, by name.
    static QString shownElement(QQuickItem *row)
    {
        QStringList visible;
        // A row's end shows one of five states: ready, in use, use, downloading or download.
        // Checking all five catches a row that shows two at once or none at all.
        for (const char *name : {"readyPill", "inUsePill", "useButton", "progressColumn", "downloadButton"}) {
            if (inside(row, QString::fromLatin1(name))->isVisible())
                visible.append(QString::fromLatin1(name));
        }
        // If the count is not one, the EXPECT prints what was visible. The joined names are still
        // returned, e.g. "useButton,downloadButton" or "", so the caller's comparison also fails
        // readably.
        EXPECT_EQ(visible.size(), 1) << visible.join(QLatin1Char(',')).toStdString();
        return visible.join(QLatin1Char(','));
    }

    // Builds one "id=element" string per row, e.g. "chat-a=downloadButton". A whole catalog's
    // state then compares in one EXPECT whose diff names the row that differs.
    static QStringList shownElements(ViewHarness &view)
    {
        QStringList out;
        for (QQuickItem *item : rows(view))
            out.append(item->property("modelId").toString() + QLatin1Char('=') + shownElement(item));
        return out;
    }

    // Reads the text property of a named child inside a row; used for the badge and the download
    // label.
    static QString textIn(QQuickItem *row, const char *name) { return inside(row, QString::fromLatin1(name))->property("text").toString(); }
};

// The card says the work runs on the GPU only on a machine that has one.
TEST_F(SettingsModelsSectionTest, TheStatusCardNamesTheGpuOnlyWhereThereIsOne)
{
    // The GPU is put in place before the model is built, so the model already sees it when the
    // card first reads its text.
    putGpu();
    const auto model = makeReadyModel();
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    EXPECT_EQ(view.read(QStringLiteral("localEngineText"), "text").toString(),
              QStringLiteral("All inference executes directly on this computer's memory and GPU. No prompts travel across "
                             "the internet."));
    // The language changes after loading and the text is read again without reloading the view, so
    // the card must follow the switch live.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    EXPECT_EQ(view.read(QStringLiteral("localEngineText"), "text").toString(),
              QStringLiteral("Toda la inferencia se ejecuta directamente en la memoria y la GPU de este equipo. Ningún texto o "
                             "prompt viaja por internet."));
    view.saveScreenshot(QStringLiteral("models-status-gpu-es.png"));
}

TEST_F(SettingsModelsSectionTest, TheStatusCardNamesThisComputerAndTheChatModelInUse)
{
    const auto model = makeReadyModel();
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    view.saveScreenshot(QStringLiteral("models-collapsed.png"));

    EXPECT_EQ(view.read(QStringLiteral("modelsHeaderTitle"), "text").toString(), QStringLiteral("This computer"));
    EXPECT_EQ(view.read(QStringLiteral("modelsHeaderSubtitle"), "text").toString(), machineLine());
    EXPECT_EQ(view.read(QStringLiteral("localEngineTitle"), "text").toString(), QStringLiteral("100% Local Reasoning Engine"));
    // Without a GPU on the test machine the card names the processor.
    EXPECT_EQ(view.read(QStringLiteral("localEngineText"), "text").toString(),
              QStringLiteral("All inference executes directly on this computer's processor and memory. No prompts travel "
                             "across the internet."));
    EXPECT_TRUE(view.isShown(QStringLiteral("activeModelBlock")));
    EXPECT_EQ(view.read(QStringLiteral("activeModelName"), "text").toString(), QStringLiteral("Chat A"));
    EXPECT_EQ(view.read(QStringLiteral("activeModelFile"), "text").toString(), QStringLiteral("chat-a.gguf"));

    // The catalog starts closed: the chevron points right and no model is listed.
    EXPECT_EQ(view.read(QStringLiteral("catalogTitle"), "text").toString(), QStringLiteral("Local Model Catalog (Advanced)"));
    // A rotation of 0 means closed; expand waits for 90 as the sign of open.
    EXPECT_EQ(view.read(QStringLiteral("catalogChevron"), "rotation").toDouble(), 0);
    EXPECT_FALSE(view.read(QStringLiteral("settingsModelsSection"), "isCatalogExpanded").toBool());
    EXPECT_FALSE(view.isShown(QStringLiteral("catalogDivider")));
    // exists rather than isShown: a closed catalog creates no rows at all, not hidden ones.
    EXPECT_FALSE(view.exists(QStringLiteral("modelRow")));

    // An unknown selection: the best recommendation is named, and no row is in use.
    QSignalSpy active(model.get(), &AppModel::activeChatModelChanged);
    // chat-c is not in this catalog, so the selection names no known model.
    model->selectModel(catalogModel(QStringLiteral("chat-c")));   // a "chat" model, not recommended
    ASSERT_TRUE(view.settle());
    // Chat A stays on the card because it is the catalog's recommended default.
    EXPECT_EQ(view.read(QStringLiteral("activeModelName"), "text").toString(), QStringLiteral("Chat A"));
    EXPECT_EQ(active.size(), 0);   // still the same model
    // Moving to a known model gives exactly one change signal.
    model->selectModel(catalogModel(QStringLiteral("chat-b")));
    EXPECT_EQ(active.size(), 1);
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(view.read(QStringLiteral("activeModelName"), "text").toString(), QStringLiteral("Chat B"));
    // Going back to an unknown id moves the card from Chat B back to the recommendation, which
    // counts as a second change.
    model->selectModel(catalogModel(QStringLiteral("chat-c")));
    EXPECT_EQ(active.size(), 2);
    // Even with chat-a's file on disk, the unknown selection leaves its row showing Use, not In
    // use. The fallback names chat-a on the card but does not mark its row.
    putModelFile(QStringLiteral("chat-a.gguf"));
    expand(view);
    EXPECT_EQ(shownElement(row(view, QStringLiteral("chat-a"))), QStringLiteral("useButton"));
}

TEST_F(SettingsModelsSectionTest, TheCatalogListsItsRoleGroupsWithRowsBadgesAndNotes)
{
    // chat-b and embed are on disk and chat-a is not; that gives the mix of row states checked
    // further down.
    putModelFile(QStringLiteral("chat-b.gguf"));
    putModelFile(QStringLiteral("embed.gguf"));
    const auto model = makeReadyModel();
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    expand(view);
    view.saveScreenshot(QStringLiteral("models-expanded.png"));

    EXPECT_TRUE(view.read(QStringLiteral("settingsModelsSection"), "isCatalogExpanded").toBool());
    EXPECT_TRUE(view.isShown(QStringLiteral("catalogDivider")));
    // No vision model is recommended: its group is left out, title and all.
    EXPECT_EQ(texts(shown(view, QStringLiteral("modelGroupTitle"))), (QStringList{QStringLiteral("Text"), QStringLiteral("Memory")}));
    EXPECT_EQ(rowIds(view), (QStringList{QStringLiteral("chat-a"), QStringLiteral("chat-b"), QStringLiteral("nomap"),
                                         QStringLiteral("embed")}));
    EXPECT_EQ(texts(shown(view, QStringLiteral("modelRowName"))),
              (QStringList{QStringLiteral("Chat A"), QStringLiteral("Chat B"), QStringLiteral("No Map"), QStringLiteral("Memory")}));
    // nomap has no notes, so its notes item shows empty text. Every row still has a notes item,
    // which keeps the list aligned with the rows.
    EXPECT_EQ(texts(shown(view, QStringLiteral("modelRowNotes"))),
              (QStringList{QStringLiteral("Best all-round"), QStringLiteral("Fast"), QString(),
                           QStringLiteral("Remembers your documents")}));
    // Only the proven model wears the badge (false and absent alike show none).
    const QList<QQuickItem *> badges = shown(view, QStringLiteral("provenBadge"));
    ASSERT_EQ(badges.size(), 1);
    // isAncestorOf proves the one badge sits inside chat-a's row and not in some other row or
    // group.
    EXPECT_TRUE(row(view, QStringLiteral("chat-a"))->isAncestorOf(badges.first()));
    EXPECT_EQ(textIn(row(view, QStringLiteral("chat-a")), "provenBadgeText"), QStringLiteral("PROVEN"));

    // Selected but missing, on disk, no hub mapping, memory model on disk.
    EXPECT_EQ(shownElements(view), (QStringList{QStringLiteral("chat-a=downloadButton"), QStringLiteral("chat-b=useButton"),
                                                QStringLiteral("nomap=downloadButton"), QStringLiteral("embed=readyPill")}));
    // No download runs yet, so chat-a's Download is enabled. Compare the held rows in the download
    // test.
    EXPECT_TRUE(inside(row(view, QStringLiteral("chat-a")), QStringLiteral("downloadButton"))->isEnabled());

    // The header closes it again.
    ASSERT_TRUE(view.click(QStringLiteral("catalogHeaderButton")));
    EXPECT_FALSE(view.read(QStringLiteral("settingsModelsSection"), "isCatalogExpanded").toBool());
    ASSERT_TRUE(test::waitUntil([&] {
        return !view.exists(QStringLiteral("modelRow")) && view.read(QStringLiteral("catalogChevron"), "rotation").toDouble() == 0;
    }));
    EXPECT_FALSE(view.isShown(QStringLiteral("catalogDivider")));
}

TEST_F(SettingsModelsSectionTest, InSpanishEmptyTranslationsShowTheEnglishNameAndNote)
{
    // Spanish is set before the model and view are built, so everything loads in Spanish from the
    // start.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    putModelFile(QStringLiteral("chat-a.gguf"));
    putModelFile(QStringLiteral("embed.gguf"));
    const auto model = makeReadyModel();
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    expand(view);
    view.saveScreenshot(QStringLiteral("models-spanish.png"));

    EXPECT_EQ(view.read(QStringLiteral("modelsHeaderTitle"), "text").toString(), QStringLiteral("Este equipo"));
    EXPECT_EQ(view.read(QStringLiteral("localEngineTitle"), "text").toString(), QStringLiteral("Motor de Razonamiento 100% Local"));
    EXPECT_EQ(view.read(QStringLiteral("localEngineText"), "text").toString(),
              QStringLiteral("Toda la inferencia se ejecuta directamente en el procesador y la memoria de este equipo. "
                             "Ningún texto o prompt viaja por internet."));
    EXPECT_EQ(view.read(QStringLiteral("activeModelName"), "text").toString(), QStringLiteral("Charla A"));
    EXPECT_EQ(view.read(QStringLiteral("catalogTitle"), "text").toString(), QStringLiteral("Catálogo de Modelos Locales (Avanzado)"));
    EXPECT_EQ(texts(shown(view, QStringLiteral("modelGroupTitle"))), (QStringList{QStringLiteral("Texto"), QStringLiteral("Memoria")}));
    // chat-b's name_es is empty and nomap has no name_es at all; both fall back to the English
    // name.
    EXPECT_EQ(texts(shown(view, QStringLiteral("modelRowName"))),
              (QStringList{QStringLiteral("Charla A"), QStringLiteral("Chat B"), QStringLiteral("No Map"), QStringLiteral("Memoria")}));
    // chat-b's notes_es is empty and embed has no notes_es. Both show the English note, and nomap
    // with no notes stays empty.
    EXPECT_EQ(texts(shown(view, QStringLiteral("modelRowNotes"))),
              (QStringList{QStringLiteral("El mejor en todo"), QStringLiteral("Fast"), QString(),
                           QStringLiteral("Remembers your documents")}));
    EXPECT_EQ(textIn(row(view, QStringLiteral("chat-a")), "provenBadgeText"), QStringLiteral("PROBADOS"));
    QQuickItem *chatA = row(view, QStringLiteral("chat-a"));
    // chat-a is on disk and is the default selection, so its row shows In use.
    EXPECT_EQ(shownElement(chatA), QStringLiteral("inUsePill"));
    EXPECT_EQ(inside(chatA, QStringLiteral("inUsePill"))->property("label").toString(), QStringLiteral("En uso"));
    // embed is a memory model on disk, so it shows the ready pill, labelled "Activo" in Spanish.
    EXPECT_EQ(inside(row(view, QStringLiteral("embed")), QStringLiteral("readyPill"))->property("label").toString(),
              QStringLiteral("Activo"));
    EXPECT_EQ(inside(row(view, QStringLiteral("chat-b")), QStringLiteral("downloadButton"))->property("text").toString(),
              QStringLiteral("Descargar"));

    // Back to English with the catalog open: every text follows, the catalog stays open.
    OrvantaL10n::shared().setManual(QStringLiteral("en"));
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(view.read(QStringLiteral("settingsModelsSection"), "isCatalogExpanded").toBool());
    EXPECT_EQ(view.read(QStringLiteral("activeModelName"), "text").toString(), QStringLiteral("Chat A"));
    EXPECT_EQ(texts(shown(view, QStringLiteral("modelGroupTitle"))), (QStringList{QStringLiteral("Text"), QStringLiteral("Memory")}));
    EXPECT_EQ(texts(shown(view, QStringLiteral("modelRowName"))),
              (QStringList{QStringLiteral("Chat A"), QStringLiteral("Chat B"), QStringLiteral("No Map"), QStringLiteral("Memory")}));
    EXPECT_EQ(texts(shown(view, QStringLiteral("modelRowNotes"))).first(), QStringLiteral("Best all-round"));
    EXPECT_EQ(inside(row(view, QStringLiteral("chat-a")), QStringLiteral("inUsePill"))->property("label").toString(),
              QStringLiteral("In use"));
}

TEST_F(SettingsModelsSectionTest, UseMovesTheInUsePillAndPointsTheEngineAtTheModel)
{
    // The engine is running and its configuration file exists as empty JSON before the click.
    // configuredModel() later reads what the click wrote into it.
    engineUp();
    writeFile(engineConfigPath(), "{}");
    putModelFile(QStringLiteral("chat-a.gguf"));
    putModelFile(QStringLiteral("chat-b.gguf"));
    const auto model = makeReadyModel();
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    expand(view);
    EXPECT_EQ(shownElement(row(view, QStringLiteral("chat-a"))), QStringLiteral("inUsePill"));
    EXPECT_EQ(shownElement(row(view, QStringLiteral("chat-b"))), QStringLiteral("useButton"));

    // The click's effects on the selection, the stored default and the engine configuration are
    // checked before settle, so the click makes them happen at once. The configuration gets the
    // hf_file name "Chat-B-Q4.gguf", while the card below shows the file "chat-b.gguf".
    clickItem(view, inside(row(view, QStringLiteral("chat-b")), QStringLiteral("useButton")));
    EXPECT_EQ(model->selectedModelId(), QStringLiteral("chat-b"));
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("orvanta.selectedModelId")), QStringLiteral("chat-b"));
    EXPECT_EQ(configuredModel(), QStringLiteral("Chat-B-Q4.gguf"));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(shownElement(row(view, QStringLiteral("chat-a"))), QStringLiteral("useButton"));
    QQuickItem *chatB = row(view, QStringLiteral("chat-b"));
    EXPECT_EQ(shownElement(chatB), QStringLiteral("inUsePill"));
    EXPECT_EQ(view.read(QStringLiteral("activeModelName"), "text").toString(), QStringLiteral("Chat B"));
    EXPECT_EQ(view.read(QStringLiteral("activeModelFile"), "text").toString(), QStringLiteral("chat-b.gguf"));
    view.saveScreenshot(QStringLiteral("models-use.png"));

    // The pill is the theme's green over the row.
    QQuickItem *pill = inside(chatB, QStringLiteral("inUsePill"));
    // Maps the pill's own rectangle into scene coordinates, so pixels can be sampled just inside
    // and just outside its left edge.
    const QRectF area = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height()));
    // Rebuilds the colours as they are layered: the card is surface at 0.85 over the background,
    // and the row is surface2 at 0.9 over that card.
    const QColor card = over(OrvantaTheme::surface(), 0.85, OrvantaTheme::bg());
    const QColor rowColor = over(OrvantaTheme::surface2(), 0.9, card);
    // Sampled 4 px inside the pill on its vertical centre: the ok colour at 0.22 over the row
    // colour.
    EXPECT_TRUE(ViewHarness::sameColor(view.pixel(QPointF(area.left() + 4, area.center().y())),
                                       over(OrvantaTheme::ok(), 0.22, rowColor)));
    // Sampled 4 px to the left, outside the pill: the bare row colour, so the pill paints nothing
    // beyond its edge.
    EXPECT_TRUE(ViewHarness::sameColor(view.pixel(QPointF(area.left() - 4, area.center().y())), rowColor));

    // The model on disk is loaded in the background.
    ASSERT_TRUE(test::waitUntil([&] { return model->models()->modelInRAM(); }));
    // The switch to chat-b restarts the engine exactly once.
    EXPECT_EQ(records(QStringLiteral("engine.restart")).size(), 1);
}

// While a download runs only its row shows progress; every other row, on disk and in use
// included, shows the disabled Download button, so no other chat model can be chosen under it.
TEST_F(SettingsModelsSectionTest, ADownloadShowsItsProgressOnItsRowAndHoldsEveryOtherRow)
{
    // chat-b and embed are on disk and chat-a is not. The hub is held, so the download stays
    // running while the rows are inspected, until releaseHub() further down.
    engineUp();
    putModelFile(QStringLiteral("chat-b.gguf"));
    putModelFile(QStringLiteral("embed.gguf"));
    test::FakeHub hub;
    hub.steps = 4;
    hub.held = true;
    installFakeHub(hub);
    const auto model = makeReadyModel();
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    expand(view);
    // chat-a is selected but missing, so it offers Download.
    ASSERT_EQ(shownElement(row(view, QStringLiteral("chat-a"))), QStringLiteral("downloadButton"));
    ASSERT_EQ(shownElement(row(view, QStringLiteral("chat-b"))), QStringLiteral("useButton"));

    clickItem(view, inside(row(view, QStringLiteral("chat-a")), QStringLiteral("downloadButton")));
    ASSERT_TRUE(test::waitUntil([&] { return model->models()->downloading(); }));
    ASSERT_TRUE(view.settle());
    // Every other row swaps to Download during the download, even chat-b, which showed Use, and
    // embed, which is on disk.
    EXPECT_EQ(shownElements(view), (QStringList{QStringLiteral("chat-a=progressColumn"), QStringLiteral("chat-b=downloadButton"),
                                                QStringLiteral("nomap=downloadButton"), QStringLiteral("embed=downloadButton")}));
    for (const char *id : {"chat-b", "nomap", "embed"})
        EXPECT_FALSE(inside(row(view, QString::fromLatin1(id)), QStringLiteral("downloadButton"))->isEnabled()) << id;

    // The bar and its line follow the file as it grows.
    QQuickItem *chatA = row(view, QStringLiteral("chat-a"));
    QQuickItem *bar = inside(chatA, QStringLiteral("downloadProgress"));
    // A value strictly between 0 and 1 shows real partial progress, not just the start or the end.
    ASSERT_TRUE(test::waitUntil([&] {
        const double value = bar->property("value").toDouble();
        return value > 0 && value < 1;
    }));
    EXPECT_TRUE(textIn(chatA, "downloadLabel").startsWith(QStringLiteral("Descargando "))) << textIn(chatA, "downloadLabel").toStdString();
    // The bar keeps a fixed width of 80.
    EXPECT_EQ(bar->width(), 80);
    view.saveScreenshot(QStringLiteral("models-downloading-en.png"));
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(inside(row(view, QStringLiteral("chat-b")), QStringLiteral("downloadButton"))->property("text").toString(),
              QStringLiteral("Descargar"));
    view.saveScreenshot(QStringLiteral("models-downloading-es.png"));

    // A press where chat B's Use would be, or on a held row, changes nothing: the download and
    // its progress stay on chat A's row.
    view.clickAt(inside(row(view, QStringLiteral("chat-b")), QStringLiteral("downloadButton"))->mapToScene(QPointF(5, 5)));
    view.clickAt(inside(row(view, QStringLiteral("nomap")), QStringLiteral("downloadButton"))->mapToScene(QPointF(5, 5)));
    ASSERT_TRUE(view.settle());
    // The selection is still chat-a, so neither press chose another model.
    EXPECT_EQ(model->selectedModelId(), QStringLiteral("chat-a"));
    EXPECT_EQ(shownElement(row(view, QStringLiteral("chat-a"))), QStringLiteral("progressColumn"));
    EXPECT_EQ(shownElement(row(view, QStringLiteral("chat-b"))), QStringLiteral("downloadButton"));

    releaseHub();
    // The 20 s limit covers the held hub finishing its four steps after release.
    ASSERT_TRUE(test::waitUntil([&] { return !model->models()->downloading(); }, 20s));
    ASSERT_TRUE(view.settle());
    // After the download, chat-a is both on disk and selected, so it shows In use. chat-b gets its
    // Use back and embed its ready pill.
    EXPECT_EQ(shownElements(view), (QStringList{QStringLiteral("chat-a=inUsePill"), QStringLiteral("chat-b=useButton"),
                                                QStringLiteral("nomap=downloadButton"), QStringLiteral("embed=readyPill")}));
    EXPECT_TRUE(inside(row(view, QStringLiteral("nomap")), QStringLiteral("downloadButton"))->isEnabled());
    // One hub call: the presses on held rows started no download of their own.
    EXPECT_EQ(hubCalls().size(), 1);
    EXPECT_TRUE(QFile::exists(QDir(modelsDir()).filePath(QStringLiteral("chat-a.gguf"))));
    EXPECT_EQ(model->models()->activeFile(), QStringLiteral("chat-a.gguf"));
    // The downloaded chat model is then loaded, with one restart of the engine.
    ASSERT_TRUE(test::waitUntil([&] { return model->models()->modelInRAM(); }, 20s));
    // Loading the downloaded chat model restarts the engine exactly once.
    EXPECT_EQ(records(QStringLiteral("engine.restart")).size(), 1);
}

// While a download runs, what refreshes the chat model's file meanwhile never moves the
// download's progress off its row: a boot (here with the engine missing, as the poll loop's
// boots and Retry run), a send, a language switch.
enum class Refresh { boot, send, language };

// Gives each parameter its name in the generated test names and in the screenshot file names.
std::string refreshName(Refresh refresh)
{
    switch (refresh) {
    case Refresh::boot:
        return "Boot";
    case Refresh::send:
        return "Send";
    case Refresh::language:
        return "LanguageSwitch";
    }
    // Reached only for a value outside the three cases; it gives an empty name.
    return {};
}

// One test is generated for each Refresh value listed in INSTANTIATE_TEST_SUITE_P below.
class DownloadProgressRowTest : public SettingsModelsSectionTest, public ::testing::WithParamInterface<Refresh>
{
};

TEST_P(DownloadProgressRowTest, TheProgressStaysOnTheDownloadingRowWhateverRefreshesMeanwhile)
{
    // Only chat-a's file is put on disk, so once embed's download ends chat-a is the chat model in
    // use and chat-b still lacks its file.
    putModelFile(QStringLiteral("chat-a.gguf"));
    test::FakeHub hub;
    hub.steps = 4;
    hub.held = true;
    installFakeHub(hub);
    AppModel::Options options = readinessOptions();
    // A 300 ms health timeout keeps the boot case's wait on the missing engine short.
    options.supervisor.healthTimeout = 300ms;
    AppModel model(options);
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, model));
    expand(view);
    // This time the memory model downloads, so the progress belongs to embed's row, not a chat
    // row.
    clickItem(view, inside(row(view, QStringLiteral("embed")), QStringLiteral("downloadButton")));
    ASSERT_TRUE(test::waitUntil([&] { return model.models()->downloading(); }));
    ASSERT_TRUE(view.settle());
    // During the download every chat row shows Download, including chat-a, which is on disk and
    // selected.
    const QStringList downloading{QStringLiteral("chat-a=downloadButton"), QStringLiteral("chat-b=downloadButton"),
                                  QStringLiteral("nomap=downloadButton"), QStringLiteral("embed=progressColumn")};
    ASSERT_EQ(shownElements(view), downloading);

    switch (GetParam()) {
    case Refresh::boot:
        // The engine is missing here, and the assert confirms the boot ran down that path.
        test::runTask(model.bootstrapEngine());
        ASSERT_EQ(model.engineInstall(), EngineInstall::Missing);
        break;
    case Refresh::send:
        model.setDraft(QStringLiteral("Hola"));
        test::runTask(model.sendDraftTask());
        break;
    case Refresh::language:
        // Switches the language through the model rather than through OrvantaL10n directly, as the
        // other tests do.
        model.applyLanguage(QStringLiteral("es"), false);
        break;
    }
    // The download must still be running, so the comparison below tests the row's display and not
    // a download that already finished.
    ASSERT_TRUE(model.models()->downloading());
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(shownElements(view), downloading);
    // While embed downloads, the model's active file is embed's, and no refresh moves it.
    EXPECT_EQ(model.models()->activeFile(), QStringLiteral("embed.gguf"));
    view.saveScreenshot(QStringLiteral("models-progress-after-%1.png").arg(QString::fromStdString(refreshName(GetParam()))));

    releaseHub();
    ASSERT_TRUE(test::waitUntil([&] { return !model.models()->downloading(); }, 20s));
    ASSERT_TRUE(view.settle());
    // chat-b still shows Download afterwards because its file was never put on disk in this test.
    EXPECT_EQ(shownElements(view), (QStringList{QStringLiteral("chat-a=inUsePill"), QStringLiteral("chat-b=downloadButton"),
                                                QStringLiteral("nomap=downloadButton"), QStringLiteral("embed=readyPill")}));
}

// The names come out as Boot, Send and LanguageSwitch, each under the Paths prefix.
INSTANTIATE_TEST_SUITE_P(Paths, DownloadProgressRowTest, ::testing::Values(Refresh::boot, Refresh::send, Refresh::language),
                         [](const ::testing::TestParamInfo<Refresh> &info) { return refreshName(info.param); });

// Every memory and vision model on disk is ready: they show the "Active" pill, never Use.
TEST_F(SettingsModelsSectionTest, EveryMemoryAndVisionModelOnDiskIsActive)
{
    QByteArray withMore = catalog();
    // Splices three entries in before the catalog's closing bracket. The text being replaced must
    // match the end of catalog() exactly, whitespace included, or nothing is added and the size
    // asserts below fail.
    withMore.replace(R"(
  ]
})", R"(,
    {"id": "embed-2", "role": "embedding", "name": "Memory Two", "file": "embed-2.gguf",
     "hf_repo": "org/embed-2", "hf_file": "embed-2.gguf", "size_bytes": 2000, "approx_ram_gb": 0.5, "min_ram_gb": 1,
     "tiers": [], "quality": 3, "speed": 5, "languages": ["multilingual"]},
    {"id": "see-a", "role": "vision", "name": "Sight A", "file": "see-a.gguf", "hf_repo": "org/see-a",
     "hf_file": "see-a.gguf", "approx_ram_gb": 1, "min_ram_gb": 1, "tiers": ["balanced"], "quality": 8, "speed": 5,
     "languages": ["multilingual"]},
    {"id": "see-b", "role": "vision", "name": "Sight B", "file": "see-b.gguf", "hf_repo": "org/see-b",
     "hf_file": "see-b.gguf", "approx_ram_gb": 1, "min_ram_gb": 1, "tiers": ["balanced"], "quality": 4, "speed": 5,
     "languages": ["multilingual"]}
  ]
})");
    writeFile(catalogPath(), withMore);
    for (const char *file : {"embed.gguf", "embed-2.gguf", "see-a.gguf", "see-b.gguf"})
        putModelFile(QString::fromLatin1(file));
    const auto model = makeReadyModel();
    // A taller view gives room for seven rows.
    ViewHarness view(QSize(720, 1300));
    ASSERT_TRUE(load(view, *model));
    expand(view);
    for (const char *role : {"embedding", "vision"}) {
        // Asserting two models per role first confirms the splice added both the second memory
        // model and the two vision models.
        const QList<ModelCatalog::CatalogModel> models = model->catalogModels(QString::fromLatin1(role));
        ASSERT_EQ(models.size(), 2) << role;
        for (const ModelCatalog::CatalogModel &each : models) {
            EXPECT_EQ(shownElement(row(view, each.id)), QStringLiteral("readyPill")) << each.id.toStdString();
            EXPECT_EQ(inside(row(view, each.id), QStringLiteral("readyPill"))->property("label").toString(), QStringLiteral("Active"));
        }
    }
    view.saveScreenshot(QStringLiteral("models-every-ready-en.png"));
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    ASSERT_TRUE(view.settle());
    // Uses whichever vision model the catalog lists last, so the Spanish label is read from a row
    // near the bottom of the list.
    const QString last = model->catalogModels(QStringLiteral("vision")).last().id;
    EXPECT_EQ(inside(row(view, last), QStringLiteral("readyPill"))->property("label").toString(), QStringLiteral("Activo"));
    view.saveScreenshot(QStringLiteral("models-every-ready-es.png"));
}

TEST_F(SettingsModelsSectionTest, AFailedDownloadOffersTheDownloadAgain)
{
    test::FakeHub hub;
    // The failing hub writes no file and ends with status 1.
    hub.writesFile = false;
    hub.status = 1;
    installFakeHub(hub);
    const auto model = makeReadyModel();
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    expand(view);
    clickItem(view, inside(row(view, QStringLiteral("embed")), QStringLiteral("downloadButton")));
    // The test waits on the model's lastError rather than on the view, since the failure arrives
    // after the click returns.
    ASSERT_TRUE(test::waitUntil([&] { return model->models()->lastError().has_value(); }));
    ASSERT_TRUE(view.settle());
    // After the failure the row offers Download again, enabled, so the user can retry.
    EXPECT_EQ(shownElement(row(view, QStringLiteral("embed"))), QStringLiteral("downloadButton"));
    EXPECT_TRUE(inside(row(view, QStringLiteral("embed")), QStringLiteral("downloadButton"))->isEnabled());
}

TEST_F(SettingsModelsSectionTest, AFailedDownloadIsSaidOnTheTabAndInTheStatusLine)
{
    test::FakeHub failing;
    failing.writesFile = false;
    failing.status = 1;
    installFakeHub(failing);
    const auto model = makeReadyModel();
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    expand(view);
    EXPECT_FALSE(view.isShown(QStringLiteral("downloadFailure")));

    // A chat model: selected first, as always, then the download fails.
    clickItem(view, inside(row(view, QStringLiteral("chat-b")), QStringLiteral("downloadButton")));
    // The step line reports the failure as "Could not download <name>: <error>", here with Chat B
    // and the hub's status.
    ASSERT_TRUE(test::waitUntil([&] { return model->stepLine().startsWith(QLatin1String("Could not download")); }, 20s));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Could not download Chat B: Descarga falló (hf 1)"));
    // The chat model stays selected after its download fails.
    EXPECT_EQ(model->selectedModelId(), QStringLiteral("chat-b"));
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(view.isShown(QStringLiteral("downloadFailure")));
    EXPECT_EQ(view.read(QStringLiteral("downloadFailureTitle"), "text").toString(), QStringLiteral("The last download failed"));
    EXPECT_EQ(view.read(QStringLiteral("downloadFailureText"), "text").toString(), QStringLiteral("Descarga falló (hf 1)"));
    EXPECT_EQ(shownElement(row(view, QStringLiteral("chat-b"))), QStringLiteral("downloadButton"));
    // It sits between the status card and the catalog, in view.
    EXPECT_GT(view.sceneRect(QStringLiteral("downloadFailure")).top(), view.sceneRect(QStringLiteral("modelsStatusCard")).bottom());
    EXPECT_LT(view.sceneRect(QStringLiteral("downloadFailure")).bottom(), view.sceneRect(QStringLiteral("modelsCatalogCard")).top());
    view.saveScreenshot(QStringLiteral("models-download-failed-en.png"));

    // Without the hub tool at all, in Spanish: what downloads need, and how to get it.
    QFile::remove(hubFolder() + QStringLiteral("/hf"));
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    // The step line gets a known value before the failing download. After the successful download
    // at the end it reads this value again.
    model->setStepLine(QStringLiteral("Listo"));
    clickItem(view, inside(row(view, QStringLiteral("embed")), QStringLiteral("downloadButton")));
    ASSERT_TRUE(test::waitUntil([&] { return model->stepLine().startsWith(QLatin1String("No se pudo descargar")); }, 20s));
    EXPECT_EQ(model->stepLine(), QStringLiteral("No se pudo descargar Memoria: ") + ModelRuntime::missingHubToolText(true));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(view.read(QStringLiteral("downloadFailureTitle"), "text").toString(), QStringLiteral("La última descarga falló"));
    EXPECT_EQ(view.read(QStringLiteral("downloadFailureText"), "text").toString(), ModelRuntime::missingHubToolText(true));
    view.saveScreenshot(QStringLiteral("models-download-no-hf-es.png"));

    // A download that works clears it.
    installFakeHub({});
    clickItem(view, inside(row(view, QStringLiteral("embed")), QStringLiteral("downloadButton")));
    // The test waits for the file to be on disk and for the download to end, so the failure box is
    // checked only after the download has fully finished.
    ASSERT_TRUE(test::waitUntil([&] { return model->models()->isOnDisk(catalogModel(QStringLiteral("embed"))) && !model->models()->downloading(); }, 20s));
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(view.isShown(QStringLiteral("downloadFailure")));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Listo"));
}

TEST_F(SettingsModelsSectionTest, TheSettingsScreenKeepsTheCatalogOpenAcrossTabVisits)
{
    const auto model = makeReadyModel();
    ViewHarness view(windowSize);
    view.setBackground(OrvantaTheme::bg());
    // The settings screen's side of the contract, with a tab switch that rebuilds the section.
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Orvanta

Item {
    id: settings
    required property AppModel model
    property bool isCatalogExpanded: false
    property bool modelsTab: true

    Loader {
        anchors.fill: parent
        active: settings.modelsTab
        sourceComponent: SettingsModelsSection {
            model: settings.model
            isCatalogExpanded: settings.isCatalogExpanded
            onIsCatalogExpandedChanged: settings.isCatalogExpanded = isCatalogExpanded
        }
    }
}
)",
                                {{QStringLiteral("model"), QVariant::fromValue(model.get())}}));
    expand(view);
    // Opening through the section's button reached the settings item through the change handler.
    EXPECT_TRUE(view.root()->property("isCatalogExpanded").toBool());

    view.root()->setProperty("modelsTab", false);
    ASSERT_TRUE(view.settle());
    // With the tab off, the Loader has removed the section entirely.
    EXPECT_FALSE(view.exists(QStringLiteral("settingsModelsSection")));
    view.root()->setProperty("modelsTab", true);
    ASSERT_TRUE(view.settle());
    // The rebuilt section starts open because it takes the settings item's value. The chevron is
    // already at 90 and all four rows are back.
    EXPECT_TRUE(view.read(QStringLiteral("settingsModelsSection"), "isCatalogExpanded").toBool());
    EXPECT_EQ(view.read(QStringLiteral("catalogChevron"), "rotation").toDouble(), 90);
    EXPECT_EQ(rows(view).size(), 4);

    ASSERT_TRUE(view.click(QStringLiteral("catalogHeaderButton")));
    // Closing also travels up to the settings item, so the next visit would start closed.
    EXPECT_FALSE(view.root()->property("isCatalogExpanded").toBool());
}

TEST_F(SettingsModelsSectionTest, WithoutACatalogTheOpenCatalogIsAnEmptyStrip)
{
    AppModel::Options options = readinessOptions();
    // Points the catalog at a file that does not exist.
    options.catalogPath = home() + QStringLiteral("/missing.json");
    AppModel model(options);
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, model));
    // With no catalog there is no model to name, so the active model block stays hidden.
    EXPECT_FALSE(view.isShown(QStringLiteral("activeModelBlock")));
    expand(view);
    view.saveScreenshot(QStringLiteral("models-no-catalog.png"));
    // The catalog still opens, with its divider, but it has no groups and no rows.
    EXPECT_TRUE(view.isShown(QStringLiteral("catalogDivider")));
    EXPECT_TRUE(shown(view, QStringLiteral("modelGroup")).isEmpty());
    EXPECT_FALSE(view.exists(QStringLiteral("modelRow")));
    // Only the body's padding remains.
    EXPECT_EQ(view.read(QStringLiteral("catalogBody"), "implicitHeight").toDouble(), 32);
}

} // namespace
