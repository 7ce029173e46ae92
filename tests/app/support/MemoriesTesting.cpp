/*
 * Builds memory notes in the test home's vault, either by hand in the note writer's layout or
 * through ObsidianMemoryVault itself. It then loads MemoriesView over the fixture's AppModel and
 * finds the items it draws. loadView creates the model on first use and waits for the browser to
 * finish loading, so shown, shownWithin, texts and clickItem are meant to run after it. Found
 * items are sorted by scene position, so tests read them top to bottom, then left to right.
 */
#include "MemoriesTesting.h"

#include "conversation/ObsidianMemoryVault.h"
#include "conversation/PersistedMessage.h"
#include "platform/Paths.h"

#include <QLocale>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

namespace orvanta::test {

QDateTime MemoriesTest::march(int day, int hour)
{
    // UTC keeps note dates independent of the machine's zone; a day that March lacks gives an
    // invalid QDateTime.
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0), QTimeZone::utc());
}

QString MemoriesTest::notesFolder()
{
    // Derived from Paths::vaultDir on each call, so it follows the home the test state set up.
    return Paths::vaultDir() + QStringLiteral("/Memories");
}

QString MemoriesTest::putNote(const QString &relative, const QString &text)
{
    // relative may include subfolders, giving a nested note path.
    const QString path = notesFolder() + QLatin1Char('/') + relative;
    writeFile(path, text.toUtf8());
    return path;
}

QString MemoriesTest::noteText(const QString &title, const QDateTime &created, const QStringList &concepts,
                               const QList<Turn> &turns, int frontMatterTurns)
{
    QString text = QStringLiteral("---\ntype: memory\ntitle: \"") + title + QStringLiteral("\"\n");
    // An invalid created leaves the line out, so tests can cover notes without a creation date.
    if (created.isValid())
        text += QStringLiteral("created: ") + created.toUTC().toString(Qt::ISODate) + QLatin1Char('\n');
    // frontMatterTurns is written as given and need not match turns.size(), so a test can make the
    // two disagree.
    text += QStringLiteral("turns: ") + QString::number(frontMatterTurns) + QStringLiteral("\n---\n\n# ") + title
        + QStringLiteral("\n\n## 🌐 Key Concepts (Knowledge Graph)\n");
    for (const QString &term : concepts)
        text += QStringLiteral("- [[") + term + QStringLiteral("]]\n");
    text += QStringLiteral("\n## 💬 Conversation Transcript\n\n");
    for (const Turn &turn : turns)
        text += QStringLiteral("### **") + turn.speaker + QStringLiteral("**\n") + turn.text + QStringLiteral("\n\n");
    return text;
}

QString MemoriesTest::saveConversation(const QStringList &userAndReplies, const QDateTime &date, bool isSpanish)
{
    QList<PersistedMessage> messages;
    // Even indexes are the user and odd ones replies, e.g. {"hi", "hello", "bye"} gives user,
    // robot, user; every message shares date and gets a fresh id.
    for (qsizetype i = 0; i < userAndReplies.size(); ++i)
        messages.append(PersistedMessage(QUuid::createUuid(), i % 2 == 0 ? QStringLiteral("user") : QStringLiteral("robot"),
                                         userAndReplies.at(i), date));
    // Locale and zone are pinned to US English and UTC so the written note does not vary with the
    // machine.
    const std::optional<QString> path = ObsidianMemoryVault::saveMemoryNote(
        messages, date, isSpanish, Paths::vaultDir(), QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc());
    // A failed save records a non-fatal failure and the helper returns an empty path.
    EXPECT_TRUE(path.has_value());
    return path.value_or(QString());
}

QObject *MemoriesTest::loadView(ViewHarness &view)
{
    // An existing model is reused, so reloading the view keeps the same state.
    if (!model)
        model = makeModel();
    QObject *root = view.loadType(QStringLiteral("MemoriesView"), {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
    if (!root)
        return nullptr;
    MemoriesBrowser *browser = browserOf(view);
    // waitUntil polls until the browser reports it is no longer loading; a missing browser fails
    // the expectation without waiting.
    EXPECT_TRUE(browser && waitUntil([browser] { return !browser->loading(); }));
    EXPECT_TRUE(view.settle());
    return root;
}

MemoriesBrowser *MemoriesTest::browserOf(ViewHarness &view)
{
    return qobject_cast<MemoriesBrowser *>(view.find(QStringLiteral("memoriesBrowser")));
}

namespace {

void inSceneOrder(QList<QQuickItem *> &items)
{
    std::stable_sort(items.begin(), items.end(), [](const QQuickItem *a, const QQuickItem *b) {
        const QPointF pa = a->mapToScene({0, 0});
        const QPointF pb = b->mapToScene({0, 0});
        // y decides first and x only breaks ties on the same row; stable_sort keeps the found
        // order for items at the same point.
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
}

void collectShown(QQuickItem *item, const QString &objectName, QList<QQuickItem *> &found)
{
    // The walk does not descend into hidden items, so children of a hidden parent are never
    // collected.
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == objectName)
            found.append(child);
        collectShown(child, objectName, found);
    }
}

} // namespace

QList<QQuickItem *> MemoriesTest::shown(ViewHarness &view, const QString &objectName)
{
    QList<QQuickItem *> items;
    // Checks only each item's own visible flag, across everything the view holds with that name.
    for (QObject *object : view.findAll(objectName)) {
        auto *item = qobject_cast<QQuickItem *>(object);
        if (item && item->isVisible())
            items.append(item);
    }
    inSceneOrder(items);
    return items;
}

QList<QQuickItem *> MemoriesTest::shownWithin(QQuickItem *root, const QString &objectName)
{
    QList<QQuickItem *> items;
    if (root)
        collectShown(root, objectName, items);
    inSceneOrder(items);
    return items;
}

QStringList MemoriesTest::texts(const QList<QQuickItem *> &items, const char *property)
{
    QStringList result;
    for (const QQuickItem *item : items)
        result.append(item->property(property).toString());
    return result;
}

void MemoriesTest::clickItem(ViewHarness &view, QQuickItem *item)
{
    ASSERT_TRUE(item);
    // The assert returns early on null; the click lands on the item's centre mapped to scene
    // coordinates.
    view.clickAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

} // namespace orvanta::test
