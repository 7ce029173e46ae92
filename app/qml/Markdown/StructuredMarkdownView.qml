import QtQuick
import Orvanta

// A reply's prose as a vertical stack of blocks, 6 apart, in order: three levels of heading,
// bullet and numbered items, quotes, dividers and paragraphs, each with its inline marks
// styled and its text selectable. The blocks come from MarkdownBlockModel, so a growing
// `content` changes the last block instead of rebuilding the stack. A very long block comes as
// several rows, its pieces, stacked without spacing: they read as one block.
//
// Give it a width; its implicit width is that of its widest block unwrapped (more than any room
// once a block wraps), so an owner can take `Math.min(implicitWidth, room)`.
Item {
    id: root

    // The Markdown text, or the content of one segment of a message (`segments`, a
    // MessageSegmentModel, and `segmentIndex`), which then never passes through QML.
    property alias content: blockModel.content
    property alias segments: blockModel.segments
    property alias segmentIndex: blockModel.segmentIndex
    // Body text colour (paragraphs and items).
    property color fg: Theme.text
    // The width the blocks lay their text out at: the view's own, or the room an owner that
    // sizes the view by its implicit width has (the text then never depends on that size).
    property real layoutWidth: width

    readonly property int blockCount: blockModel.blockCount
    // Whether every block of `content` is on screen yet (a long text comes in over a few frames).
    readonly property bool complete: !blockModel.revealing

    // The widest row, kept up to date as rows report their widths: a growing last block does
    // not walk every other block.
    property real widest: 0

    implicitWidth: Math.ceil(widest)
    implicitHeight: stack.height

    // Its blocks are placed at once, not at the next frame: an owner being made reads its height.
    Component.onCompleted: stack.forceLayout()

    function rowWidthChanged(before, now) {
        if (now >= widest)
            widest = now
        else if (before >= widest)
            measureWidest()
    }

    function measureWidest() {
        let most = 0
        for (let i = 0; i < repeater.count; ++i) {
            const row = repeater.itemAt(i)
            if (row)
                most = Math.max(most, row.reportedWidth)
        }
        widest = most
    }

    MarkdownBlockModel {
        id: blockModel
        // Once the repeater has let the rows go.
        onRowsRemoved: Qt.callLater(root.measureWidest)
    }

    Column {
        id: stack
        // Until an owner gives the view its width (from the implicit width the rows report),
        // the rows take the room their text is laid out in: a column leaves rows of no width
        // out, and the view would have no height to report meanwhile.
        width: root.width > 0 ? root.width : root.layoutWidth
        spacing: 6

        Repeater {
            id: repeater
            model: blockModel

            // One item per row whatever its kind, so a block that changes kind while a reply
            // streams only restyles, and a long reply holds few objects.
            delegate: Item {
                id: block

                required property int index
                required property string kind
                required property string marker
                required property int blockIndex
                required property int pieceIndex
                required property bool lastPiece
                required property int hardLines

                readonly property bool firstPiece: pieceIndex === 0
                readonly property bool isHeading: kind === "h1" || kind === "h2" || kind === "h3"
                readonly property bool isDivider: kind === "divider"
                readonly property real textX: kind === "bullet" ? 4 + 4.5 + 8
                                            : kind === "numbered" ? number.x + number.width + 6
                                            : kind === "quote" ? 4 + 3 + 10
                                            : 0
                readonly property real textY: !firstPiece ? 0
                                            : kind === "h1" ? 4 : kind === "h2" ? 3 : kind === "h3" || kind === "quote" ? 2 : 0
                readonly property real naturalWidth: isDivider ? 0 : textX + text.naturalWidth
                // What the view last heard of this row's width.
                property real reportedWidth: 0
                readonly property real shownHeight: isDivider ? 9
                                                  : kind === "numbered" && firstPiece ? Math.max(text.height, number.height)
                                                  : textY + text.height + (kind === "quote" && lastPiece ? 2 : 0)

                function reportWidth() {
                    const before = reportedWidth
                    reportedWidth = naturalWidth
                    root.rowWidthChanged(before, reportedWidth)
                }

                objectName: firstPiece ? "markdownBlock" + blockIndex : "markdownBlock" + blockIndex + "." + pieceIndex
                width: stack.width
                // A piece with more of its block below overlaps the stack's spacing, so the
                // next piece starts right under it.
                implicitHeight: lastPiece ? shownHeight : shownHeight - stack.spacing

                onNaturalWidthChanged: reportWidth()
                Component.onCompleted: reportWidth()

                // The one mark a kind draws beside or instead of its text: a bullet's dot, a
                // quote's bar, a divider's line. A row is made for every block of a reply as it
                // streams in, so it holds only what every kind needs.
                Rectangle {
                    readonly property bool dot: block.kind === "bullet" && block.firstPiece
                    readonly property bool bar: block.kind === "quote"

                    objectName: dot ? "bulletDot" : bar ? "quoteBar" : block.isDivider ? "dividerLine" : ""
                    visible: dot || bar || block.isDivider
                    x: block.isDivider ? 0 : 4
                    y: dot ? 6 : bar ? block.textY : 4
                    width: dot ? 4.5 : bar ? 3 : parent.width
                    height: dot ? 4.5 : bar ? text.height : 1
                    radius: dot ? 2.25 : bar ? 1.5 : 0
                    // The divider: the stroke colour laid twice, the second time at 0.8.
                    color: block.isDivider ? Qt.rgba(Theme.stroke.r, Theme.stroke.g, Theme.stroke.b,
                                                     Theme.stroke.a + 0.8 * Theme.stroke.a * (1 - Theme.stroke.a))
                                           : Theme.ice
                    opacity: bar ? 0.7 : 1
                }

                // Markers of different widths line up on their right edge, at least 18 wide.
                // Every piece of a numbered item keeps the marker's room; the first shows it.
                Loader {
                    id: number
                    active: block.kind === "numbered"
                    visible: block.firstPiece
                    x: 2
                    // Its size is the marker's room.
                    sourceComponent: Item {
                        width: Math.max(18, markerText.implicitWidth)
                        height: markerText.implicitHeight

                        Text {
                            id: markerText
                            objectName: "numberMarker"
                            anchors.right: parent.right
                            text: block.marker
                            textFormat: Text.PlainText
                            color: Theme.ice
                            font.pixelSize: 13
                            font.bold: true
                        }
                    }
                }

                MarkdownText {
                    id: text
                    objectName: "blockText"
                    visible: !block.isDivider
                    x: block.textX
                    y: block.textY
                    width: Math.max(0, root.layoutWidth - x)
                    // Its text is read from the model by the text item itself.
                    blocks: blockModel
                    row: block.index
                    hardLines: block.hardLines
                    lineSpacing: block.isHeading ? 0 : 3
                    color: block.kind === "h3" ? Theme.ice
                         : block.isHeading ? Theme.text
                         : block.kind === "quote" ? Theme.textDim
                         : root.fg
                    font.pixelSize: block.kind === "h1" ? 16 : block.kind === "h2" ? 15 : block.kind === "quote" ? 13 : 14
                    font.weight: block.kind === "h1" ? Font.Bold : block.isHeading ? Font.DemiBold : Font.Normal
                    font.italic: block.kind === "quote"
                }
            }
        }
    }
}
