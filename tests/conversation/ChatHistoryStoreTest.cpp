#include "conversation/ChatHistoryStore.h"

#include "json/Json.h"
#include "platform/Paths.h"
#include "platform/SetAside.h"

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

// A conversation kept whole beside the history holds every message, however many, in the
// history's own format; the history file is left as it was, and each keeping gets a name of its
// own, the user's alone.
TEST_F(ChatHistoryStoreTest, KeepingWholeTakesEveryMessageBesideTheHistory)
{
    const QList<PersistedMessage> list = numberedList(510);
    ChatHistoryStore::save(list);
    const QByteArray history = readFile(ChatHistoryStore::fileURL());

    const QString kept = ChatHistoryStore::keepWhole(list, at(9));
    EXPECT_EQ(kept, ChatHistoryStore::fileURL() + QStringLiteral(".kept-20260305T140709Z"));
    EXPECT_EQ(Json::decode<QList<PersistedMessage>>(readFile(kept)), list);
    EXPECT_EQ(readFile(kept), Json::encode(list, JsonStyle::compact));
    EXPECT_EQ(modeOf(kept), 0600);
    EXPECT_EQ(readFile(ChatHistoryStore::fileURL()), history);

    const QString again = ChatHistoryStore::keepWhole(list.mid(0, 1), at(9));
    EXPECT_EQ(again, kept + QStringLiteral("-2"));
    EXPECT_EQ(Json::decode<QList<PersistedMessage>>(readFile(again)), list.mid(0, 1));
    EXPECT_EQ(Json::decode<QList<PersistedMessage>>(readFile(kept)), list);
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
        // Something before or after the list, a list that is not one of objects, a comma too many.
        R"(x[])",
        R"([]])",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"user","text":"a","timestamp":"2026-03-05T14:07:09Z"}] x)",
        R"([1,2])",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"user","text":"a","timestamp":"2026-03-05T14:07:09Z"},])",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"user","text":"a}"timestamp":"2026-03-05T14:07:09Z"}])",
        "   \n",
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

    // A file others could read (restored from a backup, copied in) is the user's alone again
    // once rewritten.
    for (const QFile::Permissions opened : {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther,
                                            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup}) {
        ASSERT_TRUE(QFile::setPermissions(ChatHistoryStore::fileURL(), opened));
        ChatHistoryStore::save(numberedList(2));
        EXPECT_EQ(modeOf(ChatHistoryStore::fileURL()), 0600);
    }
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

// ---- Bounded reading -----------------------------------------------------------------------

class BoundedHistoryTest : public ChatHistoryStoreTest
{
protected:
    // A list as another writer may leave it: every message, however many.
    static void writeWhole(const QList<PersistedMessage> &messages)
    {
        writeFile(ChatHistoryStore::fileURL(), Json::encode(messages));
    }

    static QStringList keptFiles()
    {
        return QDir(Paths::appSupportDir()).entryList({QStringLiteral("chat_history.json.full-*")}, QDir::Files);
    }
};

// Only what the conversation keeps is read: the newest 500, from the file's end. What stands
// before them is never decoded, so damage there goes unnoticed (the next save leaves it out).
TEST_F(BoundedHistoryTest, OnlyTheNewestMessagesOfALongerFileAreRead)
{
    const QList<PersistedMessage> all = numberedList(1203);
    QByteArray text = Json::encode(all);
    const QByteArray firstId = all.first().id.toString(QUuid::WithoutBraces).toUpper().toUtf8();
    ASSERT_TRUE(text.contains(firstId));
    text.replace(text.indexOf(firstId), firstId.size(), "not an id");
    writeFile(ChatHistoryStore::fileURL(), text);

    const ChatHistoryStore::Reading reading = ChatHistoryStore::read();
    ASSERT_EQ(reading.messages.size(), 500);
    EXPECT_EQ(reading.messages, all.last(500));
    EXPECT_TRUE(reading.setAside.isEmpty());
    EXPECT_TRUE(reading.shortened.isEmpty());
    EXPECT_TRUE(setAsideFiles().isEmpty());

    ChatHistoryStore::Limits three;
    three.messages = 3;
    EXPECT_EQ(ChatHistoryStore::read(Paths::appSupportDir(), three).messages, all.last(3));
}

