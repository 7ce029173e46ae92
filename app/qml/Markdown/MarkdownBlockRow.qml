import QtQuick
import Orvanta

// One row of a Markdown block: a whole block, or one piece of a very long one. It draws the one
// mark its kind has (a bullet's dot, a numbered item's marker, a quote's bar, a divider's line)
// and the block's text, selectable, with its inline marks styled. The text is read from a model
// row ("richText"), set by the model's own font and offset ("textFont", "textX"): the
// conversation's list shows them as rows of a reply.
Item {
    id: block

    // The model and the row whose rich text it shows.
    property QtObject rows
    property int row: -1
    // The block's kind ("h1" … "divider"), a numbered item's marker, which piece of its block
    // the row is, its lines before any wrapping, and the offset and font of its text: the roles
    // of the row in its model.
    required property string kind
    required property string marker
    required property int pieceIndex
    required property bool lastPiece
    required property int hardLines
    required property real textX
    required property font textFont
    // The direction its text is laid out in (a Qt.LayoutDirection): a piece of a long block
    // takes the block's; Qt.LayoutDirectionAuto, as its own text tells.
    property int textDirection: Qt.LayoutDirectionAuto
    // Body text colour (paragraphs and items).
    property color fg: Theme.text
    // The width the text is laid out at, from the row's left edge.
    property real layoutWidth: width
    // A divider's length: the width of the Markdown it divides.
    property real dividerWidth: width

    readonly property bool firstPiece: pieceIndex === 0
    readonly property bool isHeading: kind === "h1" || kind === "h2" || kind === "h3"
    readonly property bool isDivider: kind === "divider"
    readonly property real textY: !firstPiece ? 0
                                : kind === "h1" ? 4 : kind === "h2" ? 3 : kind === "h3" || kind === "quote" ? 2 : 0
    // The width the row needs to show its text unwrapped (more than any room once it wraps).
    readonly property real naturalWidth: isDivider ? 0 : textX + text.naturalWidth
    // The height of what it shows.
    readonly property real shownHeight: isDivider ? 9
                                      : kind === "numbered" && firstPiece ? Math.max(text.height, number.height)
                                      : textY + text.height + (kind === "quote" && lastPiece ? 2 : 0)
    readonly property alias textItem: text

    implicitHeight: shownHeight

    // The one mark a kind draws beside or instead of its text. A row is made for every block on
    // screen, so it holds only what every kind needs.
    Rectangle {
        readonly property bool dot: block.kind === "bullet" && block.firstPiece
        readonly property bool bar: block.kind === "quote"

        objectName: dot ? "bulletDot" : bar ? "quoteBar" : block.isDivider ? "dividerLine" : ""
        visible: dot || bar || block.isDivider
        x: block.isDivider ? 0 : 4
        y: dot ? 6 : bar ? block.textY : 4
        width: dot ? 4.5 : bar ? 3 : block.dividerWidth
        height: dot ? 4.5 : bar ? text.height : 1
        radius: dot ? 2.25 : bar ? 1.5 : 0
        // The divider: the stroke colour laid twice, the second time at 0.8.
        color: block.isDivider ? Qt.rgba(Theme.stroke.r, Theme.stroke.g, Theme.stroke.b,
                                         Theme.stroke.a + 0.8 * Theme.stroke.a * (1 - Theme.stroke.a))
                               : Theme.ice
        opacity: bar ? 0.7 : 1
    }

    // Markers of different widths line up on their right edge, in the room the text's offset
    // leaves them. Every piece of a numbered item keeps the marker's room; the first shows it.
    Loader {
        id: number
        active: block.kind === "numbered"
        visible: block.firstPiece
        x: 2
        sourceComponent: Item {
            width: Math.max(0, block.textX - 2 - 6)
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
        width: Math.max(0, block.layoutWidth - x)
        // Its text is read from the model by the text item itself.
        rows: block.rows
        row: block.row
        hardLines: block.hardLines
        direction: block.textDirection
        lineSpacing: block.isHeading ? 0 : 3
        color: block.kind === "h3" ? Theme.ice
             : block.isHeading ? Theme.text
             : block.kind === "quote" ? Theme.textDim
             : block.fg
        font: block.textFont
    }
}
