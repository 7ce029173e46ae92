#include "conversation/ChatHistoryStore.h"

#include "platform/Paths.h"

#include "OrvantaTest.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <sys/stat.h>

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::OrvantaTest;

namespace {

class ChatHistoryStoreTest : public OrvantaTest
{
protected:
    static QDateTime at(int second, int msec = 0)
    {
        return QDateTime(QDate(2026, 3, 5), QTime(14, 7, second, msec), QTimeZone::utc());
    }

    static PersistedMessage numbered(int n)
    {
        return PersistedMessage(QUuid::createUuid(), n % 2 ? QStringLiteral("robot") : QStringLiteral("user"),
                                QStringLiteral("message %1").arg(n), at(n % 60));
    }

    static QList<PersistedMessage> numberedList(int count)
    {
        QList<PersistedMessage> list;
        for (int n = 1; n <= count; ++n)
            list.append(numbered(n));
        return list;
    }

    static QStringList setAsideFiles()
    {
        return QDir(Paths::appSupportDir()).entryList({QStringLiteral("chat_history.json.corrupt-*")}, QDir::Files);
    }
};

TEST_F(ChatHistoryStoreTest, NoFileLoadsEmptyAndCreatesTheFolder)
{
    ASSERT_FALSE(QFileInfo::exists(Paths::appSupportDir()));
    EXPECT_TRUE(ChatHistoryStore::load().isEmpty());
    EXPECT_TRUE(QFileInfo(Paths::appSupportDir()).isDir());
    EXPECT_EQ(ChatHistoryStore::fileURL(), Paths::dataHome() + QStringLiteral("/Pelmora/Orvanta/chat_history.json"));
    EXPECT_TRUE(setAsideFiles().isEmpty());
}

TEST_F(ChatHistoryStoreTest, WritesCompactJsonWithUpperCaseIdsAndWholeSecondDates)
{
    const QUuid id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    ChatHistoryStore::save({
        PersistedMessage(id, QStringLiteral("user"), QStringLiteral("¿Qué es RAG?"), at(9, 734)),
        PersistedMessage(id, QStringLiteral("robot"), QStringLiteral("Una técnica."), at(10), 812,
                         QStringList{QStringLiteral("notas.pdf"), QStringLiteral("rag.md")}),
    });
    EXPECT_EQ(QString::fromUtf8(readFile(ChatHistoryStore::fileURL())),
              QStringLiteral(R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"user","text":"¿Qué es RAG?",)"
                             R"("timestamp":"2026-03-05T14:07:09Z"},)"
                             R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"robot","text":"Una técnica.",)"
                             R"("timestamp":"2026-03-05T14:07:10Z","latencyMs":812,"sources":["notas.pdf","rag.md"]}])"));
}

TEST_F(ChatHistoryStoreTest, RoundTripKeepsEverythingButTheSubSecondPart)
{
    const QList<PersistedMessage> saved = {
        PersistedMessage(QUuid::createUuid(), QStringLiteral("user"), QStringLiteral("hola\n  dos líneas "), at(1, 999)),
        PersistedMessage(QUuid::createUuid(), QStringLiteral("robot"), QStringLiteral("👋🏽 ¡Hola!"), at(2), 0, QStringList{}),
        PersistedMessage(QUuid::createUuid(), QStringLiteral("system"), QStringLiteral("Listo"), at(3)),
        PersistedMessage(QUuid::createUuid(), QStringLiteral("narrator"), QString(), at(4), -5),
    };
    ChatHistoryStore::save(saved);
    const QList<PersistedMessage> loaded = ChatHistoryStore::load();

    QList<PersistedMessage> expected = saved;
    expected[0].timestamp = at(1);
    EXPECT_EQ(loaded, expected);
    EXPECT_FALSE(loaded[0].latencyMs.has_value());
    EXPECT_FALSE(loaded[0].sources.has_value());
    EXPECT_EQ(loaded[3].role, QStringLiteral("narrator"));
}

TEST_F(ChatHistoryStoreTest, KeepsTheNewest500)
{
    const struct
    {
        int given;
        int written;
    } cases[] = {{499, 499}, {500, 500}, {501, 500}, {1203, 500}};
    for (const auto &c : cases) {
        const QList<PersistedMessage> list = numberedList(c.given);
        ChatHistoryStore::save(list);
        const QList<PersistedMessage> loaded = ChatHistoryStore::load();
        ASSERT_EQ(loaded.size(), c.written) << c.given;
        EXPECT_EQ(loaded.first(), list.at(c.given - c.written)) << c.given;
        EXPECT_EQ(loaded.last(), list.last()) << c.given;
    }
}

TEST_F(ChatHistoryStoreTest, ClearLeavesAnEmptyListOnDisk)
{
    ChatHistoryStore::save(numberedList(3));
    ChatHistoryStore::clear();
    EXPECT_EQ(readFile(ChatHistoryStore::fileURL()), QByteArray("[]"));
    EXPECT_TRUE(ChatHistoryStore::load().isEmpty());
}

