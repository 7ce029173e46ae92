import QtQuick
import QtQuick.Controls.Basic
import Orvanta

// A message's context menu: copying the whole message (asked for with `copyRequested`).
Menu {
    id: menu

    signal copyRequested()

    objectName: "bubbleMenu"
    padding: 4

    background: Rectangle {
        implicitWidth: 200
        radius: 6
        color: Theme.surface
        border.width: 0.5
        border.color: Theme.stroke
    }

    MenuItem {
        id: copyItem
        objectName: "copyMessageItem"
        text: "Copiar mensaje completo"
        onTriggered: menu.copyRequested()
        background: Rectangle {
            radius: 4
            color: copyItem.highlighted ? Theme.surface2 : "transparent"
        }
        contentItem: Row {
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "doc.on.doc"
                size: 13
                color: Theme.text
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: copyItem.text
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 13
            }
        }
    }
}
