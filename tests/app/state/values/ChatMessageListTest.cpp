/*
 * Tests ChatMessageList as a Qt item model, starting each test from a fixture of three messages
 * (user, robot, system). It checks which signals each change emits: rowsInserted, dataChanged and
 * its roles, rowsRemoved, modelReset, countChanged and lastChanged. It also checks what the roles
 * read afterwards. Changes go through append, setText, editText, update, remove and replaceAll,
 * keyed by message id. An unknown id returns false, and content that does not change emits
 * nothing. One test streams tokens through editText under a shown-text limit and checks
 * shownTextKept against the part of the shown text that stayed the same.
 */
#include "ChatMessageList.h"

#include "QtPrinters.h"

#include "markdown/TextTrim.h"
#include "platform/Utf8Size.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using namespace orvanta;

namespace {

// Uses the two-argument constructor, so every message built here gets a fresh id and the current
// time.
ChatMessage line(ChatMessage::Role role, const QString &text)
{
    return ChatMessage(role, text);
}

class ChatMessageListTest : public ::testing::Test
{
protected:
    // Row 1 holds "Son", three characters long, so the editText offsets 3 and 8 below land at its
    // end and just after "Son las ". Row 2 is the last row, which matters for lastChanged.
    ChatMessageListTest()
    {
        list.append(line(ChatMessage::Role::user, QStringLiteral("¿Qué hora es?")));
        list.append(line(ChatMessage::Role::robot, QStringLiteral("Son")));
        list.append(line(ChatMessage::Role::system, QStringLiteral("Motor listo")));
    }

    // An index out of range gives an invalid QVariant from data, as checked for row 7 below.
    QVariant at(int row, ChatMessageList::Roles role) const { return list.data(list.index(row), role); }

    ChatMessageList list;
};

TEST_F(ChatMessageListTest, RolesNameEveryFieldAViewShows)
{
    ChatMessage message = line(ChatMessage::Role::robot, QStringLiteral("Listo"));
    message.latencyMs = 640;
    message.imageData = QByteArray("\xFF\xD8", 2);
    message.sources = QStringList{QStringLiteral("a.pdf")};
    list.append(message);

    const QHash<int, QByteArray> names = list.roleNames();
    // Row 3, because the fixture's three messages come first.
    const int row = 3;
    // The messageId role gives the id without braces and in upper case, so the expectation builds
    // that same form from message.id.
    EXPECT_EQ(list.data(list.index(row), names.key("messageId")).toString(),
              message.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(list.data(list.index(row), names.key("role")).toString(), QStringLiteral("robot"));
    EXPECT_EQ(list.data(list.index(row), names.key("text")).toString(), QStringLiteral("Listo"));
    EXPECT_EQ(list.data(list.index(row), names.key("timestamp")).toDateTime(), message.timestamp);
    EXPECT_EQ(list.data(list.index(row), names.key("latencyMs")).toLongLong(), 640);
    EXPECT_EQ(list.data(list.index(row), names.key("imageData")).toByteArray(), QByteArray("\xFF\xD8", 2));
    EXPECT_EQ(list.data(list.index(row), names.key("sources")).toStringList(), QStringList{QStringLiteral("a.pdf")});
    // Absent optionals read as nothing at all (undefined in QML).
    for (const auto role : {ChatMessageList::LatencyMsRole, ChatMessageList::ImageDataRole, ChatMessageList::SourcesRole})
        EXPECT_FALSE(at(0, role).isValid()) << role;
    // A four-row list has no row 7, so data returns an invalid QVariant instead of failing.
    EXPECT_FALSE(list.data(list.index(7), ChatMessageList::TextRole).isValid());
}

TEST_F(ChatMessageListTest, AppendingInsertsOneRowAtTheEnd)
{
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    QSignalSpy count(&list, &ChatMessageList::countChanged);
    list.append(line(ChatMessage::Role::user, QStringLiteral("Gracias")));

    ASSERT_EQ(inserted.size(), 1);
    // rowsInserted carries (parent, first, last); first and last both equal to 3 means exactly one
    // row, added after the fixture's three.
    EXPECT_EQ(inserted.first().at(1).toInt(), 3);
    EXPECT_EQ(inserted.first().at(2).toInt(), 3);
    // Appending must not reset the model: a view keeps its rows and only makes the new one.
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(count.size(), 1);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(at(3, ChatMessageList::TextRole).toString(), QStringLiteral("Gracias"));
}

TEST_F(ChatMessageListTest, ATokenChangesTheTextOfOneRowOnly)
{
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    // The robot message "Son" in row 1.
    const QUuid id = list.messages().at(1).id;

    ASSERT_TRUE(list.setText(id, QStringLiteral("Son las")));
    ASSERT_EQ(changed.size(), 1);
    // dataChanged carries (topLeft, bottomRight, roles); both corners on row 1 and only TextRole
    // named means no other row or role is redrawn.
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.first().at(1).toModelIndex().row(), 1);
    EXPECT_EQ(changed.first().at(2).value<QList<int>>(), QList<int>{ChatMessageList::TextRole});
    EXPECT_EQ(at(1, ChatMessageList::TextRole).toString(), QStringLiteral("Son las"));
    EXPECT_EQ(reset.size(), 0);

    // The same text again changes nothing, and an unknown id finds nothing.
    EXPECT_TRUE(list.setText(id, QStringLiteral("Son las")));
    EXPECT_FALSE(list.setText(QUuid::createUuid(), QStringLiteral("x")));
    // Still one signal: neither the repeated text nor the unknown id emitted anything.
    EXPECT_EQ(changed.size(), 1);
}

// A view that follows the end hears of changes to the last message alone.
TEST_F(ChatMessageListTest, AChangeOfTheLastMessageIsSignalledApart)
{
    QSignalSpy last(&list, &ChatMessageList::lastChanged);
    // Row 1 is not the last row, so editing it emits no lastChanged.
    ASSERT_TRUE(list.editText(list.messages().at(1).id, 3, u" las diez"));
    EXPECT_EQ(last.size(), 0);
    // Keeping 0 characters replaces the whole of "Motor listo"; row 2 is last, so this emits
    // lastChanged once.
    ASSERT_TRUE(list.editText(list.messages().at(2).id, 0, u"Motor en marcha"));
    EXPECT_EQ(last.size(), 1);
    ChatMessage changed = list.messages().at(2);
    changed.latencyMs = 120;
    // A change to a field other than text, here latency through update, also counts as a change of
    // the last message.
    ASSERT_TRUE(list.update(changed));
    EXPECT_EQ(last.size(), 2);
    // Unchanged: nothing.
    ASSERT_TRUE(list.update(changed));
    EXPECT_EQ(last.size(), 2);
}

TEST_F(ChatMessageListTest, AnEditInPlaceKeepsAPrefixAddsTheRestAndChangesOneRow)
{
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    const QUuid id = list.messages().at(1).id;

    // editText keeps the first `keep` QString characters and appends the rest: "Son" with 3 kept
    // plus " las diez" gives "Son las diez". The next call keeps 8 ("Son las ") and adds "once",
    // giving "Son las once".
    ASSERT_TRUE(list.editText(id, 3, u" las diez"));
    ASSERT_TRUE(list.editText(id, 8, u"once"));
    EXPECT_EQ(at(1, ChatMessageList::TextRole).toString(), QStringLiteral("Son las once"));
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.last().at(2).value<QList<int>>(), QList<int>{ChatMessageList::TextRole});

