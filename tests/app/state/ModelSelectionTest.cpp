// Model selection: recommendations, the active chat model, the engine's configuration file,
// single downloads, download-and-load and the essential suite.
#include "AppModel.h"
#include "OrvantaL10n.h"

#include "ReadinessTesting.h"

#include "platform/UserDefaults.h"

#include <QCborMap>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace std::chrono_literals;

namespace {

// Shared fixture for the model-selection tests; each test builds its own AppModel through the
// inherited readiness helpers.
class ModelSelectionTest : public test::ReadinessTest
{
protected:
    // Reduces catalog models to their ids in the same order, so a whole recommendation list can be
    // compared with one EXPECT_EQ.
    static QStringList ids(const QList<ModelCatalog::CatalogModel> &models)
    {
        QStringList out;
        for (const ModelCatalog::CatalogModel &model : models)
            out.append(model.id);
        return out;
    }
};

// With nothing stored, the first recommendation (chat-a) is both selected and active, and its
// display name follows the interface language.
TEST_F(ModelSelectionTest, RecommendationsFollowTheCatalogAndTheLanguage)
{
    const auto model = makeReadyModel();
    EXPECT_EQ(ids(model->recommendedModels()),
              (QStringList{QStringLiteral("chat-a"), QStringLiteral("chat-b"), QStringLiteral("nomap")}));
    EXPECT_EQ(model->selectedModelId(), QStringLiteral("chat-a"));
    EXPECT_EQ(model->modelName(), QStringLiteral("Chat A"));
    EXPECT_EQ(model->activeChatModel()->id, QStringLiteral("chat-a"));
    EXPECT_EQ(ids(model->catalogModels(QStringLiteral("embedding"))), QStringList{QStringLiteral("embed")});
    // A role with no catalog entries gives an empty list.
    EXPECT_TRUE(model->catalogModels(QStringLiteral("audio")).isEmpty());
    // The choice is not stored: the next launch makes it again.
    EXPECT_FALSE(UserDefaults::standard().stringValue(QStringLiteral("orvanta.selectedModelId")));

    // After a switch to Spanish, refreshing changes the display name, and modelNameChanged fires
    // exactly once for that refresh.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    QSignalSpy name(model.get(), &AppModel::modelNameChanged);
    model->refreshRecommendations();
    EXPECT_EQ(model->modelName(), QStringLiteral("Charla A"));
    EXPECT_EQ(name.size(), 1);
}

// A stored id that is not in the catalog is still reported as the selection, but the active model
// falls back to the best recommendation, chat-a.
TEST_F(ModelSelectionTest, AnUnknownSelectionMakesTheBestRecommendationActive)
{
    UserDefaults::standard().setString(QStringLiteral("orvanta.selectedModelId"), QStringLiteral("gone"));
    const auto model = makeReadyModel();
    EXPECT_EQ(model->selectedModelId(), QStringLiteral("gone"));
    EXPECT_EQ(model->activeChatModel()->id, QStringLiteral("chat-a"));
    // A "chat" model is selectable, but active only when the "reasoning" list holds it.
    model->selectModel(catalogModel(QStringLiteral("chat-c")));
    EXPECT_EQ(model->selectedModelId(), QStringLiteral("chat-c"));
    EXPECT_EQ(model->modelName(), QStringLiteral("Chat C"));
    EXPECT_EQ(model->activeChatModel()->id, QStringLiteral("chat-a"));
}

// With catalogPath pointing at a file that does not exist, every catalog-derived query comes back
// empty. There are no recommendations, no active model and an empty selection id, and the model
// name is an em dash.
TEST_F(ModelSelectionTest, WithoutACatalogNothingIsRecommended)
{
    AppModel::Options options = readinessOptions();
    options.catalogPath = home() + QStringLiteral("/missing.json");
    AppModel model(options);
    EXPECT_FALSE(model.catalog());
    EXPECT_TRUE(model.recommendedModels().isEmpty());
    EXPECT_FALSE(model.activeChatModel());
    EXPECT_EQ(model.modelName(), QStringLiteral("\u2014"));
    EXPECT_EQ(model.selectedModelId(), QString());
    EXPECT_TRUE(model.catalogModels(QStringLiteral("embedding")).isEmpty());
    EXPECT_FALSE(model.models()->modelOnDisk());
}

// One row of the parameterised selection test. name becomes the test suffix and model is the
// catalog id. alias and hfFile override the entry's fields, and written is the file name expected
// in the engine configuration.
struct Selection
{
    const char *name;
    const char *model;
    std::optional<QString> alias;
    std::optional<QString> hfFile;
    const char *written;
};

class SelectionTest : public ModelSelectionTest, public ::testing::WithParamInterface<Selection>
{
};

// Each run starts from an empty engine configuration, because selection only edits a file that
// already exists.
TEST_P(SelectionTest, AChatModelIsStoredAndTheEngineIsPointedAtItsFileName)
{
    writeFile(engineConfigPath(), "{}");
    // The entry's alias and hfFile are replaced with the row's values, including nullopt, so each
    // row controls which name is written.
    ModelCatalog::CatalogModel chosen = catalogModel(QString::fromLatin1(GetParam().model));
    chosen.alias = GetParam().alias;
    chosen.hfFile = GetParam().hfFile;
    const auto model = makeReadyModel();
    model->selectModel(chosen);

    EXPECT_EQ(model->selectedModelId(), chosen.id);
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("orvanta.selectedModelId")), chosen.id);
    EXPECT_EQ(model->modelName(), chosen.name);
    // The configuration gets the written name, while activeFile stays the catalog file field
    // whatever alias or hfFile hold.
    EXPECT_EQ(configuredModel(), QString::fromLatin1(GetParam().written));
    EXPECT_EQ(model->models()->activeFile(), chosen.file);
    // disk=0 because no model file was put in place for this selection.
    EXPECT_EQ(records(QStringLiteral("model.select")),
              QStringList{QStringLiteral("CRUMB model.select disk=0 id=") + chosen.id});
    // Not on disk: nothing is restarted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(records(QStringLiteral("engine.restart")).isEmpty());
}

