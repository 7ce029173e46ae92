// The model files: presence checks, the hub tool's downloads with their labels and progress,
// failures that never leave a model "on disk", and the alias link.
#include "ModelRuntime.h"
#include "OrvantaL10n.h"

#include "ReadinessTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace std::chrono_literals;

namespace {

// Fixture for the ModelRuntime tests: each test builds its own runtime on the fixture's models
// folder and fake hub folder, and reads back the recorded hub calls and log records through
// helpers inherited from test::ReadinessTest.
class ModelRuntimeTest : public test::ReadinessTest
{
protected:
    // Limits the tool search to hubFolder(), so only a fake installed there, or nothing, can be
    // found. The 40 ms progress interval keeps sampling fast enough that even short fake downloads
    // yield several progress steps.
    std::unique_ptr<ModelRuntime> makeRuntime() const
    {
        ModelRuntime::Settings settings;
        settings.modelsDir = modelsDir();
        settings.hubToolFolders = {hubFolder()};
        settings.progressInterval = 40ms;
        return std::make_unique<ModelRuntime>(settings);
    }

    // Joins a name onto the models folder, giving the absolute path the runtime is expected to
    // report for files and links directly in it.
    QString modelPath(const QString &name) const { return QDir(modelsDir()).filePath(name); }
};

TEST_F(ModelRuntimeTest, ConstructionMakesTheModelsFolderAndStartsEmpty)
{
    // Deleting the folder first proves that the constructor, not the fixture, creates it.
    QDir(modelsDir()).removeRecursively();
    const auto runtime = makeRuntime();
    EXPECT_TRUE(QFileInfo(modelsDir()).isDir());
    EXPECT_FALSE(runtime->downloading());
    EXPECT_EQ(runtime->downloadProgress(), 0);
    EXPECT_EQ(runtime->downloadLabel(), QString());
    EXPECT_FALSE(runtime->modelOnDisk());
    EXPECT_FALSE(runtime->modelInRAM());
    // firstTokenMs and lastError are optionals here, so EXPECT_FALSE checks that they hold no
    // value.
    EXPECT_FALSE(runtime->firstTokenMs());
    EXPECT_FALSE(runtime->lastError());
    EXPECT_EQ(runtime->activeFile(), QString());
    EXPECT_EQ(runtime->modelsDir(), modelsDir());
    // The real folders come first, then PATH's absolute entries.
    const QStringList folders = ModelRuntime::defaultHubToolFolders();
    // At least four entries must come back, and the first must be ~/.local/bin under the fixture's
    // home. Every entry is checked to be absolute so no tool lookup can go through the working
    // folder.
    ASSERT_GE(folders.size(), 4);
    EXPECT_EQ(folders.first(), home() + QStringLiteral("/.local/bin"));
    for (const QString &folder : folders)
        EXPECT_TRUE(QDir::isAbsolutePath(folder)) << folder.toStdString();
}

// Follows one successful download from start to end: its labels, its progress values, the
// downloading flag, the hub command line and the log crumbs.
TEST_F(ModelRuntimeTest, ADownloadShowsTheSizeOnDiskUntilTheToolEnds)
{
    test::FakeHub hub;
    hub.size = 1'500'000'000;   // sparse: nothing is really written
    // Three steps across 1.5 GB give size samples of 0.0, 0.5, 1.0 and 1.5 GB, which are the four
    // middle labels expected below.
    hub.steps = 3;
    hub.delay = 0.4;
    installFakeHub(hub);
    ModelCatalog::CatalogModel model = catalogModel(QStringLiteral("chat-a"));
    model.sizeBytes = hub.size;
    const auto runtime = makeRuntime();
    QStringList labels;
    QList<double> progress;
    QList<bool> downloading;
    // Each slot copies the current value when its signal fires, so the lists record every change
    // in order.
    QObject::connect(runtime.get(), &ModelRuntime::downloadLabelChanged, [&] { labels.append(runtime->downloadLabel()); });
    QObject::connect(runtime.get(), &ModelRuntime::downloadProgressChanged,
                     [&] { progress.append(runtime->downloadProgress()); });
    QObject::connect(runtime.get(), &ModelRuntime::downloadingChanged, [&] { downloading.append(runtime->downloading()); });

    // runTask drives the returned task to completion before the checks run.
    test::runTask(runtime->download(model));

    EXPECT_EQ(labels, (QStringList{QStringLiteral("Descargando Chat A…"), QStringLiteral("Descargando 0.0 / 1.5 GB"),
                                   QStringLiteral("Descargando 0.5 / 1.5 GB"), QStringLiteral("Descargando 1.0 / 1.5 GB"),
                                   QStringLiteral("Descargando 1.5 / 1.5 GB"), QStringLiteral("En disco")}));
    // There are five labels but only four progress values: the 0.0 GB sample produces no progress
    // entry. The other samples give 1/3 and 2/3, then 0.99 for the full size while the tool is
    // still running, and 1.0 once it ends.
    ASSERT_EQ(progress.size(), 4);
    EXPECT_DOUBLE_EQ(progress.at(0), 1.0 / 3);
    EXPECT_DOUBLE_EQ(progress.at(1), 2.0 / 3);
    EXPECT_DOUBLE_EQ(progress.at(2), 0.99);   // the whole file, but the tool still runs
    EXPECT_DOUBLE_EQ(progress.at(3), 1.0);
    // The downloading flag is expected to turn on once and off once, and never to flicker between
    // progress samples.
    EXPECT_EQ(downloading, (QList<bool>{true, false}));
    EXPECT_TRUE(runtime->modelOnDisk());
    EXPECT_FALSE(runtime->lastError());
    EXPECT_EQ(runtime->activeFile(), QStringLiteral("chat-a.gguf"));
    // The hub tool is asked for the single file in the catalog's repo, written into the models
    // folder.
    EXPECT_EQ(hubCalls(), QStringList{QStringLiteral("download org/chat-a --include chat-a.gguf --local-dir ") + modelsDir()});
    // With no alias in the catalog, the ok crumb names the file itself as the alias.
    EXPECT_EQ(records(QStringLiteral("download.")),
              (QStringList{QStringLiteral("CRUMB download.start file=chat-a.gguf repo=org/chat-a"),
                           QStringLiteral("CRUMB download.ok alias=chat-a.gguf file=chat-a.gguf")}));
}

TEST_F(ModelRuntimeTest, WithoutACatalogSizeTheStartLabelStaysAndProgressJumpsToOne)
{
    // The interface language is set to Spanish so that the model's display name comes out
    // translated.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    installFakeHub({});
    ModelCatalog::CatalogModel model = catalogModel(QStringLiteral("chat-a"));
    // With no catalog size there is nothing to compare the bytes on disk against. Only the start
    // label and the final "En disco" appear, and progress goes straight from 0 to 1.0.
    model.sizeBytes.reset();
    const auto runtime = makeRuntime();
    QStringList labels;
    QList<double> progress;
    QObject::connect(runtime.get(), &ModelRuntime::downloadLabelChanged, [&] { labels.append(runtime->downloadLabel()); });
    QObject::connect(runtime.get(), &ModelRuntime::downloadProgressChanged,
                     [&] { progress.append(runtime->downloadProgress()); });

    test::runTask(runtime->download(model));

    // The download texts are Spanish whatever the language; only the name follows it.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Descargando Charla A…"), QStringLiteral("En disco")}));
    EXPECT_EQ(progress, QList<double>{1.0});
}

TEST_F(ModelRuntimeTest, TheToolsOutputIsDiscardedSoItNeverStalls)
{
    test::FakeHub hub;
    // 4 << 20 is 4 MiB of output. If that output were piped and never read, the tool would block
    // on a full pipe and the download would never finish.
    hub.noise = 4 << 20;   // far more than a pipe holds
    installFakeHub(hub);
    const auto runtime = makeRuntime();
    // The longer 30 s limit leaves room for the fake hub to write all that output.
    test::runTask(runtime->download(catalogModel(QStringLiteral("chat-a"))), 30s);
    EXPECT_EQ(runtime->downloadLabel(), QStringLiteral("En disco"));
    EXPECT_TRUE(runtime->modelOnDisk());
}

// One ending of a download: the fake tool's exit status, whether it writes a file and of what
// size, and whether the runtime should count the model as delivered.
struct DownloadEnd
{
    const char *name;
    const char *model;
    qint64 written;        // size of the file the tool leaves
    bool writesFile;
    int status;
    bool success;
};

class DownloadEndTest : public ModelRuntimeTest, public ::testing::WithParamInterface<DownloadEnd>
{
};

TEST_P(DownloadEndTest, OnlyAFileInPlaceCountsAndAFailureLeavesNoFileBehind)
{
    const DownloadEnd &end = GetParam();
    test::FakeHub hub;
    hub.size = end.written;
    hub.writesFile = end.writesFile;
    hub.status = end.status;
    installFakeHub(hub);
    const ModelCatalog::CatalogModel model = catalogModel(QString::fromLatin1(end.model));
    const auto runtime = makeRuntime();

    test::runTask(runtime->download(model));

    EXPECT_FALSE(runtime->downloading());
    EXPECT_EQ(runtime->modelOnDisk(), end.success);
    EXPECT_EQ(runtime->isOnDisk(model), end.success);
    // A failed download must also leave no file at the hub name, so a partial file is removed and
    // cannot later pass as present.
    EXPECT_EQ(QFileInfo::exists(modelPath(*model.hfFile)), end.success);
    if (end.success) {
        EXPECT_FALSE(runtime->lastError());
        EXPECT_EQ(runtime->downloadLabel(), QStringLiteral("En disco"));
        EXPECT_EQ(runtime->downloadProgress(), 1.0);
        EXPECT_TRUE(records(QStringLiteral("download.fail")).isEmpty());
    } else {
        // The failure text carries the tool's exit status and is used for both lastError and the
        // label. Progress must stay below 1.0 so the failure does not read as finished.
        const QString text = QStringLiteral("Descarga falló (hf %1)").arg(end.status);
        EXPECT_EQ(runtime->lastError(), text);
        EXPECT_EQ(runtime->downloadLabel(), text);
        EXPECT_LT(runtime->downloadProgress(), 1.0);
        EXPECT_EQ(records(QStringLiteral("download.fail")),
                  QStringList{QStringLiteral("ERROR download.fail status=%1").arg(end.status)});
        EXPECT_TRUE(records(QStringLiteral("download.ok")).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, DownloadEndTest,
    ::testing::Values(
        // A failing tool that left a complete file (the catalog's size) still delivered it.
        DownloadEnd{"FailingToolWithCompleteFile", "chat-a", 3000, true, 1, true},
        DownloadEnd{"FailingToolWithPartialFile", "chat-a", 1000, true, 2, false},
        // Without a catalog size nothing tells a complete file from a partial one.
        DownloadEnd{"FailingToolWithoutCatalogSize", "chat-b", 3000, true, 1, false},
        DownloadEnd{"SucceedingToolWithoutFile", "chat-a", 0, false, 0, false},
        DownloadEnd{"SucceedingTool", "chat-a", 3000, true, 0, true}),
    [](const ::testing::TestParamInfo<DownloadEnd> &info) { return std::string(info.param.name); });

// The same failure that removes a partial file must keep a file that existed before the download
// started.
TEST_F(ModelRuntimeTest, AFileThatWasThereBeforeIsNeverRemoved)
{
    putModelFile(QStringLiteral("chat-a.gguf"), 1000);
    test::FakeHub hub;
    hub.writesFile = false;
    hub.status = 3;
    installFakeHub(hub);
    const auto runtime = makeRuntime();
    test::runTask(runtime->download(catalogModel(QStringLiteral("chat-a"))));
    EXPECT_EQ(runtime->lastError(), QStringLiteral("Descarga falló (hf 3)"));
    // The 1000-byte size shows the old file is left as it was, not replaced or truncated.
    EXPECT_EQ(QFileInfo(modelPath(QStringLiteral("chat-a.gguf"))).size(), 1000);
}

// Covers three ways the tool can fail to run: nothing installed, a file without execute
// permission, and a script whose interpreter does not exist. Each is expected to log one
// spawn.fail record.
TEST_F(ModelRuntimeTest, AToolThatCannotBeFoundOrStartedIsALaunchFailure)
{
    const ModelCatalog::CatalogModel model = catalogModel(QStringLiteral("chat-a"));
    const auto runtime = makeRuntime();

    // Nothing installed: never a relative "hf" found through the working folder. The user is
    // told what downloads need and how to install it, in the interface language.
    const QString missingEnglish = QStringLiteral(
        "Downloads need the Hugging Face command “hf”, which is not installed. Install it with “pipx install "
        "huggingface_hub” (pipx comes in Debian's “pipx” package) and try again.");
    OrvantaL10n::shared().setManual(QStringLiteral("en"));
    test::runTask(runtime->download(model));
    EXPECT_EQ(runtime->lastError(), missingEnglish);
    EXPECT_FALSE(runtime->downloading());
    // The start label is set before the lookup fails and nothing replaces it.
    EXPECT_EQ(runtime->downloadLabel(), QStringLiteral("Descargando Chat A…"));

    // A file without execute permission is not the tool.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    // writeFile gives the script no execute bit, so it must be treated exactly like a missing tool
    // and produce the same message, this time in Spanish.
    writeFile(hubFolder() + QStringLiteral("/hf"), "#!/bin/sh\nexit 0\n");
    test::runTask(runtime->download(model));
    EXPECT_EQ(runtime->lastError(),
              QStringLiteral("Las descargas necesitan el comando «hf» de Hugging Face, que no está instalado. Instálalo "
                             "con «pipx install huggingface_hub» (pipx viene en el paquete «pipx» de Debian) y vuelve a "
                             "intentarlo."));

    // One the system cannot run.
    writeFile(hubFolder() + QStringLiteral("/hf"), "#!/nonexistent/interpreter\n");
    // Adding the execute bit makes the file look runnable, so starting it fails in the system. The
    // resulting error must not be the install hint, which is why pipx must be absent from it.
    QFile::setPermissions(hubFolder() + QStringLiteral("/hf"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::runTask(runtime->download(model));
    ASSERT_TRUE(runtime->lastError());
    EXPECT_FALSE(runtime->lastError()->isEmpty());
    EXPECT_FALSE(runtime->lastError()->contains(QStringLiteral("pipx")));
    EXPECT_FALSE(runtime->downloading());
    EXPECT_FALSE(runtime->modelOnDisk());

    // The trailing space in the prefix keeps other records that begin with download.spawn.fail out
    // of the match.
    const QStringList failures = records(QStringLiteral("download.spawn.fail "));
    ASSERT_EQ(failures.size(), 3);
    // The first failure comes from the lookup and names the searched folder. The last one repeats
    // the system's start error exactly as lastError holds it.
    EXPECT_EQ(failures.first(), QStringLiteral("ERROR download.spawn.fail hf: no such program in ") + hubFolder());
    EXPECT_EQ(failures.last(), QStringLiteral("ERROR download.spawn.fail ") + *runtime->lastError());
}

TEST_F(ModelRuntimeTest, AModelWithoutHubMappingIsRefusedBeforeAnythingStarts)
{
    installFakeHub({});
    const auto runtime = makeRuntime();
    // The spy counts downloadingChanged emissions and must stay at zero, because an unmapped model
    // is refused before the flag or the label is touched.
    QSignalSpy downloading(runtime.get(), &ModelRuntime::downloadingChanged);
    test::runTask(runtime->download(catalogModel(QStringLiteral("nomap"))));
    EXPECT_EQ(runtime->lastError(), QStringLiteral("No Hugging Face mapping for Sin Mapa"));
    EXPECT_EQ(downloading.size(), 0);
    EXPECT_EQ(runtime->downloadLabel(), QString());
    EXPECT_TRUE(hubCalls().isEmpty());
    EXPECT_EQ(records(QStringLiteral("download.")), QStringList{QStringLiteral("ERROR download.missing_hf id=nomap")});

    ModelCatalog::CatalogModel emptyFile = catalogModel(QStringLiteral("chat-a"));
    // A repo without a file name is refused the same way as a missing mapping. The message uses
    // the display name.
    emptyFile.hfFile = QString();
    test::runTask(runtime->download(emptyFile));
    EXPECT_EQ(runtime->lastError(), QStringLiteral("No Hugging Face mapping for Charla A"));
}

TEST_F(ModelRuntimeTest, TheAliasBecomesALinkToTheDownloadedFile)
{
    installFakeHub({});
    // A regular file already sitting at the alias name is expected to be replaced by the link.
    putModelFile(QStringLiteral("chat-b-alias.gguf"), 10);   // replaced by the link
    const auto runtime = makeRuntime();
    test::runTask(runtime->download(catalogModel(QStringLiteral("chat-b"))));

    const QFileInfo alias(modelPath(QStringLiteral("chat-b-alias.gguf")));
    ASSERT_TRUE(alias.isSymLink());
    // The link's target is the downloaded hub file's absolute path in the models folder.
    EXPECT_EQ(alias.symLinkTarget(), modelPath(QStringLiteral("Chat-B-Q4.gguf")));
    EXPECT_EQ(runtime->activeFile(), QStringLiteral("Chat-B-Q4.gguf"));
    EXPECT_EQ(records(QStringLiteral("download.ok")),
              QStringList{QStringLiteral("CRUMB download.ok alias=chat-b-alias.gguf file=Chat-B-Q4.gguf")});

    // No alias and the same name: no link.
    test::runTask(runtime->download(catalogModel(QStringLiteral("chat-a"))));
    EXPECT_FALSE(QFileInfo(modelPath(QStringLiteral("chat-a.gguf"))).isSymLink());
    // QDir::System keeps symlink entries in the listing even if their target is missing. The
    // sorted list shows exactly three entries: the hub file, chat-a.gguf with no extra link, and
    // the alias.
    EXPECT_EQ(QDir(modelsDir()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("Chat-B-Q4.gguf"), QStringLiteral("chat-a.gguf"),
                           QStringLiteral("chat-b-alias.gguf")}));
}

TEST_F(ModelRuntimeTest, AnAliasThatIsNoPlainNameMakesNoLink)
{
    installFakeHub({});
    // This file sits where the "../keep.txt" alias would point if it were followed. Its content
    // must survive the download unchanged.
    writeFile(home() + QStringLiteral("/.pelmora/keep.txt"), "keep");
    ModelCatalog::CatalogModel model = catalogModel(QStringLiteral("chat-b"));
    model.alias = QStringLiteral("../keep.txt");
    const auto runtime = makeRuntime();
    test::runTask(runtime->download(model));
    // A rejected alias still leaves the download itself counted as a success.
    EXPECT_TRUE(runtime->modelOnDisk());
    EXPECT_EQ(readFile(home() + QStringLiteral("/.pelmora/keep.txt")), "keep");
}

struct Presence
{
    const char *name;
    QStringList files;           // regular files, relative to the models folder
    // Each entry is "link=target": the part before "=" is the link name and the part after is its
    // target, both relative to the models folder.
    QStringList links;           // "link=target", relative
    bool expected;
};

class PresenceTest : public ModelRuntimeTest, public ::testing::WithParamInterface<Presence>
{
};

TEST_P(PresenceTest, AnyOfTheModelsNamesAnywhereInTheFolderCounts)
{
    for (const QString &file : GetParam().files)
        putModelFile(file, 5);
    for (const QString &link : GetParam().links) {
        const QStringList parts = link.split(QLatin1Char('='));
        // QFile::link takes the target first and the link name second, which is why the two parts
        // are swapped here.
        ASSERT_TRUE(QFile::link(modelPath(parts.at(1)), modelPath(parts.at(0))));
    }
    const auto runtime = makeRuntime();
    EXPECT_EQ(runtime->isOnDisk(catalogModel(QStringLiteral("chat-b"))), GetParam().expected);
    // isOnDisk only answers the question. It leaves the modelOnDisk property unchanged, even when
    // the answer is true.
    EXPECT_FALSE(runtime->modelOnDisk());   // a question, not a refresh
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PresenceTest,
    ::testing::Values(
        Presence{"Nothing", {}, {}, false},
        Presence{"OtherModelsOnly", {QStringLiteral("chat-a.gguf"), QStringLiteral("sub/embed.gguf")}, {}, false},
        Presence{"ItsFile", {QStringLiteral("chat-b.gguf")}, {}, true},
        Presence{"ItsHubFile", {QStringLiteral("Chat-B-Q4.gguf")}, {}, true},
        Presence{"ItsFileInASubfolder", {QStringLiteral("deep/er/chat-b.gguf")}, {}, true},
        Presence{"OnlyTheAliasLink", {QStringLiteral("sub/real.gguf")}, {QStringLiteral("chat-b-alias.gguf=sub/real.gguf")}, true}),
    [](const ::testing::TestParamInfo<Presence> &info) { return std::string(info.param.name); });

TEST_F(ModelRuntimeTest, RefreshFollowsTheModelsFile)
{
    const auto runtime = makeRuntime();
    // All four values are set beforehand so that each refresh below shows which of them it
    // changes.
    runtime->setModelInRAM(true);
    runtime->setFirstTokenMs(42);
    runtime->setActiveFile(QStringLiteral("old.gguf"));
    runtime->setModelOnDisk(true);

    // Without a model only the file flag changes.
    runtime->refresh(std::nullopt);
    EXPECT_FALSE(runtime->modelOnDisk());
    EXPECT_TRUE(runtime->modelInRAM());
    EXPECT_EQ(runtime->firstTokenMs(), 42);
    EXPECT_EQ(runtime->activeFile(), QStringLiteral("old.gguf"));

    putModelFile(QStringLiteral("chat-a.gguf"));
    runtime->refresh(catalogModel(QStringLiteral("chat-a")));
    EXPECT_TRUE(runtime->modelOnDisk());
    EXPECT_TRUE(runtime->modelInRAM());
    // The model is in RAM from before, and a present file leaves that as it is.
    EXPECT_EQ(runtime->activeFile(), QStringLiteral("chat-a.gguf"));

    // A missing file also forgets the engine's memory of it.
    runtime->refresh(catalogModel(QStringLiteral("chat-b")));
    EXPECT_FALSE(runtime->modelOnDisk());
    EXPECT_FALSE(runtime->modelInRAM());
    EXPECT_FALSE(runtime->firstTokenMs());
    EXPECT_EQ(runtime->activeFile(), QStringLiteral("chat-b.gguf"));
}

// A file counts by its alias, its hub name or its own name, in the folder or below it; a link
// whose file is gone counts for nothing.
TEST_F(ModelRuntimeTest, AModelIsOnDiskByAnyOfItsNamesButNotThroughADanglingLink)
{
    const auto runtime = makeRuntime();
    const ModelCatalog::CatalogModel chatB = catalogModel(QStringLiteral("chat-b"));
    EXPECT_FALSE(runtime->isOnDisk(chatB));

    // The hub/snapshots subfolder checks that lookup reaches files nested below the models folder.
    QDir(modelsDir()).mkpath(QStringLiteral("hub/snapshots"));
    ASSERT_TRUE(QFile::link(modelPath(QStringLiteral("gone.gguf")), modelPath(QStringLiteral("chat-b-alias.gguf"))));
    ASSERT_TRUE(QFile::link(modelPath(QStringLiteral("gone.gguf")), modelPath(QStringLiteral("hub/snapshots/Chat-B-Q4.gguf"))));
    // Both links point at gone.gguf, which does not exist yet, so locate finds neither of them.
    EXPECT_FALSE(runtime->locate(QStringLiteral("chat-b-alias.gguf")));
    EXPECT_FALSE(runtime->locate(QStringLiteral("Chat-B-Q4.gguf")));
    EXPECT_FALSE(runtime->isOnDisk(chatB));

    // Once the file is there, the link and the nested hub file both count.
    putModelFile(QStringLiteral("gone.gguf"));
    // Once the target exists, locate returns the link's own path, not the path it points to.
    EXPECT_EQ(runtime->locate(QStringLiteral("chat-b-alias.gguf")), modelPath(QStringLiteral("chat-b-alias.gguf")));
    EXPECT_EQ(runtime->locate(QStringLiteral("Chat-B-Q4.gguf")), modelPath(QStringLiteral("hub/snapshots/Chat-B-Q4.gguf")));
    EXPECT_TRUE(runtime->isOnDisk(chatB));
}

TEST_F(ModelRuntimeTest, AfterAnyDownloadTheFlagSpeaksOfTheActiveChatModel)
{
    installFakeHub({});
    const auto runtime = makeRuntime();
    // The active chat model's file is missing: fetching the memory model must not hide that.
    runtime->setActiveModel([] { return std::optional<ModelCatalog::CatalogModel>(catalogModel(QStringLiteral("chat-a"))); });
    test::runTask(runtime->download(catalogModel(QStringLiteral("embed"))));
    EXPECT_EQ(runtime->downloadLabel(), QStringLiteral("En disco"));
    // The embed download succeeded, as the label shows, but modelOnDisk is re-evaluated for
    // chat-a, whose file is missing, so it stays false.
    EXPECT_FALSE(runtime->modelOnDisk());

    // Without an active chat model every successful download sets it.
    runtime->setActiveModel([] { return std::optional<ModelCatalog::CatalogModel>(); });
    // When the callable returns no model, the flag follows the download just made.
    test::runTask(runtime->download(catalogModel(QStringLiteral("vision"))));
    EXPECT_TRUE(runtime->modelOnDisk());
}

} // namespace