    // An edit that leaves the text as it is, and an unknown id, notify nobody.
    EXPECT_TRUE(list.editText(id, 8, u"once"));
    // Keeping all 12 characters of "Son las once" and adding nothing leaves the text unchanged.
    EXPECT_TRUE(list.editText(id, 12, u""));
    EXPECT_FALSE(list.editText(QUuid::createUuid(), 0, u"x"));
    EXPECT_EQ(changed.size(), 2);
    // A prefix longer than the text keeps all of it.
    ASSERT_TRUE(list.editText(id, 99, u"."));
    // The kept prefix is capped at the text's 12 characters, so "." is appended after all of it.
    EXPECT_EQ(at(1, ChatMessageList::TextRole).toString(), QStringLiteral("Son las once."));
}

// While a change of a message's text is told, the list says how much of the start of its shown
// text is as it was, for whoever follows it to work out again only what follows; edited in place
// token by token past the shown size limit, the message is shortened exactly when its text in
// UTF-8 grows over it, though it is not measured whole at every token.
TEST_F(ChatMessageListTest, AnEditTellsWhatItKeptAndShortensAtTheLimit)
{
    // A separate list, so the fixture's rows play no part and row 0 is the streamed message.
    ChatMessageList streamed;
    // The limit is measured in UTF-8 bytes, as the check against Utf8Size::of(text) below shows.
    streamed.setShownTextLimit(600);
    streamed.append(line(ChatMessage::Role::robot, QString()));
    const QUuid id = streamed.messages().first().id;
    QString before;
    std::optional<qsizetype> told;
    // shownTextKept is read inside the dataChanged handler, because once the change is over it
    // reads 0, as the last line checks.
    QObject::connect(&streamed, &QAbstractItemModel::dataChanged, [&] { told = streamed.shownTextKept(id); });
    // The tokens include multi-byte UTF-8 characters and the two halves of a surrogate pair as
    // separate tokens, so a cut three characters back can fall inside a pair.
    const QStringList tokens = {QStringLiteral("palabra "), QStringLiteral("é"), QStringLiteral("😀"), QStringLiteral("\n"),
                                QStringLiteral("中文"), QString(QChar(0xD83D)), QString(QChar(0xDE00))};
    QString text;
    for (int step = 0; step < 400; ++step) {
        // Mostly at the end, now and then a few characters back (a surrogate pair's half included).
        const qsizetype keep = step % 11 == 10 ? std::max<qsizetype>(0, text.size() - 3) : text.size();
        // Tokens are taken in turn, by step modulo the seven tokens.
        text = text.left(keep) + tokens.at(step % tokens.size());
        // Cleared so the has_value check proves the handler ran for this edit and not an earlier
        // one.
        told.reset();
        ASSERT_TRUE(streamed.editText(id, keep, QStringView(text).sliced(keep)));
        ASSERT_EQ(streamed.messages().first().text, text);
        const QString shown = streamed.data(streamed.index(0), ChatMessageList::TextRole).toString();
        // Shortened, it shows its beginning and a note.
        EXPECT_EQ(shown != text, Utf8Size::of(text) > 600) << "step " << step;
        ASSERT_TRUE(told.has_value());
        // What the list says it kept may never exceed what actually stayed the same between the
        // previous and the new shown text, nor the prefix the edit kept. At step 0, `before` is
        // empty, so the bound is 0.
        EXPECT_LE(*told, TextTrim::commonPrefixLength(before, shown)) << "step " << step;
        EXPECT_LE(*told, keep);
        // Kept for the next step's prefix comparison.
        before = shown;
    }
    // Told only while the change is.
    EXPECT_EQ(streamed.shownTextKept(id), 0);
}

