#include "runtime/ModelCatalog.h"

#include "json/Json.h"

#include "OrvantaTest.h"

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::OrvantaTest;
using CatalogModel = ModelCatalog::CatalogModel;
using CatalogTier = ModelCatalog::CatalogTier;

// Readable failure messages for texts and lists of texts.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

MachineProfile machine(double ram, const QString &chip = QStringLiteral("Intel(R) Core(TM) i5-8250U"))
{
    return MachineProfile{chip, QStringLiteral("PC"), QStringLiteral("PC"), ram, QStringLiteral("x86_64"), std::nullopt};
}

CatalogModel model(const QString &id, double approx = 1.0, double minRam = 0.0)
{
    CatalogModel m;
    m.id = id;
    m.role = QStringLiteral("reasoning");
    m.name = id;
    m.file = id + QStringLiteral(".gguf");
    m.approxRamGb = approx;
    m.minRamGb = minRam;
    m.quality = 50;
    m.speed = 50;
    return m;
}

QStringList ids(const QList<CatalogModel> &models)
{
    QStringList result;
    for (const CatalogModel &m : models)
        result.append(m.id);
    return result;
}

// ---- tiers --------------------------------------------------------------------------------

TEST(ModelCatalogTiers, FirstPassNeedsAChipSecondPassOnlyTheRange)
{
    ModelCatalog catalog;
    catalog.tiers = {
        CatalogTier{"A", 8, 16, {"M1"}, "A"},
        CatalogTier{"B", 16, 32, {"m2"}, "B"},
        CatalogTier{"C", 32, 64, {}, "C"},
        CatalogTier{"D", 32, 64, {"Ryzen"}, "D"},
        CatalogTier{"E", 64, 128, {""}, "E"},
    };
    const struct
    {
        double ram;
        const char *chip;
        std::optional<QString> tier;
    } cases[] = {
        {16, "M2", "B"},                        // first pass: B holds 16 and names M2
        {16, "M3", "A"},                        // second pass: A comes first and holds 16
        {16, "M2 Pro", "B"},                    // "m2" is in "M2 Pro", whatever the case
        {12, "Intel(R) Core(TM) i7", "A"},
        {40, "AMD Ryzen 9 7950X", "D"},         // a tier without chips yields to one that names it
        {40, "Intel(R) Xeon(R)", "C"},          // …and is found by the second pass
        {100, "AMD Ryzen 9 7950X", "E"},        // a blank piece never matches, the range still does
        {200, "M2", std::nullopt},
        {7.9, "M1", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(catalog.resolveTier(machine(c.ram, QString::fromLatin1(c.chip))), c.tier) << c.ram << " " << c.chip;
}

// ---- filters ------------------------------------------------------------------------------

TEST(ModelCatalogFilters, MemoryAndFitBoundsAreInclusive)
{
    ModelCatalog catalog;
    catalog.tiers = {CatalogTier{"small", 0, 12, {}, "small"}};
    catalog.models = {
        model("min-8.1", 1.0, 8.1),
        model("min-8.11", 1.0, 8.11),
        model("approx-4.4", 4.4),
        model("approx-4.5", 4.5),
        model("approx-4.5-in-tier", 4.5),
        model("approx-4.5-other-tier", 4.5),
    };
    catalog.models[4].tiers = {"small"};
    catalog.models[5].tiers = {"big"};
    // The survivors come larger first, the last of the sort keys.
    EXPECT_EQ(ids(catalog.recommended(machine(8), "reasoning", "en")),
              (QStringList{"approx-4.5-in-tier", "approx-4.4", "min-8.1"}));
}

TEST(ModelCatalogFilters, RoleMustMatchExactly)
{
    ModelCatalog catalog;
    catalog.models = {model("chat"), model("Chat"), model("embed")};
    catalog.models[1].role = "Reasoning";
    catalog.models[2].role = "embedding";
    EXPECT_EQ(ids(catalog.recommended(machine(16), "reasoning", "en")), QStringList{"chat"});
    EXPECT_EQ(ids(catalog.recommended(machine(16), "embedding", "en")), QStringList{"embed"});
    EXPECT_TRUE(catalog.recommended(machine(16), "vision", "en").isEmpty());
}

TEST(ModelCatalogFilters, MachineNoTierHoldsUsesTheBalancedTier)
{
    ModelCatalog catalog;
    catalog.tiers = {CatalogTier{"balanced", 12, 24, {}, "Balanced"}};
    catalog.models = {model("listed", 50.0), model("unlisted", 50.0)};
    catalog.models[0].tiers = {"balanced"};
    // 8 GB lies in no tier: "balanced" stands in, so the listed model passes the fit filter.
    EXPECT_EQ(ids(catalog.recommended(machine(8), "reasoning", "en")), QStringList{"listed"});
}

TEST(ModelCatalogFilters, UnknownMemoryKeepsOnlyModelsForAnyMachine)
{
    ModelCatalog catalog;
    catalog.tiers = {CatalogTier{"any", 0, 4, {}, "Any"}};
    catalog.models = {model("tiny", 50.0, 0.1), model("small", 50.0, 0.2)};
    catalog.models[0].tiers = {"any"};
    catalog.models[1].tiers = {"any"};
    EXPECT_EQ(catalog.resolveTier(machine(0)), "any");
    EXPECT_EQ(ids(catalog.recommended(machine(0), "reasoning", "en")), QStringList{"tiny"});
}

// ---- order --------------------------------------------------------------------------------

TEST(ModelCatalogOrder, EachKeyDecidesWhenTheKeysBeforeItTie)
{
    ModelCatalog catalog;
    catalog.tiers = {CatalogTier{"mid", 0, 64, {"Core"}, "Mid"}};
    // Listed in the reverse of the expected order (but for the two that tie at every key);
    // each model differs from the one listed before it at one key only.
    CatalogModel ties2 = model("tie-2", 1.0);
    CatalogModel ties1 = model("tie-1", 1.0);
    CatalogModel larger = model("larger", 2.0);
    CatalogModel better = model("better", 1.0);
    better.quality = 51;
    CatalogModel byDefault = model("default", 1.0);
    byDefault.recommendedDefault = true;
    CatalogModel tierPick = model("tier-pick", 1.0);
    tierPick.recommendedTier = "mid";
    tierPick.quality = 1;
    CatalogModel spanish = model("spanish", 0.5);
    spanish.languages = QStringList{"es"};
    spanish.quality = 0;
    catalog.models = {ties1, ties2, larger, better, byDefault, tierPick, spanish};
    EXPECT_EQ(ids(catalog.recommended(machine(16), "reasoning", "es-ES")),
              (QStringList{"spanish", "tier-pick", "default", "better", "larger", "tie-1", "tie-2"}));

    // In English the Spanish-only model is the one that does not serve the language.
    EXPECT_EQ(ids(catalog.recommended(machine(16), "reasoning", "en")),
              (QStringList{"tier-pick", "default", "better", "larger", "tie-1", "tie-2", "spanish"}));
}

TEST(ModelCatalogOrder, AbsentTierAndDefaultNeverCountAsAPick)
{
    ModelCatalog catalog;   // no tiers: the machine's tier is "balanced"
    CatalogModel absent = model("absent");
    absent.quality = 90;
    CatalogModel explicitFalse = model("false");
    explicitFalse.recommendedDefault = false;
    explicitFalse.quality = 80;
    CatalogModel balanced = model("balanced-pick");
    balanced.recommendedTier = "balanced";
    balanced.quality = 10;
    catalog.models = {explicitFalse, absent, balanced};
    EXPECT_EQ(ids(catalog.recommended(machine(16), "reasoning", "en")),
              (QStringList{"balanced-pick", "absent", "false"}));
}

// ---- languages and names ------------------------------------------------------------------

TEST(ModelCatalogLanguages, ModelServesALanguageByItsFirstTwoLetters)
{
    const struct
    {
        std::optional<QStringList> languages;
        const char *language;
        bool served;
    } cases[] = {
        {std::nullopt, "en-US", true},
        {std::nullopt, "es-ES", false},
        {QStringList{"multilingual"}, "es", true},
        {QStringList{"multilingual"}, "ja-JP", true},
        {QStringList{"en", "es"}, "ES", true},        // the language is lower-cased…
        {QStringList{"ES"}, "es", false},             // …the entries are not
        {QStringList{"es-419"}, "es-MX", true},       // an entry that begins with the key
        {QStringList{}, "en", false},                 // an empty list serves nothing
        {QStringList{}, "", false},
        {QStringList{"fr"}, "", true},                // every entry begins with an empty key
        {QStringList{"e"}, "es", false},
        {QStringList{"es"}, "e", true},               // a one-letter language is taken whole
    };
    for (const auto &c : cases) {
        CatalogModel m = model("m");
        m.languages = c.languages;
        EXPECT_EQ(m.supports(QString::fromLatin1(c.language)), c.served)
            << c.language << " " << (c.languages ? c.languages->join(',').toStdString() : "absent");
    }
}

TEST(ModelCatalogLanguages, DisplayNameUsesANonEmptySpanishName)
{
    CatalogModel m = model("m");
    m.name = "Vision model";
    EXPECT_EQ(m.displayName(true), "Vision model");
    m.nameEs = QString();
    EXPECT_EQ(m.displayName(true), "Vision model");
    m.nameEs = "Modelo de visión";
    EXPECT_EQ(m.displayName(true), "Modelo de visión");
    EXPECT_EQ(m.displayName(false), "Vision model");
}

// ---- decoding -----------------------------------------------------------------------------

const QByteArray fullCatalog = R"({
  "version": "3",
  "comment": "keys nobody reads are ignored",
  "tiers": [ { "id": "balanced", "label": "Balanced", "min_ram_gb": 12, "max_ram_gb": 24.5, "chips": ["Core"] } ],
  "models": [
    { "id": "full", "role": "reasoning", "name": "Full", "file": "full.gguf", "tiers": ["balanced"],
      "quality": 7, "speed": -2, "notes": "n", "languages": ["en", "es"], "alias": "full-old.gguf",
      "approx_ram_gb": 6.5, "min_ram_gb": 12, "recommended_default": true, "recommended_tier": "balanced",
      "notes_es": "n es", "name_es": "Completo", "hf_repo": "org/full-GGUF", "hf_file": "full.gguf",
      "size_bytes": 5027783488 },
    { "id": "bare", "role": "embedding", "name": "Bare", "file": "bare.gguf", "tiers": [],
      "quality": 1, "speed": 1, "approx_ram_gb": 1, "min_ram_gb": 0, "notes": null, "size_bytes": null }
  ]
})";