// The rows trace the written name. Alias wins over hfFile and gives "chat-b-alias.gguf". Without
// an alias, hfFile gives "Chat-B-Q4.gguf", and with neither the file gives "chat-b.gguf". A
// "chat"-role entry is written the same way; the lambda names each instance after its name field.
INSTANTIATE_TEST_SUITE_P(
    Names, SelectionTest,
    ::testing::Values(
        Selection{"Alias", "chat-b", QStringLiteral("chat-b-alias.gguf"), QStringLiteral("Chat-B-Q4.gguf"), "chat-b-alias.gguf"},
        Selection{"HubFile", "chat-b", std::nullopt, QStringLiteral("Chat-B-Q4.gguf"), "Chat-B-Q4.gguf"},
        Selection{"File", "chat-b", std::nullopt, std::nullopt, "chat-b.gguf"},
        Selection{"RoleChat", "chat-c", std::nullopt, QStringLiteral("chat-c.gguf"), "chat-c.gguf"}),
    [](const ::testing::TestParamInfo<Selection> &info) { return std::string(info.param.name); });

// Selecting the embedding model is refused. No signal fires, the selection stays chat-a, the
// configuration is unchanged byte for byte, and one WARN record names the id and role.
TEST_F(ModelSelectionTest, AModelOfAnotherRoleIsNotSelected)
{
    writeFile(engineConfigPath(), "{}");
    const auto model = makeReadyModel();
    QSignalSpy selected(model.get(), &AppModel::selectedModelIdChanged);
    model->selectModel(catalogModel(QStringLiteral("embed")));
    EXPECT_EQ(selected.size(), 0);
    EXPECT_EQ(model->selectedModelId(), QStringLiteral("chat-a"));
    EXPECT_EQ(readFile(engineConfigPath()), "{}");
    EXPECT_EQ(records(QStringLiteral("model.select")),
              QStringList{QStringLiteral("WARN model.select_ignored_non_reasoning id=embed role=embedding")});
}

