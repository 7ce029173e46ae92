import QtQuick
import Orvanta

// The composer's edit menu over `area` (its text): cut, copy, paste (asked for with
// `pasteRequested`, which keeps to the composer's limit) and select all, each enabled only when
// it can do something.
PopupMenu {
    required property TextEdit area

    signal pasteRequested()

    objectName: "chatInputMenu"

    PopupMenuItem {
        objectName: "chatInputCut"
        text: L10n.isSpanish ? "Cortar" : "Cut"
        enabled: !area.readOnly && area.selectedText !== ""
        onTriggered: area.cut()
    }
    PopupMenuItem {
        objectName: "chatInputCopy"
        text: L10n.isSpanish ? "Copiar" : "Copy"
        enabled: area.selectedText !== ""
        onTriggered: area.copy()
    }
    PopupMenuItem {
        objectName: "chatInputPaste"
        text: L10n.isSpanish ? "Pegar" : "Paste"
        enabled: !area.readOnly && area.canPaste
        onTriggered: pasteRequested()
    }
    PopupMenuItem {
        objectName: "chatInputSelectAll"
        text: L10n.isSpanish ? "Seleccionar todo" : "Select All"
        enabled: area.length > 0
        onTriggered: area.selectAll()
    }
}
