/*
 * Helpers for the chat's view tests. They provide a QML list over ConversationRows, turn a role
 * map into a ChatMessage, and load a single message. Other helpers find text items, block parts
 * and scene points in text, and read the clipboard or make PNG bytes. loadMessage ties the first
 * parts together. It puts the message into the ChatMessageList and loads the QML with that list as
 * `messages`. It then waits for ConversationRows to stop building and for the view to settle
 * before returning the list.
 */
#include "ChatViewTesting.h"

#include "ConversationRows.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QRectF>
#include <QTest>
#include <QTextDocument>
#include <QUuid>

#include <gtest/gtest.h>

namespace orvanta::test {

// bubbleRoom is the list width less 84 and 28, never below 0; at 520 wide it is 408. With
// holdUntilBuilt set, the model stays null while rows are building or the width is under 520, and
// `made` is cleared whenever the model becomes null.
const QByteArray conversationListSource = R"(
    import QtQuick
    import Orvanta
    ListView {
        id: list
        required property var messages
        property var made: []
        // Sized from the start, as the chat's list is by its layout.
        width: 520
        height: 420
        clip: true
        cacheBuffer: 0
        // No current row: a list keeps its current row made even off screen.
        currentIndex: -1
        pixelAligned: true
        // With `holdUntilBuilt`, the list gets the rows only once all are made and it has its
        // width in the window (on a busy machine a slice of time may not make them all at once,
        // and a message's last row made so far changes when the rest come; and the window may
        // give the list its size only after a first pass at none).
        property bool holdUntilBuilt: false
        readonly property ConversationRows conversationRows: ConversationRows {
            objectName: "conversationRows"
            messages: list.messages
            bubbleRoom: Math.max(0, list.width - 84 - 28)
        }
        model: holdUntilBuilt && (conversationRows.building || width < 520) ? null : conversationRows
        // Rows made before the list was held back count no more.
        onModelChanged: if (!model) made = []
        delegate: MessageRow {
            objectName: "row" + index
            width: ListView.view.width
            rows: list.conversationRows
            Component.onCompleted: ListView.view.made.push({row: index, height: height})
        }
    }
)";

// The three optional roles are invalid QVariants, which is how the list reports absent optionals.
QVariantMap bubbleMessage(const QString &role, const QString &text)
{
    return {{QStringLiteral("messageId"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("role"), role},
            {QStringLiteral("text"), text},
            {QStringLiteral("latencyMs"), QVariant()},
            {QStringLiteral("imageData"), QVariant()},
            {QStringLiteral("sources"), QVariant()}};
}

// An optional field is set only when its value is valid and not null, so an invalid or null entry
// leaves it as nullopt.
ChatMessage messageOf(const QVariantMap &message)
{
    ChatMessage shown;
    shown.id = QUuid::fromString(message.value(QStringLiteral("messageId")).toString());
    // A role name that matches no role falls back to system.
    shown.role = ChatMessage::roleFromRawValue(message.value(QStringLiteral("role")).toString()).value_or(ChatMessage::Role::system);
    shown.text = message.value(QStringLiteral("text")).toString();
    const QVariant latency = message.value(QStringLiteral("latencyMs"));
    if (latency.isValid() && !latency.isNull())
        shown.latencyMs = latency.toLongLong();
    const QVariant image = message.value(QStringLiteral("imageData"));
    if (image.isValid() && !image.isNull())
        shown.imageData = image.toByteArray();
    const QVariant sources = message.value(QStringLiteral("sources"));
    if (sources.isValid() && !sources.isNull())
        shown.sources = sources.toStringList();
    return shown;
}

QQuickItem *loadMessage(ViewHarness &view, ChatMessageList &messages, const QVariantMap &message)
{
    // The list holds only this message before the QML is loaded, so the first rows built are its
    // own.
    messages.replaceAll({messageOf(message)});
    auto *list = qobject_cast<QQuickItem *>(
        view.loadSource(conversationListSource, {{QStringLiteral("messages"), QVariant::fromValue(&messages)}}));
    if (!list)
        return nullptr;
    const auto *rows = qobject_cast<ConversationRows *>(view.find(QStringLiteral("conversationRows")));
    // Waits up to 30000 ms for building to end. A missing ConversationRows, a timeout or a failed
    // settle returns nullptr, so the caller can assert on it.
    if (!rows || !QTest::qWaitFor([&] { return !rows->building(); }, 30000) || !view.settle())
        return nullptr;
    return list;
}

void showRow(QQuickItem *list, int row, int mode)
{
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, mode));
    // Read after positionViewAtIndex, so the move by a pixel and back starts from the position it
    // chose.
    const qreal y = list->property("contentY").toReal();
    list->setProperty("contentY", y - 1);
    list->setProperty("contentY", y);
}

QString shownText(QQuickItem *item)
{
    if (!item)
        return {};
    // Line separators in the document are turned into "\n", so callers can compare against plain
    // strings.
    if (const auto document = item->property("textDocument").value<QQuickTextDocument *>())
        return document->textDocument()->toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
    return item->property("text").toString();
}

QQuickItem *blockPart(ViewHarness &view, int index, const QString &part)
{
    // Blocks are found by their objectName, "markdownBlock" followed by the index.
    QQuickItem *block = view.item(QStringLiteral("markdownBlock%1").arg(index));
    if (!block)
        return nullptr;
    auto *found = block->findChild<QQuickItem *>(part);
    // A block that exists but lacks the part is a test failure; a missing block only returns
    // nullptr.
    if (!found)
        ADD_FAILURE() << "block " << index << " has no " << part.toStdString();
    return found;
}

bool showsPart(ViewHarness &view, int index, const QString &part)
{
    QQuickItem *block = view.item(QStringLiteral("markdownBlock%1").arg(index));
    if (!block)
        return false;
    // Unlike blockPart, absence here is not a failure, just false.
    const auto *found = block->findChild<QQuickItem *>(part);
    return found && found->isVisible();
}

QQuickItem *blockText(ViewHarness &view, int index)
{
    return blockPart(view, index, QStringLiteral("blockText"));
}

QPointF scenePointOf(QQuickItem *textItem, const QString &fragment)
{
    // The position is a character index into shownText; -1 means the fragment is not shown.
    const int position = int(shownText(textItem).indexOf(fragment));
    if (position < 0) {
        ADD_FAILURE() << "not shown: " << fragment.toStdString();
        return {};
    }
    QRectF first;
    QRectF last;
    // The rectangles at the fragment's first character and just past its end give the middle. With
    // left edges at 10 and 50, x is 30, and y is the centre of the first rectangle.
    QMetaObject::invokeMethod(textItem, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, position));
    QMetaObject::invokeMethod(textItem, "positionToRectangle", Q_RETURN_ARG(QRectF, last),
                              Q_ARG(int, position + int(fragment.size())));
    const QPointF middle((first.left() + last.left()) / 2, first.center().y());
    return textItem->mapToScene(middle);
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

QByteArray pngBytes(const QSize &size, const QColor &color)
{
    // RGB32 has no alpha, so every pixel is exactly `color`. The PNG is written to an in-memory
    // buffer.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace orvanta::test
