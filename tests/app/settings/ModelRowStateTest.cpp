// What a catalog row shows at its end, for every combination of file, download and selection
// that decides it.
#include "ModelRowState.h"

#include <gtest/gtest.h>

#include <optional>

using namespace orvanta;
using Element = ModelRowState::Element;

namespace {

// One parameter set holds the row's role, its hub file, its disk, download and selection inputs,
// and the element the row must end on. `name` becomes the test's name.
struct RowCase
{
    const char *name;
    const char *role;
    // This is left empty in the noHub cases. Those cases show that an absent hub file matches only
    // an empty active file, while the row's own file still matches.
    std::optional<QString> hfFile;
    bool onDisk;
    bool downloading;
    // The active file is compared case-sensitively. "m1-q4.gguf" against the hub file "M1-Q4.gguf"
    // gives a Download button, not progress.
    const char *activeFile;
    // The selection is matched exactly against the id "m1", so "M1" still offers Use.
    const char *selectedModelId;
    Element expected;
};

class ModelRowStateTest : public ::testing::TestWithParam<RowCase>
{
};

// Every row uses model "m1" with file "m1.gguf", so only the case's fields vary. An active file of
// "m1.gguf" names the row's own file, and "m2.gguf" names another model's file.
TEST_P(ModelRowStateTest, TheFirstRuleThatHoldsDecides)
{
    const RowCase &row = GetParam();
    ModelCatalog::CatalogModel model;
    model.id = QStringLiteral("m1");
    model.role = QString::fromLatin1(row.role);
    model.file = QStringLiteral("m1.gguf");
    model.hfFile = row.hfFile;
    EXPECT_EQ(ModelRowState::element(model, row.onDisk, row.downloading, QString::fromLatin1(row.activeFile),
                                     QString::fromLatin1(row.selectedModelId)),
              row.expected);
}

// This hub name differs from the file name "m1.gguf". A progress column for an active file of
// "M1-Q4.gguf" therefore proves that the hub file was matched, not the file.
const std::optional<QString> hub = QStringLiteral("M1-Q4.gguf");
const std::optional<QString> noHub;

// The generator returns each case's name as its test name. GoogleTest requires such names to be
// unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, ModelRowStateTest,
    ::testing::Values(
        // On disk, nothing downloading.
        RowCase{"MemoryModelIsReady", "embedding", hub, true, false, "m1.gguf", "other", Element::readyPill},
        RowCase{"VisionModelIsReadyEvenWhenItsIdIsSelected", "vision", hub, true, false, "", "m1", Element::readyPill},
        RowCase{"SelectedChatModelIsInUse", "reasoning", hub, true, false, "m1.gguf", "m1", Element::inUsePill},
        RowCase{"OtherChatModelOffersUse", "reasoning", hub, true, false, "m1.gguf", "m2", Element::useButton},
        RowCase{"RoleChatOffersUse", "chat", hub, true, false, "", "", Element::useButton},
        RowCase{"RoleComparedExactly", "Embedding", hub, true, false, "", "", Element::useButton},
        RowCase{"SelectionComparedExactly", "reasoning", hub, true, false, "", "M1", Element::useButton},
        // A download runs.
        RowCase{"DownloadOfItsFileShowsProgress", "reasoning", hub, false, true, "m1.gguf", "m1", Element::progressColumn},
        RowCase{"DownloadOfItsHubFileShowsProgress", "embedding", hub, true, true, "M1-Q4.gguf", "", Element::progressColumn},
        RowCase{"HubFileComparedExactly", "reasoning", hub, false, true, "m1-q4.gguf", "", Element::downloadButton},
        // While another file downloads no row offers Use or shows a pill: a (disabled) Download.
        RowCase{"ModelInUseWaitsDuringAnotherDownload", "reasoning", hub, true, true, "m2.gguf", "m1", Element::downloadButton},
        RowCase{"ChatModelOnDiskOffersNoUseDuringAnotherDownload", "reasoning", hub, true, true, "m2.gguf", "m3",
                Element::downloadButton},
        RowCase{"ReadyModelWaitsDuringAnotherDownload", "vision", hub, true, true, "m2.gguf", "", Element::downloadButton},
        RowCase{"MissingModelWaitsForAnotherDownload", "vision", hub, false, true, "m2.gguf", "", Element::downloadButton},
        // A file on disk that downloads again shows its progress.
        RowCase{"ModelInUseDownloadingAgainShowsProgress", "reasoning", hub, true, true, "m1.gguf", "m1",
                Element::progressColumn},
        // Without a hub file the empty name stands in for it.
        RowCase{"AbsentHubFileMatchesItsFile", "reasoning", noHub, false, true, "m1.gguf", "", Element::progressColumn},
        RowCase{"AbsentHubFileMatchesAnEmptyActiveFile", "reasoning", noHub, false, true, "", "", Element::progressColumn},
        RowCase{"AbsentHubFileAndAnotherFile", "reasoning", noHub, false, true, "m2.gguf", "", Element::downloadButton},
        RowCase{"HubFileGivenAndAnEmptyActiveFile", "reasoning", hub, false, true, "", "", Element::downloadButton},
        // Missing and idle: the active file is only the chat model's name then.
        RowCase{"MissingOffersDownload", "reasoning", hub, false, false, "m1.gguf", "m1", Element::downloadButton},
        RowCase{"MissingMemoryModelOffersDownload", "embedding", noHub, false, false, "", "", Element::downloadButton}),
    [](const ::testing::TestParamInfo<RowCase> &info) { return std::string(info.param.name); });

// This checks the instance method the views call against two outcomes of the table above: the
// selected chat model on disk is in use, and a download of its own file shows progress. The enum
// offers each element under a capitalised name as well.
TEST(ModelRowStateForViews, TheViewsGetTheSameAnswerWithTheirCapitalisedNames)
{
    ModelCatalog::CatalogModel model;
    model.id = QStringLiteral("m1");
    model.role = QStringLiteral("reasoning");
    model.file = QStringLiteral("m1.gguf");
    const ModelRowState rows;
    EXPECT_EQ(rows.elementOf(model, true, false, QString(), QStringLiteral("m1")), ModelRowState::Element::InUsePill);
    // hfFile stays unset here. The active file equals the model's file, and that alone gives the
    // progress column.
    EXPECT_EQ(rows.elementOf(model, false, true, QStringLiteral("m1.gguf"), QString()), ModelRowState::Element::ProgressColumn);
}

} // namespace
