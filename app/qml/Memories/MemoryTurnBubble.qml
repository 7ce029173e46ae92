import QtQuick
import Orvanta

// One row of a memory's transcript (MemoryTranscriptRows; its roles are the required
// properties): a turn's bubble, or a slice of it when the turn is shown in pieces. The first
// slice says who spoke, each shows its piece of the text exactly as saved (no Markdown),
// selectable for copying; stacked, a turn's slices draw its bubble whole, rounded where it begins
// and ends, followed by the space before the next turn.
Item {
    id: row

    required property int index
    required property int turnIndex
    required property bool isUser
    required property string speakerLabel
    required property string symbol
    required property string text
    required property bool firstPiece
    required property bool lastPiece
    required property bool startsLine
    required property bool lastTurn
    // The font the transcript's long lines are cut for.
    property font textFont

    // The desktop's standard purple in dark appearance; the palette has none of its own.
    readonly property color tint: isUser ? Theme.ice : Theme.systemPurple
    readonly property real textTop: firstPiece ? 12 + speaker.height + 4 : 0
    readonly property real gap: lastPiece && !lastTurn ? 14 : 0

    objectName: "memoryTurnRow"
    // Whole pixels: in a list that scrolls by whole pixels, a bubble's slices then meet without
    // a seam.
    implicitHeight: Math.ceil(textTop + body.height + (lastPiece ? 12 : 0)) + gap

    Item {
        width: row.width
        height: row.height - row.gap
        clip: !(row.firstPiece && row.lastPiece)

        Rectangle {
            objectName: "memoryTurnBubble"
            y: row.firstPiece ? 0 : -radius
            width: parent.width
            height: parent.height + (row.firstPiece ? 0 : radius) + (row.lastPiece ? 0 : radius)
            radius: 8
            color: row.isUser ? Qt.alpha(Theme.surface2, 0.6) : Qt.alpha(Theme.surface, 0.4)
        }
    }

    Row {
        id: speaker
        visible: row.firstPiece
        x: 12
        y: 12
        spacing: 6

        SymbolIcon {
            objectName: "memoryTurnSymbol"
            anchors.verticalCenter: parent.verticalCenter
            symbol: row.symbol
            size: 11
            color: row.tint
        }

        Text {
            objectName: "memoryTurnSpeaker"
            anchors.verticalCenter: parent.verticalCenter
            text: row.speakerLabel
            font.pixelSize: 12
            font.bold: true
            color: row.tint
        }
    }

    TextEdit {
        id: body
        objectName: "memoryTurnText"
        x: 12
        y: row.textTop
        width: row.width - 24
        text: row.text
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font: row.textFont
        color: Theme.text
        selectionColor: Qt.alpha(Theme.ice, 0.5)
        selectedTextColor: Theme.text
    }
}
