import QtQuick
import Orvanta

// One message on its own, drawn as the conversation draws it: its rows (ConversationRows of this
// one message) stacked. A message of the user or the assistant is a rounded bubble with an avatar
// on its outer side, an optional picture above it and a footer of sources, latency and a copy
// button; a system message is a centred badge whose symbol and colour follow its text. The text
// is split at its code fences: prose shows as Markdown blocks, code as code blocks. A message
// whose text is only white space and that has no picture shows nothing.
Item {
    id: root

    required property string messageId
    required property string role
    property string text
    required property var latencyMs
    required property var imageData
    required property var sources

    // How long "¡Copiado!" shows after a copy.
    property alias copiedDuration: messageRows.copiedDuration
    readonly property bool copiedFull: copiedFlag.copied

    implicitWidth: 480
    implicitHeight: column.height
    visible: rowRepeater.count > 0

    ConversationRows {
        id: messageRows
        objectName: "messageRows"
        message: ({messageId: root.messageId, role: root.role, text: root.text, latencyMs: root.latencyMs,
                   imageData: root.imageData, sources: root.sources})
        // The avatar (24), two gaps of 10, at least 40 of space and the bubble's insets (28).
        bubbleRoom: Math.max(0, root.width - 24 - 10 - 10 - 40 - 28)
    }

    QtObject {
        id: copiedFlag
        property bool copied: false
    }
    Connections {
        target: messageRows
        function onCopiedChanged(id, copied) { copiedFlag.copied = copied }
    }

    Column {
        id: column
        width: root.width

        Repeater {
            id: rowRepeater
            model: messageRows
            delegate: MessageRow {
                width: root.width
                rows: messageRows
            }
        }
    }
}