TEST_F(ChatHistoryStoreTest, ReadsKeysInAnyOrderAndExplicitOffsets)
{
    writeFile(ChatHistoryStore::fileURL(),
              R"([{"timestamp":"2026-03-05T15:07:09+01:00","text":"hi","role":"user","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}])");
    const QList<PersistedMessage> loaded = ChatHistoryStore::load();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].timestamp, at(9));
    EXPECT_EQ(loaded[0].text, QStringLiteral("hi"));
}

// A history that does not decode reads as empty, but its bytes are kept beside it so the next
// save cannot destroy them.
TEST_F(ChatHistoryStoreTest, DamagedFileIsSetAsideAndSurvivesTheNextSave)
{
    const QByteArray damaged[] = {
        "[{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"role\":\"user\",\"text\":\"hola\"",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"user","text":"a","timestamp":"2026-03-05T14:07:09Z"},)"
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"robot","text":"b"}])",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"user","text":"a","timestamp":"yesterday"}])",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"user","text":"a","timestamp":"2026-03-05T14:07:09Z","latencyMs":1.5}])",
        R"({"messages":[]})",
        "\xff\xfe garbage",
    };
    for (const QByteArray &bytes : damaged) {
        for (const QString &old : setAsideFiles())
            QFile::remove(Paths::appSupportDir() + QLatin1Char('/') + old);
        writeFile(ChatHistoryStore::fileURL(), bytes);

        EXPECT_TRUE(ChatHistoryStore::load().isEmpty()) << bytes.constData();
        const QStringList aside = setAsideFiles();
        ASSERT_EQ(aside.size(), 1) << bytes.constData();
        EXPECT_FALSE(QFileInfo::exists(ChatHistoryStore::fileURL()));

        ChatHistoryStore::save(numberedList(2));
        EXPECT_EQ(readFile(Paths::appSupportDir() + QLatin1Char('/') + aside.first()), bytes);
        EXPECT_EQ(ChatHistoryStore::load().size(), 2);
    }
}

TEST_F(ChatHistoryStoreTest, EmptyFileLoadsEmptyWithoutLeavingACopy)
{
    writeFile(ChatHistoryStore::fileURL(), QByteArray());
    EXPECT_TRUE(ChatHistoryStore::load().isEmpty());
    EXPECT_TRUE(setAsideFiles().isEmpty());
}

} // namespace

namespace {

TEST_F(ChatHistoryStoreTest, TheHistoryAndItsFoldersAreTheUsersAlone)
{
    ChatHistoryStore::save(numberedList(1));
    EXPECT_EQ(modeOf(ChatHistoryStore::fileURL()), 0600);
    for (const QString &folder : {Paths::dataHome() + QStringLiteral("/Pelmora"), Paths::appSupportDir()})
        EXPECT_EQ(modeOf(folder), 0700) << folder.toStdString();

    // A file the user opened up on purpose stays as they left it.
    ASSERT_TRUE(QFile::setPermissions(ChatHistoryStore::fileURL(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ChatHistoryStore::save(numberedList(2));
    EXPECT_EQ(modeOf(ChatHistoryStore::fileURL()), 0640);
}

TEST_F(ChatHistoryStoreTest, AMessageWithoutAValidDateLeavesTheEarlierHistoryAsItWas)
{
    ChatHistoryStore::save(numberedList(3));
    const QByteArray before = readFile(ChatHistoryStore::fileURL());
    QList<PersistedMessage> messages = numberedList(4);
    messages[3].timestamp = QDateTime();
    ChatHistoryStore::save(messages);
    EXPECT_EQ(readFile(ChatHistoryStore::fileURL()), before);
    EXPECT_EQ(ChatHistoryStore::load().size(), 3);
}

TEST_F(ChatHistoryStoreTest, AFifoAtItsPathIsSetAsideWithoutWaiting)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(ChatHistoryStore::fileURL()).constData(), 0600), 0);
    QList<PersistedMessage> loaded = numberedList(1);
    ASSERT_TRUE(finishesWithin([&] { loaded = ChatHistoryStore::load(); }));
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_EQ(QDir(Paths::appSupportDir()).entryList({QStringLiteral("chat_history.json.corrupt-*")}, QDir::System).size(), 1);
    ChatHistoryStore::save(numberedList(2));
    EXPECT_EQ(ChatHistoryStore::load().size(), 2);

    // A save meeting one is refused, also without waiting.
    QFile::remove(ChatHistoryStore::fileURL());
    ASSERT_EQ(::mkfifo(QFile::encodeName(ChatHistoryStore::fileURL()).constData(), 0600), 0);
    ASSERT_TRUE(finishesWithin([&] { ChatHistoryStore::save(numberedList(2)); }));
    EXPECT_FALSE(QFileInfo(ChatHistoryStore::fileURL()).isFile());
}

} // namespace