// Texts whose characters look like the list's own structure, white space and a byte-order mark
// around it, indentation: the list is found from its end all the same.
TEST_F(BoundedHistoryTest, TextsThatLookLikeStructureAreReadAsTexts)
{
    const QStringList texts = {
        QStringLiteral("a \\"), QStringLiteral("\\\""), QStringLiteral("\"},{\"id\":\"x\"}]"), QStringLiteral("[{]}\\\\\""),
        QStringLiteral("\\"), QStringLiteral("\"\""), QStringLiteral("\u0001 tab\t"), QStringLiteral("👨‍👩‍👧 ñ"), QString(),
    };
    QList<PersistedMessage> messages;
    for (int i = 0; i < texts.size(); ++i)
        messages.append(PersistedMessage(QUuid::createUuid(), QStringLiteral("user"), texts.at(i), at(i),
                                         i % 2 ? std::optional<qint64>(i) : std::nullopt,
                                         i % 3 ? std::optional<QList<QString>>({texts.at(i), QStringLiteral("]")}) : std::nullopt));
    ChatHistoryStore::save(messages);
    EXPECT_EQ(ChatHistoryStore::load(), messages);

    for (const QByteArray &framing : {QByteArray("\xEF\xBB\xBF"), QByteArray(" \n\t"), QByteArray("\xEF\xBB\xBF\r\n")}) {
        writeFile(ChatHistoryStore::fileURL(), framing + Json::encode(messages, JsonStyle::prettySorted) + "\n\n");
        EXPECT_EQ(ChatHistoryStore::load(), messages) << framing.toHex().constData();
    }
    writeFile(ChatHistoryStore::fileURL(), " [ ] ");
    EXPECT_TRUE(ChatHistoryStore::load().isEmpty());
    EXPECT_TRUE(setAsideFiles().isEmpty());
}

// Past what one reading takes whole, a message comes in as its beginning, cut between whole
// characters, and the file as it was is kept beside the history before any save replaces it.
TEST_F(BoundedHistoryTest, AMessagePastTheLimitIsReadInPartAndTheWholeFileKept)
{
    ChatHistoryStore::Limits limits;
    limits.wholeBytes = 4096;
    limits.shortenedBytes = 100;
    // Cut points that fall inside a two-byte character, a surrogate pair's escapes, right after
    // an escape and inside a four-byte character.
    const QString long1 = QString(99, u'a') + QStringLiteral("ñ") + QString(3000, u'b');
    const QString long2 = QString(98, u'a') + QStringLiteral("😀") + QString(3000, u'c');
    const QString long3 = QString(98, u'a') + QStringLiteral("\n") + QString(3000, u'd');
    const QString long4 = QString(97, u'a') + QStringLiteral("🎉") + QString(3000, u'e');
    QList<PersistedMessage> messages = numberedList(3);
    for (const QString &text : {long1, long2, long3, long4})
        messages.append(PersistedMessage(QUuid::createUuid(), QStringLiteral("robot"), text, at(5), 9));
    messages.append(numbered(4));
    QByteArray text = Json::encode(messages);
    // Another writer escaped the emoji of the second text.
    text.replace(QStringLiteral("😀").toUtf8(), "\\ud83d\\ude00");
    ASSERT_TRUE(text.contains("\\ud83d\\ude00"));
    writeFile(ChatHistoryStore::fileURL(), text);

    const ChatHistoryStore::Reading reading = ChatHistoryStore::read(Paths::appSupportDir(), limits);
    ASSERT_EQ(reading.messages.size(), messages.size());
    // The newest long message still fits whole; the ones before it do not.
    EXPECT_EQ(reading.shortened,
              (QList<ChatHistoryStore::Shortened>{{3, 99 + 2 + 3000}, {4, 98 + 12 + 3000}, {5, 98 + 2 + 3000}}));
    const QStringList beginnings = {QString(99, u'a'), QString(98, u'a'), QString(98, u'a') + QStringLiteral("\n")};
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const PersistedMessage &read = reading.messages.at(i);
        if (i >= 3 && i <= 5) {
            EXPECT_EQ(read.text, beginnings.at(i - 3)) << i;
            EXPECT_EQ(read.id, messages.at(i).id);
            EXPECT_EQ(read.latencyMs.value_or(-1), 9);
        } else {
            EXPECT_EQ(read, messages.at(i)) << i;
        }
    }
    ChatHistoryStore::Limits none = limits;
    none.wholeBytes = 0;
    const ChatHistoryStore::Reading inPart = ChatHistoryStore::read(Paths::appSupportDir(), none);
    ASSERT_EQ(inPart.shortened.size(), 4);
    EXPECT_EQ(inPart.messages.at(6).text, QString(97, u'a'));
    EXPECT_EQ(inPart.messages.at(7), messages.at(7));

    ASSERT_EQ(keptFiles().size(), 1);
    EXPECT_EQ(reading.kept, Paths::appSupportDir() + QLatin1Char('/') + keptFiles().first());
    ChatHistoryStore::save(reading.messages);
    EXPECT_EQ(readFile(reading.kept), text);
    EXPECT_EQ(ChatHistoryStore::read(Paths::appSupportDir(), limits).shortened.size(), 0);

    // Read again before any save: the file already kept is not kept twice.
    writeFile(ChatHistoryStore::fileURL(), text);
    const QString kept = SetAside::keep(ChatHistoryStore::fileURL(), QStringLiteral("full"));
    EXPECT_EQ(ChatHistoryStore::read(Paths::appSupportDir(), limits).kept, kept);
    EXPECT_EQ(ChatHistoryStore::read(Paths::appSupportDir(), limits).kept, kept);
    EXPECT_EQ(keptFiles().size(), 2);
}

