// Saving the conversation without holding up the GUI thread when it is large: small histories are
// on disk at once, large ones on the writer's thread, in the order the saves were made, the newest
// waiting save replacing an older one; flush() leaves everything on disk. The writer's thread is
// held at its write (the store gate's check, which every write asks) to see what waits behind it.
#include "conversation/ChatHistoryStore.h"
#include "conversation/ChatHistoryWriter.h"

#include "platform/Paths.h"

#include "OrvantaTest.h"
#include "StoreWriteHold.h"

#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <thread>

using namespace orvanta;

namespace {

QList<PersistedMessage> messages(std::initializer_list<QString> texts)
{
    QList<PersistedMessage> list;
    int n = 0;
    for (const QString &text : texts) {
        ++n;
        list.append(PersistedMessage(QUuid::createUuid(), n % 2 ? QStringLiteral("user") : QStringLiteral("robot"), text,
                                     QDateTime(QDate(2026, 3, 5), QTime(14, 7, n), QTimeZone::utc())));
    }
    return list;
}

QStringList stored(const QString &folder)
{
    QStringList texts;
    for (const PersistedMessage &message : ChatHistoryStore::load(folder))
        texts.append(message.text);
    return texts;
}

class ChatHistoryWriterTest : public test::OrvantaTest
{
protected:
    const QString folder = Paths::appSupportDir();
};

} // namespace

TEST_F(ChatHistoryWriterTest, ASmallHistoryIsOnDiskAtOnce)
{
    ChatHistoryWriter::save(messages({QStringLiteral("Hola"), QStringLiteral("¿Qué tal?")}), folder, 100);
    EXPECT_FALSE(ChatHistoryWriter::busy(folder));
    EXPECT_EQ(stored(folder), (QStringList{QStringLiteral("Hola"), QStringLiteral("¿Qué tal?")}));
}

TEST_F(ChatHistoryWriterTest, SavesBehindALargeOneWaitAndTheNewestOfThemIsWrittenLast)
{
    const QString large = QStringLiteral("palabra ").repeated(100);
    ChatHistoryWriter::save(messages({QStringLiteral("Hola")}), folder, 100);

    test::StoreWriteHold hold;
    ChatHistoryWriter::save(messages({QStringLiteral("Cuéntame"), large}), folder, 100);
    ASSERT_TRUE(hold.waitUntilHeld());
    // Small saves made meanwhile wait behind it: the file is as it was, and only the newest
    // of them is kept to be written.
    ChatHistoryWriter::save(messages({QStringLiteral("Cuéntame"), large, QStringLiteral("Más")}), folder, 100);
    ChatHistoryWriter::save(messages({QStringLiteral("Nueva")}), folder, 100);
    EXPECT_TRUE(ChatHistoryWriter::busy(folder));
    EXPECT_EQ(stored(folder), QStringList{QStringLiteral("Hola")});

    std::thread releasing([&hold] { hold.release(); });
    ChatHistoryWriter::flush();
    releasing.join();
    EXPECT_FALSE(ChatHistoryWriter::busy(folder));
    EXPECT_EQ(stored(folder), QStringList{QStringLiteral("Nueva")});
}

TEST_F(ChatHistoryWriterTest, AnEmptyingSaveIsNeverOvertakenByTheLargeOneBeforeIt)
{
    test::StoreWriteHold hold;
    ChatHistoryWriter::save(messages({QStringLiteral("x").repeated(1000)}), folder, 100);
    ASSERT_TRUE(hold.waitUntilHeld());
    ChatHistoryWriter::save({}, folder, 100);
    hold.release();
    ChatHistoryWriter::flush();
    EXPECT_EQ(stored(folder), QStringList());
    QFile file(ChatHistoryStore::fileURL(folder));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[]"));
}
