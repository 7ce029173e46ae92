import QtQuick
import Orvanta

// A message's context menu: copying the whole message (asked for with `copyRequested`).
PopupMenu {
    signal copyRequested()

    objectName: "bubbleMenu"

    PopupMenuItem {
        objectName: "copyMessageItem"
        symbol: "doc.on.doc"
        text: "Copiar mensaje completo"
        onTriggered: copyRequested()
    }
}