// Whatever mode the history had (restored from a backup, copied from another machine), every
// copy set aside of it, unreadable or kept whole, is the user's alone. A file that another name
// also reaches (a hard link the user made) keeps its mode and content under that name: what is
// set aside is then a private copy.
TEST_F(BoundedHistoryTest, EveryCopySetAsideIsTheUsersAlone)
{
    ChatHistoryStore::Limits limits;
    limits.wholeBytes = 4096;
    limits.shortenedBytes = 100;
    QList<PersistedMessage> longOnes = numberedList(2);
    for (int i = 0; i < 2; ++i)
        longOnes.append(PersistedMessage(QUuid::createUuid(), QStringLiteral("robot"), QString(3000, u'z'), at(3)));
    longOnes.append(numbered(4));
    const struct
    {
        const char *name;
        QByteArray content;
        bool unreadable;
    } stores[] = {
        {"unreadable", "[{\"id\": 3", true},
        {"read in part", Json::encode(longOnes), false},
    };
    const QString other = home() + QStringLiteral("/backup-of-history.json");
    for (const auto &store : stores) {
        for (const mode_t mode : {mode_t(0644), mode_t(0666), mode_t(0600)}) {
            for (const bool linked : {false, true}) {
                SCOPED_TRACE(::testing::Message() << store.name << " " << std::oct << mode << (linked ? " linked" : ""));
                for (const QString &name : QDir(Paths::appSupportDir()).entryList({QStringLiteral("chat_history.json*")}, QDir::Files))
                    QFile::remove(Paths::appSupportDir() + QLatin1Char('/') + name);
                QFile::remove(other);
                writeFile(ChatHistoryStore::fileURL(), store.content);
                ASSERT_EQ(::chmod(QFile::encodeName(ChatHistoryStore::fileURL()).constData(), mode), 0);
                if (linked) {
                    ASSERT_EQ(::link(QFile::encodeName(ChatHistoryStore::fileURL()).constData(), QFile::encodeName(other).constData()), 0);
                }

                const ChatHistoryStore::Reading reading = ChatHistoryStore::read(Paths::appSupportDir(), limits);
                const QString copy = store.unreadable ? reading.setAside : reading.kept;
                ASSERT_FALSE(copy.isEmpty());
                EXPECT_EQ(readFile(copy), store.content);
                EXPECT_EQ(modeOf(copy), 0600);
                if (linked) {
                    EXPECT_EQ(modeOf(other), int(mode));
                    EXPECT_EQ(readFile(other), store.content);
                }
                if (!store.unreadable) {
                    // The next save replaces the history; what was kept stays as it was.
                    ChatHistoryStore::save(reading.messages);
                    EXPECT_EQ(readFile(copy), store.content);
                    EXPECT_EQ(modeOf(copy), 0600);
                    EXPECT_EQ(modeOf(ChatHistoryStore::fileURL()), 0600);
                }
            }
        }
    }
}

} // namespace
