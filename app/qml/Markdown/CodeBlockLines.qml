import QtQuick
import Orvanta

// Lines of a code block in a monospaced font: the whole code, or one piece of a long block (its
// pieces are stacked without spacing and read as one). Long lines do not wrap: the lines scroll
// sideways, with a horizontal wheel or Shift and the wheel over them, and a scroll bar at the
// bottom of the block shows that there is more to the side and can be dragged. Every piece of a
// block scrolls together (`scrollX`, given back through `scrolled`). Dragging over the text
// selects it.
Item {
    id: root

    // The model and the row whose code it shows ("code", or another role).
    property QtObject rows
    property int row: -1
    property string role: "code"
    // Which piece of its block it is. The first has the code's 10 of space above it; the last
    // its 10 below, the block's rounded bottom and the 2 of space under the block.
    property int pieceIndex: 0
    readonly property bool firstPiece: pieceIndex === 0
    property bool lastPiece: true
    // The width of the block's widest line, and how far the block is scrolled sideways.
    property real codeWidth: text.contentWidth
    property real scrollX: 0
    signal scrolled(real x)

    readonly property real room: Math.max(0, codeWidth + 20 - width)
    readonly property alias textItem: text

    implicitWidth: text.contentWidth + 20
    implicitHeight: (firstPiece ? 10 : 0) + text.height + (lastPiece ? 10 + 2 : 0)

    onScrollXChanged: body.contentX = Math.min(scrollX, room)
    onRoomChanged: if (body.contentX > room) root.scrolled(room)

    Item {
        id: frame
        width: parent.width
        // What the owner gives beyond the lines' own height is taken at the bottom, so that
        // pieces in rows of whole pixels still meet.
        height: root.height - (root.lastPiece ? 2 : 0)
        clip: true

        // The frame's fill and outline, continued from the header: square where more of the
        // block follows, rounded at its bottom.
        Rectangle {
            y: -radius
            width: parent.width
            height: parent.height + radius + (root.lastPiece ? 0 : radius)
            radius: 8
            color: Theme.inputBg
        }

        // The lines scroll within the block's padding: scrolled, they stop 10 short of either
        // side of the frame rather than run under its outline.
        Flickable {
            id: body
            objectName: "codeScroll"
            x: 10
            width: Math.max(0, parent.width - 20)
            height: parent.height
            clip: true
            contentWidth: root.codeWidth
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            // A drag selects text; the wheel scrolls.
            interactive: false
            Component.onCompleted: contentX = Math.min(root.scrollX, root.room)
            onContentXChanged: if (Math.abs(contentX - root.scrollX) > 0.25) root.scrolled(contentX)

            TextEdit {
                id: text
                objectName: root.firstPiece ? "codeText" : "codeText" + root.pieceIndex
                y: root.firstPiece ? 10 : 0
                // The text is put in the document by the fill, straight from the model: a
                // growing piece gets its new lines appended instead of being set whole.
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.NoWrap
                color: Theme.inputFg
                selectionColor: Qt.rgba(Theme.ice.r, Theme.ice.g, Theme.ice.b, 0.4)
                selectedTextColor: color
                font.family: Theme.monoFamily
                font.pixelSize: 12

                CodeTextFill {
                    id: fill
                    document: text.textDocument
                    model: root.rows
                    row: root.row
                    role: root.role
                }
                Component.onCompleted: fill.complete()
            }

            // At rest too, strong enough to be seen on the block: it tells that the code goes on
            // to the side.
            PlainScrollBar {
                objectName: "codeScrollBar"
                view: body
                orientation: Qt.Horizontal
                alwaysShown: true
                visible: root.lastPiece
                color: Theme.textDim
                pressedColor: Theme.text
                restOpacity: 0.7
            }
        }

        // Sideways with the wheel: a horizontal wheel, or Shift and the wheel. Anything else goes
        // on to the conversation, and so does all of it when the lines fit.
        SidewaysWheel {
            anchors.fill: parent
            enabled: root.room > 0
            onScrolled: pixels => root.scrolled(Math.max(0, Math.min(root.room, body.contentX + pixels)))
        }

        Rectangle {
            y: -radius
            width: parent.width
            height: parent.height + radius + (root.lastPiece ? 0 : radius)
            radius: 8
            color: "transparent"
            border.color: Theme.stroke
            border.width: 0.5
        }
    }
}
