import QtQuick
import Orvanta

// The composer's file importer as the desktop offers it: its own chooser through the portal
// where one answers, else the file dialog of SystemFileImporter.qml (the platform theme's, or
// the one drawn in the window). Either way: several files of the types the vault takes,
// opening in the documents folder, the first type in force from the start. Reports as a
// dialog does: `accepted` with `selectedFiles`, or `rejected`.
Item {
    id: root

    property var selectedFiles: []

    signal accepted()
    signal rejected()

    function open() {
        portal.open()
    }

    PortalFileChooser {
        id: portal
        objectName: "portalFileChooser"
        title: L10n.isSpanish ? "Adjuntar archivo o documento" : "Attach file or document"
        multiple: true
        nameFilters: ComposerContent.importerNameFilters(L10n.isSpanish)
        currentFolder: ComposerContent.importerFolder()
        parentWindow: root.Window.window
        onAccepted: {
            root.selectedFiles = portal.selectedFiles
            root.accepted()
        }
        onRejected: root.rejected()
        onUnavailable: fallback.active = true
    }

    // Made only when no portal answered.
    Loader {
        id: fallback
        objectName: "fileDialogFallback"
        active: false
        source: Qt.resolvedUrl("SystemFileImporter.qml")
        onLoaded: item.open()

        Connections {
            target: fallback.item
            function onAccepted() {
                root.selectedFiles = fallback.item.selectedFiles
                root.accepted()
            }
            function onRejected() { root.rejected() }
        }
    }
}
