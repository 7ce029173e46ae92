import QtQuick
import Orvanta

// The attach button's context menu: attaching a file or document (asked for with
// `attachRequested`) and opening the vault's folder in the file manager.
PopupMenu {
    property bool spanish: false

    signal attachRequested()

    objectName: "composerAttachMenu"

    PopupMenuItem {
        objectName: "composerAttachItem"
        symbol: "paperclip"
        text: spanish ? "Adjuntar archivo o documento…" : "Attach File or Document…"
        onTriggered: attachRequested()
    }
    PopupMenuItem {
        objectName: "composerVaultItem"
        symbol: "folder.badge.gearshape"
        text: spanish ? "Abrir carpeta de Bóveda en el gestor de archivos"
                      : "Open Vault Folder in the file manager"
        onTriggered: VaultFolder.open()
    }
}