// Without an engine configuration file the selection id still changes, but the file is not
// created.
TEST_F(ModelSelectionTest, AMissingConfigurationIsNeverCreated)
{
    const auto model = makeReadyModel();
    model->selectModel(catalogModel(QStringLiteral("chat-b")));
    EXPECT_FALSE(QFile::exists(engineConfigPath()));
    EXPECT_EQ(model->selectedModelId(), QStringLiteral("chat-b"));
}

// With the engine up and chat-b's alias file on disk, selecting chat-b logs disk=1, restarts the
// engine once and sends one voice-turn request while reloading.
TEST_F(ModelSelectionTest, SelectingAModelOnDiskReloadsTheEngineWithIt)
{
    engineUp();
    putModelFile(QStringLiteral("chat-b-alias.gguf"));
    const auto model = makeReadyModel();
    model->selectModel(catalogModel(QStringLiteral("chat-b")));
    // Still "Ready" right after the call, since the reload starts asynchronously.
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));   // the reload starts after the call

    ASSERT_TRUE(test::waitUntil([&] { return model->models()->modelInRAM(); }));
    EXPECT_EQ(records(QStringLiteral("model.select")), QStringList{QStringLiteral("CRUMB model.select disk=1 id=chat-b")});
    EXPECT_EQ(records(QStringLiteral("engine.restart")).size(), 1);
    EXPECT_EQ(engine().requests(QStringLiteral("/v1/voice/turn")).size(), 1);
    // Waits for the probe to reach four steps before readiness and the step line are checked.
    ASSERT_TRUE(test::waitUntil([&] { return model->engineProbe().steps().size() == 4; }));
    EXPECT_TRUE(model->engineReady());
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
}

// One downloadAndLoad task selects chat-b, writes its alias into the configuration and calls the
// hub once. It ends with the file on disk and in RAM, after one restart, with the engine ready.
TEST_F(ModelSelectionTest, DownloadAndLoadSelectsFetchesAndLoads)
{
    engineUp();
    writeFile(engineConfigPath(), "{}");
    installFakeHub({});
    const auto model = makeReadyModel();
    test::runTask(model->downloadAndLoad(catalogModel(QStringLiteral("chat-b"))));

    EXPECT_EQ(model->selectedModelId(), QStringLiteral("chat-b"));
    EXPECT_EQ(configuredModel(), QStringLiteral("chat-b-alias.gguf"));
    EXPECT_EQ(hubCalls().size(), 1);
    EXPECT_TRUE(model->models()->modelOnDisk());
    EXPECT_TRUE(model->models()->modelInRAM());
    EXPECT_EQ(records(QStringLiteral("engine.restart")).size(), 1);
    EXPECT_TRUE(model->engineReady());
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
}

// The hub exits with status 1 and writes nothing. The selection stays chat-a, the status is
// reported in lastError, and no restart happens, so the engine is not ready.
TEST_F(ModelSelectionTest, AFailedDownloadStopsBeforeTheEngineIsRestarted)
{
    engineUp();
    test::FakeHub hub;
    hub.writesFile = false;
    hub.status = 1;
    installFakeHub(hub);
    const auto model = makeReadyModel();
    test::runTask(model->downloadAndLoad(catalogModel(QStringLiteral("chat-a"))));
    EXPECT_EQ(model->selectedModelId(), QStringLiteral("chat-a"));
    EXPECT_FALSE(model->models()->modelOnDisk());
    EXPECT_EQ(model->models()->lastError(), QStringLiteral("Descarga falló (hf 1)"));
    EXPECT_TRUE(records(QStringLiteral("engine.restart")).isEmpty());
    EXPECT_FALSE(model->engineReady());
}

