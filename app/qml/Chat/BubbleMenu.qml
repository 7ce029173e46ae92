import QtQuick
import Orvanta

// A message's context menu: copying the whole message (asked for with `copyRequested`).
PlainMenu {
    signal copyRequested()

    objectName: "bubbleMenu"

    PlainMenuItem {
        objectName: "copyMessageItem"
        symbol: "doc.on.doc"
        text: "Copiar mensaje completo"
        onTriggered: copyRequested()
    }
}