TEST(ModelCatalogDecoding, KeysMapToFieldsAndAbsentOrNullOptionalsStayAbsent)
{
    const ModelCatalog catalog = ModelCatalog::decode(fullCatalog);
    EXPECT_EQ(catalog.version, "3");
    ASSERT_EQ(catalog.tiers.size(), 1);
    EXPECT_EQ(catalog.tiers[0], (CatalogTier{"balanced", 12, 24.5, {"Core"}, "Balanced"}));
    ASSERT_EQ(catalog.models.size(), 2);

    const CatalogModel &full = catalog.models[0];
    EXPECT_EQ(full.id, "full");
    EXPECT_EQ(full.role, "reasoning");
    EXPECT_EQ(full.name, "Full");
    EXPECT_EQ(full.file, "full.gguf");
    EXPECT_EQ(full.approxRamGb, 6.5);
    EXPECT_EQ(full.minRamGb, 12.0);
    EXPECT_EQ(full.tiers, QStringList{"balanced"});
    EXPECT_EQ(full.quality, 7);
    EXPECT_EQ(full.speed, -2);
    EXPECT_EQ(full.notes, "n");
    EXPECT_EQ(full.notesEs, "n es");
    EXPECT_EQ(full.nameEs, "Completo");
    EXPECT_EQ(full.languages, (QStringList{"en", "es"}));
    EXPECT_EQ(full.recommendedDefault, true);
    EXPECT_EQ(full.recommendedTier, "balanced");
    EXPECT_EQ(full.hfRepo, "org/full-GGUF");
    EXPECT_EQ(full.hfFile, "full.gguf");
    EXPECT_EQ(full.alias, "full-old.gguf");
    EXPECT_EQ(full.sizeBytes, 5027783488LL);

    const CatalogModel &bare = catalog.models[1];
    EXPECT_EQ(bare.approxRamGb, 1.0);
    EXPECT_FALSE(bare.notes || bare.notesEs || bare.nameEs || bare.languages || bare.recommendedDefault
                 || bare.recommendedTier || bare.hfRepo || bare.hfFile || bare.alias || bare.sizeBytes);
}

