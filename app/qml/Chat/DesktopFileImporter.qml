import QtQuick
import Orvanta

// The composer's file importer as the desktop offers it: its own chooser through the portal
// where one answers, else Qt's file dialog (the platform theme's, or Qt's own drawn in the
// app's theme). Either way: several files of the types the vault takes, opening in the
// documents folder, the first type in force from the start. Reports as a dialog does:
// `accepted` with `selectedFiles`, or `rejected`.
Item {
    id: root

    readonly property string title: L10n.isSpanish ? "Adjuntar archivo o documento" : "Attach file or document"
    readonly property var nameFilters: ComposerContent.importerNameFilters(L10n.isSpanish)
    property var selectedFiles: []

    signal accepted()
    signal rejected()

    function open() {
        portal.open()
    }

    PortalFileChooser {
        id: portal
        objectName: "portalFileChooser"
        title: root.title
        multiple: true
        nameFilters: root.nameFilters
        currentFolder: ComposerContent.importerFolder()
        parentWindow: root.Window.window
        onAccepted: {
            root.selectedFiles = portal.selectedFiles
            root.accepted()
        }
        onRejected: root.rejected()
        onUnavailable: fallback.open()
    }

    // Shown only when no portal answered.
    SystemFileDialog {
        id: fallback
        objectName: "fileDialogFallback"
        title: root.title
        multiple: true
        nameFilters: root.nameFilters
        currentFolder: ComposerContent.importerFolder()
        parentWindow: root.Window.window
        onAccepted: {
            root.selectedFiles = fallback.selectedFiles
            root.accepted()
        }
        onRejected: root.rejected()
    }
}
