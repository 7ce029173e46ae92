// The engine's configuration file: one value changed, everything else as it was.
#include "runtime/EngineConfigFile.h"

#include "OrvantaTest.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace orvanta;
using namespace orvanta::test;

namespace {

using Outcome = EngineConfigFile::Outcome;

// The config sits under the test home at the path the engine's profile file would use.
class EngineConfigFileTest : public OrvantaTest
{
protected:
    QString path() const { return home() + QStringLiteral("/.pelmora/config/kavrin.json"); }
};

TEST_F(EngineConfigFileTest, AnEmptyObjectGetsTheWholePath)
{
    writeFile(path(), "{}");
    EXPECT_EQ(EngineConfigFile::setActiveModel(path(), QStringLiteral("qwen.gguf")), Outcome::written);
    // Missing objects are made along profiles.kavrin.model; output uses two-space indents, " : "
    // between key and value, and ends with a newline.
    EXPECT_EQ(readFile(path()), "{\n  \"profiles\" : {\n    \"kavrin\" : {\n      \"model\" : \"qwen.gguf\"\n    }\n  }\n}\n");
}

TEST_F(EngineConfigFileTest, EveryOtherValueSurvivesExactlyAndKeysAreSorted)
{
    // 18446744073709551615 and 9007199254740993 (one more than 2^53) cannot survive a double, and
    // -0, 1.50, 2e10 and 1E-3 would be respelled by one, so matching output shows numbers are kept
    // as written; escapes come back as UTF-8 text, and of two "dup" keys the last one wins.
    writeFile(path(), R"({"zeta": 18446744073709551615, "alpha": {"ids": [9007199254740993, -0, 1.50, 2e10, 1E-3]},
        "profiles": {"other": {"model": "x", "ctx": 32768}, "kavrin": {"model": "old", "threads": 8, "gpu": true}},
        "text": "línea\n\"dos\" \u00e9 \ud83d\ude00", "nothing": null, "dup": 1, "dup": 2})");
    ASSERT_EQ(EngineConfigFile::setActiveModel(path(), QStringLiteral("new.gguf")), Outcome::written);
    EXPECT_EQ(QString::fromUtf8(readFile(path())), QStringLiteral(R"({
  "alpha" : {
    "ids" : [
      9007199254740993,
      -0,
      1.50,
      2e10,
      1E-3
    ]
  },
  "dup" : 2,
  "nothing" : null,
  "profiles" : {
    "kavrin" : {
      "gpu" : true,
      "model" : "new.gguf",
      "threads" : 8
    },
    "other" : {
      "ctx" : 32768,
      "model" : "x"
    }
  },
  "text" : "línea\n\"dos\" é 😀",
  "zeta" : 18446744073709551615
}
)"));
}

TEST_F(EngineConfigFileTest, ValuesInTheWayAreReplacedByObjects)
{
    // An array where an object must go is replaced by one, while "keep" beside it stays.
    writeFile(path(), R"({"profiles": ["not", "an", "object"], "keep": 1})");
    ASSERT_EQ(EngineConfigFile::setActiveModel(path(), QStringLiteral("m.gguf")), Outcome::written);
    EXPECT_EQ(readFile(path()), "{\n  \"keep\" : 1,\n  \"profiles\" : {\n    \"kavrin\" : {\n      \"model\" : \"m.gguf\"\n    }\n  }\n}\n");
    writeFile(path(), R"({"profiles": {"kavrin": "text"}})");
    ASSERT_EQ(EngineConfigFile::setActiveModel(path(), QStringLiteral("m.gguf")), Outcome::written);
    EXPECT_EQ(readFile(path()), "{\n  \"profiles\" : {\n    \"kavrin\" : {\n      \"model\" : \"m.gguf\"\n    }\n  }\n}\n");
}

TEST_F(EngineConfigFileTest, FilesThatAreNotAnObjectAreLeftAlone)
{
    // A missing file is reported as missing and is not created.
    EXPECT_EQ(EngineConfigFile::setActiveModel(path(), QStringLiteral("m")), Outcome::missing);
    EXPECT_FALSE(QFile::exists(path()));

    const struct
    {
        QByteArray text;
        Outcome outcome;
    } cases[] = {
        {"[1, 2]", Outcome::notAnObject},
        {"\"text\"", Outcome::notAnObject},
        {"12", Outcome::notAnObject},
        {"{\"a\": }", Outcome::malformed},
        {"{\"a\": 1.2.3}", Outcome::malformed},
        {"{\"a\": 01}", Outcome::malformed},
        {"", Outcome::malformed},
    };
    for (const auto &c : cases) {
        writeFile(path(), c.text);
        EXPECT_EQ(EngineConfigFile::setActiveModel(path(), QStringLiteral("m")), c.outcome) << c.text.constData();
        // Whatever the outcome, the file keeps its exact bytes.
        EXPECT_EQ(readFile(path()), c.text);
    }

    // A file that cannot be read (root reads everything).
    if (::geteuid() != 0) {
        writeFile(path(), "{}");
        // Write-only permission makes the read fail; read permission is put back so the contents
        // can be checked afterwards.
        QFile::setPermissions(path(), QFile::WriteOwner);
        EXPECT_EQ(EngineConfigFile::setActiveModel(path(), QStringLiteral("m")), Outcome::unreadable);
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(readFile(path()), "{}");
    }
}

TEST_F(EngineConfigFileTest, TheFilesModeAndLinkAreKept)
{
    // The real file sits elsewhere and the config path becomes a link to it; the write must go
    // through the link and keep the real file's 0640 mode.
    const QString real = home() + QStringLiteral("/engine-config/real.json");
    writeFile(real, "{}");
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(real, mode));
    writeFile(path(), "");
    QFile::remove(path());
    ASSERT_TRUE(QFile::link(real, path()));

    ASSERT_EQ(EngineConfigFile::setActiveModel(path(), QStringLiteral("m.gguf")), Outcome::written);
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_TRUE(readFile(real).contains("\"model\" : \"m.gguf\""));
    // Only the nine owner, group and other bits are compared, since QFile permissions also carry
    // the current-user bits.
    EXPECT_EQ(QFileInfo(real).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                                | QFile::WriteOther | QFile::ExeOther),
              mode);
}

} // namespace
