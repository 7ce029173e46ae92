import QtQuick
import QtQuick.Layouts
import Orvanta

// The detail pane with no memory to show: what the tab is for.
Item {
    objectName: "memoryDetailPlaceholder"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 40)
        spacing: 12

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            symbol: "point.3.connected.trianglepath.dotted"
            size: 40
            color: Theme.textDim
        }

        Text {
            objectName: "memoryPlaceholderTitle"
            Layout.alignment: Qt.AlignHCenter
            text: L10n.isSpanish ? "Selecciona una memoria" : "Select a memory"
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.text
        }

        Text {
            objectName: "memoryPlaceholderText"
            Layout.fillWidth: true
            text: L10n.isSpanish
                  ? "Las conversaciones se sintetizan automáticamente en notas de Obsidian con grafos de conocimiento."
                  : "Conversations are automatically synthesized into Obsidian notes with knowledge graphs."
            font.pixelSize: 12
            color: Theme.textDim
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
