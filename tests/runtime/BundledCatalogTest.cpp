/*
 * Checks the model catalog that ships with the app, loaded through ModelCatalog::loadBundled().
 * One test checks that the data holds together: unique ids, known roles, tier and repository
 * fields, and exactly one recommended default per role. The others feed made-up machines, memory
 * in GB plus a processor name, to resolveTier() and recommended(), and check which tier or first
 * model comes out, including how the interface language changes the order of the picks.
 */
#include "runtime/ModelCatalog.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace orvanta;
using CatalogModel = ModelCatalog::CatalogModel;

namespace {

// Every model must have one of these roles, and each role needs exactly one recommended default.
const QStringList roles = {QStringLiteral("reasoning"), QStringLiteral("embedding"), QStringLiteral("vision")};

// Throws instead of using ASSERT, which works only in void functions; googletest turns the
// uncaught exception into a failure of the calling test.
ModelCatalog bundled()
{
    const std::optional<ModelCatalog> catalog = ModelCatalog::loadBundled();
    if (!catalog)
        throw std::runtime_error("the bundled catalog did not load");
    return *catalog;
}

// Only the processor name and memory vary between cases; the other profile fields stay fixed.
MachineProfile machine(double ram, const QString &chip)
{
    return MachineProfile{chip, QStringLiteral("PC"), QStringLiteral("PC"), ram, QStringLiteral("x86_64"), std::nullopt};
}

TEST(BundledCatalog, DecodesAndHoldsTogether)
{
    const ModelCatalog catalog = bundled();
    EXPECT_FALSE(catalog.version.isEmpty());

    QSet<QString> tierIds;
    for (const auto &tier : catalog.tiers) {
        EXPECT_FALSE(tierIds.contains(tier.id)) << tier.id.toStdString();
        tierIds.insert(tier.id);
        // A tier's memory range must not be inverted; equal ends are allowed.
        EXPECT_LE(tier.minRamGb, tier.maxRamGb) << tier.id.toStdString();
        EXPECT_FALSE(tier.label.isEmpty());
        for (const QString &chip : tier.chips)
            EXPECT_FALSE(chip.isEmpty()) << tier.id.toStdString();
    }
    // fallbackTier() must name a tier that exists in the data.
    EXPECT_TRUE(tierIds.contains(ModelCatalog::fallbackTier()));

    QSet<QString> modelIds;
    for (const CatalogModel &model : catalog.models) {
        const std::string id = model.id.toStdString();
        EXPECT_FALSE(modelIds.contains(model.id)) << id;
        modelIds.insert(model.id);
        EXPECT_TRUE(roles.contains(model.role)) << id;
        EXPECT_TRUE(model.file.endsWith(QLatin1String(".gguf"))) << id;
        ASSERT_TRUE(model.hfRepo && model.hfFile) << id;
        EXPECT_EQ(model.file, *model.hfFile) << id;
        // One slash means the repository is named in owner/name form.
        EXPECT_EQ(model.hfRepo->count(QLatin1Char('/')), 1) << id;
        ASSERT_TRUE(model.languages) << id;   // every entry says what it serves, Spanish included or not
        EXPECT_FALSE(model.languages->isEmpty()) << id;
        ASSERT_TRUE(model.notes && model.notesEs) << id;
        EXPECT_GT(model.approxRamGb, 0.0) << id;
        if (model.sizeBytes) {
            // 0x1p30 is 2^30 bytes per GB, so an approxRamGb of 2.5 allows files under
            // 2,684,354,560 bytes.
            EXPECT_LT(double(*model.sizeBytes), model.approxRamGb * 0x1p30) << id;   // the file fits its own estimate
        }
        for (const QString &tier : model.tiers)
            EXPECT_TRUE(tierIds.contains(tier)) << id << " " << tier.toStdString();
        if (model.recommendedTier) {
            EXPECT_TRUE(tierIds.contains(*model.recommendedTier)) << id;
        }
    }
    for (const QString &role : roles) {
        int defaults = 0;
        for (const CatalogModel &model : catalog.models)
            defaults += model.role == role && model.recommendedDefault.value_or(false);
        EXPECT_EQ(defaults, 1) << role.toStdString();
    }
}

// Tiers come from the processor name and memory together; a low-power name can still rank high
// with enough memory, and an unknown name goes by memory alone.
TEST(BundledCatalog, ProcessorsFoundOnLinuxLandInSensibleTiers)
{
    const ModelCatalog catalog = bundled();
    const struct
    {
        double ram;
        const char *chip;
        const char *tier;
    } cases[] = {
        {7.6, "11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz", "compact"},
        {15.5, "AMD Ryzen 7 7840U w/ Radeon 780M Graphics", "balanced"},
        {15.5, "Intel(R) Core(TM) Ultra 7 155H", "balanced"},
        {31.2, "Intel(R) Xeon(R) W-2245 CPU @ 3.90GHz", "performance"},
        {62.7, "AMD Ryzen Threadripper PRO 5955WX 16-Cores", "workstation"},
        {7.6, "M1", "compact"},
        {7.6, "Intel(R) Celeron(R) N4020 CPU @ 1.10GHz", "efficiency"},
        {15.5, "Intel(R) N100", "efficiency"},
        {7.8, "Cortex-A76", "efficiency"},
        {3.7, "Cortex-A72", "efficiency"},
        {31.2, "Intel(R) Pentium(R) Gold 7505", "performance"},   // low-power, but plenty of memory
        {15.5, "local hardware", "balanced"},                     // unknown processors go by memory
        {62.7, "Neoverse-N1", "workstation"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(catalog.resolveTier(machine(c.ram, QString::fromLatin1(c.chip))), QString::fromLatin1(c.tier))
            << c.chip << " " << c.ram;
}

// 8, 16, 32 and 64 GB as a Mac counts them, and as Linux reports the same machines (the
// kernel keeps some memory back).
TEST(BundledCatalog, RecommendsEveryRoleOnCommonMachinesInBothLanguages)
{
    const ModelCatalog catalog = bundled();
    const double memories[] = {8, 16, 32, 64, 7.6, 15.5, 31.2, 62.7};
    const QString chips[] = {QStringLiteral("11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz"),
                             QStringLiteral("AMD Ryzen 9 7950X 16-Core Processor"), QStringLiteral("local hardware")};
    for (const double ram : memories) {
        for (const QString &chip : chips) {
            for (const QString &language : {QStringLiteral("en"), QStringLiteral("es-ES")}) {
                for (const QString &role : roles) {
                    const QList<CatalogModel> picks = catalog.recommended(machine(ram, chip), role, language);
                    const std::string where = role.toStdString() + " " + std::to_string(ram) + " GB "
                                              + chip.toStdString() + " " + language.toStdString();
                    ASSERT_FALSE(picks.isEmpty()) << where;
                    EXPECT_TRUE(picks.first().supports(language)) << where;
                    for (const CatalogModel &pick : picks)
                        EXPECT_LE(pick.minRamGb, ram + 0.1) << where << " " << pick.id.toStdString();
                }
            }
        }
    }
}

// The first reasoning pick depends on memory and processor only; it is the same in English and
// Spanish.
TEST(BundledCatalog, FirstChatModelGrowsWithTheMachine)
{
    const ModelCatalog catalog = bundled();
    const struct
    {
        double ram;
        const char *chip;
        const char *first;
    } cases[] = {
        {3.7, "Cortex-A72", "llama-3.2-3b-instruct-q4km"},
        {7.6, "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz", "qwen3-4b-q4km"},
        {15.5, "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz", "qwen3-8b-q4km"},
        {31.2, "AMD Ryzen 9 5900X 12-Core Processor", "qwen3-14b-q4km"},
        {62.7, "AMD Ryzen 9 5900X 12-Core Processor", "qwen3-30b-a3b-q4km"},
    };
    for (const auto &c : cases) {
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("es")}) {
            const QList<CatalogModel> picks =
                catalog.recommended(machine(c.ram, QString::fromLatin1(c.chip)), QStringLiteral("reasoning"), language);
            ASSERT_FALSE(picks.isEmpty());
            EXPECT_EQ(picks.first().id, QString::fromLatin1(c.first)) << c.ram << " " << language.toStdString();
        }
    }
}

TEST(BundledCatalog, SpanishSpeakersGetModelsThatServeSpanishFirst)
{
    const ModelCatalog catalog = bundled();
    // On a low-power board the small English-and-Chinese vision model is the tier's pick in
    // English, but a Spanish interface puts a Spanish-speaking one first.
    const MachineProfile board = machine(7.8, QStringLiteral("Cortex-A76"));
    EXPECT_EQ(catalog.recommended(board, "vision", "en").first().id, "qwen2.5-vl-3b-instruct-q4km");
    EXPECT_EQ(catalog.recommended(board, "vision", "es").first().id, "gemma-3-4b-it-q4km");
    EXPECT_EQ(catalog.recommended(board, "embedding", "en").first().id, "nomic-embed-text-v1.5-q8");
    // For embedding the Spanish pick is not named; it only has to serve Spanish.
    EXPECT_TRUE(catalog.recommended(board, "embedding", "es").first().supports("es"));
}

} // namespace