TEST_F(ChatMessageListTest, RemovingTakesOutOneRow)
{
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy count(&list, &ChatMessageList::countChanged);
    const QUuid id = list.messages().at(1).id;

    ASSERT_TRUE(list.remove(id));
    // Removing the same id a second time finds nothing and emits no second rowsRemoved.
    EXPECT_FALSE(list.remove(id));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.first().at(1).toInt(), 1);
    // first and last both equal to 1: only the removed row.
    EXPECT_EQ(removed.first().at(2).toInt(), 1);
    EXPECT_EQ(count.size(), 1);
    EXPECT_EQ(list.count(), 2);
    // The system message moves up from row 2 to row 1.
    EXPECT_EQ(at(1, ChatMessageList::TextRole).toString(), QStringLiteral("Motor listo"));
}

TEST_F(ChatMessageListTest, UpdateByIdNamesTheRolesThatChanged)
{
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    // A copy of row 1 with three of its fields changed, passed back to update under the same id.
    ChatMessage finished = list.messages().at(1);
    finished.text = QStringLiteral("Son las tres.");
    finished.latencyMs = 930;
    finished.sources = QStringList{QStringLiteral("reloj")};

    ASSERT_TRUE(list.update(finished));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 1);
    // The roles named are exactly the fields that differ, in this order; the id, role and
    // timestamp are untouched, so they are not named.
    EXPECT_EQ(changed.first().at(2).value<QList<int>>(),
              (QList<int>{ChatMessageList::TextRole, ChatMessageList::LatencyMsRole, ChatMessageList::SourcesRole}));
    EXPECT_EQ(list.find(finished.id), finished);
    // A freshly built message has an id the list does not hold, so update returns false.
    EXPECT_FALSE(list.update(line(ChatMessage::Role::user, QStringLiteral("unknown"))));
}

TEST_F(ChatMessageListTest, ReplacingAllResetsOnlyWhenSomethingChanged)
{
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    QSignalSpy count(&list, &ChatMessageList::countChanged);
    // Equal contents emit no reset, so views keep their rows.
    list.replaceAll(list.messages());
    EXPECT_EQ(reset.size(), 0);

    QList<ChatMessage> edited = list.messages();
    edited[0].text = QStringLiteral("¿Qué día es?");
    list.replaceAll(edited);
    EXPECT_EQ(reset.size(), 1);
    // The count stays at 3, so countChanged is not emitted, even though the model reset.
    EXPECT_EQ(count.size(), 0);
    EXPECT_EQ(list.messages(), edited);

    list.replaceAll({});
    // Going from 3 rows to none both resets the model and changes the count.
    EXPECT_EQ(reset.size(), 2);
    EXPECT_EQ(count.size(), 1);
    EXPECT_EQ(list.rowCount(), 0);
}

} // namespace