TEST(ModelCatalogDecoding, EncodingWritesTheSameKeysLeavesAbsentOnesOutAndReadsBack)
{
    const ModelCatalog catalog = ModelCatalog::decode(fullCatalog);
    const QByteArray encoded = catalog.encode();
    EXPECT_EQ(ModelCatalog::decode(encoded), catalog);

    const QCborMap root = Json::parse(encoded).toMap();
    const QCborMap bare = root.value(QStringLiteral("models")).toArray().at(1).toMap();
    QStringList keys;
    for (auto it = bare.begin(); it != bare.end(); ++it)
        keys.append(it.key().toString());
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"approx_ram_gb", "file", "id", "min_ram_gb", "name", "quality", "role", "speed",
                                 "tiers"}));
    EXPECT_TRUE(root.value(QStringLiteral("models")).toArray().at(0).toMap().contains(QStringLiteral("size_bytes")));
}

TEST(ModelCatalogDecoding, SchemaViolationsFailTheWholeCatalog)
{
    const QByteArray model = R"({"id": "m", "role": "reasoning", "name": "M", "file": "m.gguf", "tiers": [],
                                 "quality": 1, "speed": 1, "approx_ram_gb": 1, "min_ram_gb": 0)";
    const auto catalogWith = [](const QByteArray &models, const QByteArray &tiers = "[]") {
        return R"({"version": "1", "tiers": )" + tiers + R"(, "models": [)" + models + "]}";
    };
    const struct
    {
        const char *what;
        QByteArray json;
        DecodingError::Kind kind;
        const char *path;
        const char *key;
    } cases[] = {
        {"missing approx_ram_gb",
         catalogWith(R"({"id": "m", "role": "r", "name": "M", "file": "f", "tiers": [], "quality": 1, "speed": 1,
                        "min_ram_gb": 0})"),
         DecodingError::Kind::keyNotFound, "models.Index 0", "approx_ram_gb"},
        {"fractional quality", catalogWith(QByteArray(model).replace("\"quality\": 1", "\"quality\": 7.5") + "}"),
         DecodingError::Kind::typeMismatch, "models.Index 0.quality", ""},
        {"quality written with an exponent", catalogWith(QByteArray(model).replace("\"quality\": 1", "\"quality\": 1e1") + "}"),
         DecodingError::Kind::typeMismatch, "models.Index 0.quality", ""},
        {"fractional size", catalogWith(model + R"(, "size_bytes": 1.5})"), DecodingError::Kind::typeMismatch,
         "models.Index 0.size_bytes", ""},
        {"speed as text", catalogWith(QByteArray(model).replace("\"speed\": 1", "\"speed\": \"1\"") + "}"),
         DecodingError::Kind::typeMismatch, "models.Index 0.speed", ""},
        {"memory as text", catalogWith(QByteArray(model).replace("\"min_ram_gb\": 0", "\"min_ram_gb\": \"8\"") + "}"),
         DecodingError::Kind::typeMismatch, "models.Index 0.min_ram_gb", ""},
        {"required value null", catalogWith(QByteArray(model).replace("\"name\": \"M\"", "\"name\": null") + "}"),
         DecodingError::Kind::valueNotFound, "models.Index 0.name", ""},
        {"optional of the wrong type", catalogWith(model + R"(, "recommended_default": "yes"})"),
         DecodingError::Kind::typeMismatch, "models.Index 0.recommended_default", ""},
        {"languages not a list", catalogWith(model + R"(, "languages": "es"})"), DecodingError::Kind::typeMismatch,
         "models.Index 0.languages", ""},
        {"keys are read in order: notes before approx_ram_gb",
         catalogWith(R"({"id": "m", "role": "r", "name": "M", "file": "f", "tiers": [], "quality": 1, "speed": 1,
                        "notes": 5, "min_ram_gb": 0})"),
         DecodingError::Kind::typeMismatch, "models.Index 0.notes", ""},
        {"a bad second model", catalogWith(model + "}, " + QByteArray(model).replace("\"tiers\": []", "\"tiers\": [1]") + "}"),
         DecodingError::Kind::typeMismatch, "models.Index 1.tiers.Index 0", ""},
        {"tier chips not a list", catalogWith(model + "}", R"([{"id": "t", "chips": "Core", "label": "T",
                                                              "min_ram_gb": 0, "max_ram_gb": 1}])"),
         DecodingError::Kind::typeMismatch, "tiers.Index 0.chips", ""},
        {"tier without a range", catalogWith(model + "}", R"([{"id": "t", "chips": [], "label": "T", "min_ram_gb": 0}])"),
         DecodingError::Kind::keyNotFound, "tiers.Index 0", "max_ram_gb"},
        {"no version", R"({"tiers": [], "models": []})", DecodingError::Kind::keyNotFound, "", "version"},
        {"not an object", "[]", DecodingError::Kind::typeMismatch, "", ""},
        {"not JSON", "{\"version\": ", DecodingError::Kind::dataCorrupted, "", ""},
    };
    for (const auto &c : cases) {
        try {
            ModelCatalog::decode(c.json);
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), c.kind) << c.what << ": " << error.formatted().toStdString();
            EXPECT_EQ(error.codingPathText(), QString::fromLatin1(c.path)) << c.what;
            if (*c.key) {
                EXPECT_EQ(error.key(), QString::fromLatin1(c.key)) << c.what;
            }
        }
    }
}

class ModelCatalogLoadTest : public OrvantaTest
{
};

TEST_F(ModelCatalogLoadTest, LoadGivesNothingForAMissingOrBrokenFileAndNeverThrows)
{
    EXPECT_FALSE(ModelCatalog::load(home() + "/missing.json"));

    const QString broken = home() + "/broken.json";
    QByteArray json = fullCatalog;
    json.replace("\"approx_ram_gb\": 1,", "");   // the second model loses a required key
    writeFile(broken, json);
    EXPECT_FALSE(ModelCatalog::load(broken));     // nothing partial survives

    const QString good = home() + "/good.json";
    writeFile(good, fullCatalog);
    const std::optional<ModelCatalog> loaded = ModelCatalog::load(good);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, ModelCatalog::decode(fullCatalog));
}

} // namespace
