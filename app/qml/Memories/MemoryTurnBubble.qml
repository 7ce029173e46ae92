import QtQuick
import Orvanta

// One turn of a memory's transcript: who spoke, and the text exactly as saved (no Markdown),
// selectable for copying.
Rectangle {
    id: bubble

    // {isUser, speakerLabel, symbol, text}
    property var turn: ({})
    readonly property bool isUser: turn.isUser === true
    // The desktop's standard purple in dark appearance; the palette has none of its own.
    readonly property color assistantColor: "#bf5af2"
    readonly property color tint: isUser ? Theme.ice : assistantColor

    objectName: "memoryTurnBubble"
    implicitHeight: column.implicitHeight + 24
    radius: 8
    color: isUser ? Qt.alpha(Theme.surface2, 0.6) : Qt.alpha(Theme.surface, 0.4)

    Column {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 4

        Row {
            spacing: 6

            SymbolIcon {
                objectName: "memoryTurnSymbol"
                anchors.verticalCenter: parent.verticalCenter
                symbol: bubble.turn.symbol ?? ""
                size: 11
                color: bubble.tint
            }

            Text {
                objectName: "memoryTurnSpeaker"
                anchors.verticalCenter: parent.verticalCenter
                text: bubble.turn.speakerLabel ?? ""
                font.pixelSize: 12
                font.bold: true
                color: bubble.tint
            }
        }

        TextEdit {
            objectName: "memoryTurnText"
            width: parent.width
            text: bubble.turn.text ?? ""
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 13
            color: Theme.text
            selectionColor: Qt.alpha(Theme.ice, 0.5)
            selectedTextColor: Theme.text
        }
    }
}
