// The capabilities pane's list of tool servers: which ones it shows, and their names.
#include "ToolServerList.h"

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

// One display-name case: the gtest suffix for the case, the raw server name, and the text the pane
// should show.
struct NameCase
{
    const char *name;
    QString server;
    QString shown;
};

class DisplayNameTest : public ::testing::TestWithParam<NameCase>
{
};

// As the cases trace, underscores and blanks split words and each underscore becomes one blank.
// Each word is lowercased, then its first letter is capitalised. So "mY_sQL_Server" becomes mY,
// sQL, Server, which becomes "My Sql Server". A hyphen does not split a word, and a leading digit
// stays as it is, so "2FA" becomes "2fa". Accented capitals such as Ñ and Ú follow the same rule.
TEST_P(DisplayNameTest, UnderscoresBecomeBlanksAndEachWordIsCapitalised)
{
    EXPECT_EQ(ToolServerList::displayName(GetParam().server), GetParam().shown);
}

// The lambda names each instance after its case's name field. This keeps the test names readable
// and unique.
INSTANTIATE_TEST_SUITE_P(
    Names, DisplayNameTest,
    ::testing::Values(NameCase{"LowerCaseWords", QStringLiteral("web_search"), QStringLiteral("Web Search")},
                      NameCase{"OneWord", QStringLiteral("filesystem"), QStringLiteral("Filesystem")},
                      NameCase{"AllCapitals", QStringLiteral("GITHUB_TOOLS"), QStringLiteral("Github Tools")},
                      NameCase{"MixedCase", QStringLiteral("mY_sQL_Server"), QStringLiteral("My Sql Server")},
                      NameCase{"DoubledUnderscoreKeepsBothBlanks", QStringLiteral("my__tool"), QStringLiteral("My  Tool")},
                      NameCase{"LeadingAndTrailingUnderscores", QStringLiteral("_private_"), QStringLiteral(" Private ")},
                      NameCase{"HyphenJoinsAWord", QStringLiteral("mcp-server_x"), QStringLiteral("Mcp-server X")},
                      NameCase{"BlanksSplitWordsToo", QStringLiteral("already spaced"), QStringLiteral("Already Spaced")},
                      NameCase{"DigitFirst", QStringLiteral("2FA_helper"), QStringLiteral("2fa Helper")},
                      NameCase{"Accents", QStringLiteral("ñandú_BÚSQUEDA"), QStringLiteral("Ñandú Búsqueda")},
                      NameCase{"OneLetter", QStringLiteral("x"), QStringLiteral("X")},
                      NameCase{"Empty", QString(), QString()}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

// Builds a server record with only a name and the stdio type. The name is the field the filter
// under test looks at.
MCPPluginDTO server(const QString &name)
{
    MCPPluginDTO record;
    record.name = name;
    record.type = QStringLiteral("stdio");
    return record;
}

// Reduces a list of records to their names, in order, so a filter result can be compared with a
// string list.
QStringList names(const QList<MCPPluginDTO> &servers)
{
    QStringList out;
    for (const MCPPluginDTO &record : servers)
        out.append(record.name);
    return out;
}

// One filter case: the names the engine reports, and the names that should remain after filtering,
// in order.
struct FilterCase
{
    const char *name;
    QStringList servers;
    QStringList shown;
};

class VisibleServersTest : public ::testing::TestWithParam<FilterCase>
{
};

// Only the exact strings web_search and system_auditor are dropped. Any difference in case or a
// trailing blank keeps the record. Other records keep their order, and duplicate names are not
// merged.
TEST_P(VisibleServersTest, OnlyTheTwoBuiltInNamesAreLeftOut)
{
    QList<MCPPluginDTO> servers;
    for (const QString &name : GetParam().servers)
        servers.append(server(name));
    EXPECT_EQ(names(ToolServerList::visible(servers)), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, VisibleServersTest,
    ::testing::Values(
        FilterCase{"Empty", {}, {}},
        FilterCase{"OnlyBuiltIn", {QStringLiteral("web_search"), QStringLiteral("system_auditor")}, {}},
        FilterCase{"OrderKept",
                   {QStringLiteral("zeta"), QStringLiteral("web_search"), QStringLiteral("alpha"), QStringLiteral("system_auditor"),
                    QStringLiteral("mid")},
                   {QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("mid")}},
        FilterCase{"CaseMatters",
                   {QStringLiteral("Web_Search"), QStringLiteral("SYSTEM_AUDITOR"), QStringLiteral("web_search ")},
                   {QStringLiteral("Web_Search"), QStringLiteral("SYSTEM_AUDITOR"), QStringLiteral("web_search ")}},
        FilterCase{"SameNameTwice", {QStringLiteral("tool"), QStringLiteral("tool")}, {QStringLiteral("tool"), QStringLiteral("tool")}}),
    [](const ::testing::TestParamInfo<FilterCase> &info) { return std::string(info.param.name); });

} // namespace
