#pragma once

#include "ViewHarness.h"

#include "ChatMessageList.h"
#include "DesktopOpener.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QQuickItem;

namespace orvanta::test {

// An opener that records what it was asked to open and opens nothing; in place while it lives.
class RecordingOpener final : public DesktopOpener
{
public:
    RecordingOpener() { DesktopOpener::setShared(this); }
    ~RecordingOpener() override { DesktopOpener::setShared(nullptr); }
    RecordingOpener(const RecordingOpener &) = delete;
    RecordingOpener &operator=(const RecordingOpener &) = delete;

    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }

    QList<QUrl> opened;
};

// A message as the messages list's roles give it (messageId, role, text, latencyMs, imageData,
// sources): a fresh id, no latency, picture or sources.
QVariantMap bubbleMessage(const QString &role, const QString &text);
// The message such a map describes.
ChatMessage messageOf(const QVariantMap &message);
// Shows `message` alone in the conversation's list (conversationListSource, filling the window),
// kept in `messages`; returns the list once the message's rows are all made and laid out.
QQuickItem *loadMessage(ViewHarness &view, ChatMessageList &messages, const QVariantMap &message);

// A list of the rows of a messages list (its required property `messages`), as the chat body has
// one, 520 wide and 420 high unless the window sizes it; it notes every row it makes, with its
// index and its height at that moment, in `made`, and names each row "row<index>".
extern const QByteArray conversationListSource;

// Brings row `row` of a list view into view (positionViewAtIndex with `mode`, a ListView.PositionMode),
// then moves the view by a pixel and back: a list whose rows differ much in height, jumped to from
// far away, can leave rows above the one it positioned unmade until it moves.
void showRow(QQuickItem *list, int row, int mode);

// The text a text item shows, without markup: a rich-text TextEdit's document as plain text
// (line breaks as "\n"), otherwise its `text`.
QString shownText(QQuickItem *item);

// The part named `part` ("blockText", "bulletDot", "numberMarker", "quoteBar", "dividerLine")
// of the `index`-th block of the first prose of the view's messages.
QQuickItem *blockPart(ViewHarness &view, int index, const QString &part);
QQuickItem *blockText(ViewHarness &view, int index);
// Whether the `index`-th block shows the part named `part`: a row holds only the marks of its
// kind, so a part it does not have is not shown.
bool showsPart(ViewHarness &view, int index, const QString &part);

// The scene point in the middle of the first occurrence of `fragment` in a text item.
QPointF scenePointOf(QQuickItem *textItem, const QString &fragment);

// The clipboard's plain text.
QString clipboardText();

// A picture of `size` filled with `color`, as PNG bytes.
QByteArray pngBytes(const QSize &size, const QColor &color);

} // namespace orvanta::test