// Downloading the embedding model leaves modelOnDisk false, since that reports only the chat
// model, and logs no model.select record.
TEST_F(ModelSelectionTest, DownloadingAnotherRoleLeavesTheChatModelsFileStateTrue)
{
    installFakeHub({});
    const auto model = makeReadyModel();
    ASSERT_FALSE(model->models()->modelOnDisk());
    model->downloadModel(catalogModel(QStringLiteral("embed")));
    // Waits first for the done label, then for the downloading flag to clear.
    ASSERT_TRUE(test::waitUntil([&] { return model->models()->downloadLabel() == QStringLiteral("En disco"); }));
    ASSERT_TRUE(test::waitUntil([&] { return !model->models()->downloading(); }));
    // The memory model is there; the chat model still is not.
    EXPECT_TRUE(model->models()->isOnDisk(catalogModel(QStringLiteral("embed"))));
    EXPECT_FALSE(model->models()->modelOnDisk());
    EXPECT_EQ(model->selectedModelId(), QStringLiteral("chat-a"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(records(QStringLiteral("model.select")).isEmpty());

    // A chat model goes through download-and-load: selected first.
    model->downloadModel(catalogModel(QStringLiteral("chat-b")));
    // A chat model is selected before its file reaches the disk.
    ASSERT_TRUE(test::waitUntil([&] { return model->selectedModelId() == QStringLiteral("chat-b"); }));
    ASSERT_TRUE(test::waitUntil([&] { return model->models()->modelOnDisk(); }));
}

// The suite fetches the chat, memory and vision models in that order, with one hub command each,
// and the step line ends on "Ready".
TEST_F(ModelSelectionTest, TheEssentialSuiteFetchesChatMemoryAndVisionInThatOrder)
{
    installFakeHub({});
    const auto model = makeReadyModel();
    QStringList lines;
    QObject::connect(model.get(), &AppModel::stepLineChanged, [&] { lines.append(model->stepLine()); });

    test::runTask(model->downloadEssentialModelsSuiteTask());

    // Every hub command ends with the models folder as its local directory.
    const QString local = QStringLiteral(" --local-dir ") + modelsDir();
    EXPECT_EQ(hubCalls(), (QStringList{QStringLiteral("download org/chat-a --include chat-a.gguf") + local,
                                       QStringLiteral("download org/embed --include embed.gguf") + local,
                                       QStringLiteral("download org/vision --include vision.gguf") + local}));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Loading model into memory…"),
                                  QStringLiteral("Downloading Memory model..."),
                                  QStringLiteral("Downloading Vision model..."), QStringLiteral("Ready")}));
    EXPECT_TRUE(model->models()->modelOnDisk());
    // The probe's last step is "ram", so the suite ends with the chat model loaded.
    EXPECT_EQ(model->engineProbe().steps().last().id(), QStringLiteral("ram"));

    // Everything in place: nothing is fetched again.
    lines.clear();
    // The step line is reset to a marker so that "Ready" proves the second run set it; the hub
    // count staying at 3 shows nothing was fetched again.
    model->setStepLine(QStringLiteral("…"));
    test::runTask(model->downloadEssentialModelsSuiteTask());
    EXPECT_EQ(hubCalls().size(), 3);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
}

// Every download fails with status 4, yet all three are attempted and the step line still ends on
// the Spanish "Listo".
TEST_F(ModelSelectionTest, TheEssentialSuiteGoesOnAfterAFailureAndNeedsAChatModel)
{
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    test::FakeHub hub;
    hub.status = 4;
    hub.writesFile = false;
    installFakeHub(hub);
    const auto model = makeReadyModel();
    test::runTask(model->downloadEssentialModelsSuiteTask());
    EXPECT_EQ(hubCalls().size(), 3);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Listo"));

    // A model without a catalog has no chat model, so the suite does nothing. Its step line is
    // untouched and the hub count, which counts all calls in this test, stays at 3.
    AppModel::Options options = readinessOptions();
    options.catalogPath = home() + QStringLiteral("/missing.json");
    AppModel empty(options);
    empty.setStepLine(QStringLiteral("unchanged"));
    test::runTask(empty.downloadEssentialModelsSuiteTask());
    EXPECT_EQ(empty.stepLine(), QStringLiteral("unchanged"));
    EXPECT_EQ(hubCalls().size(), 3);
}

} // namespace
