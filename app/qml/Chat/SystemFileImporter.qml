import QtQuick
import QtQuick.Dialogs
import Orvanta

// The desktop's file dialog as the composer's file importer (the desktop's own where its
// platform theme offers one, else the dialog drawn in the window): several files of the types
// the vault takes, opening in the documents folder. The first type is the one in force from
// the start, as the dialog shows it (the list ends with any file; the others narrow it down).
// The composer reads it from this file only when the importer is first opened, so the dialogs
// module is not loaded with the chat screen.
FileDialog {
    fileMode: FileDialog.OpenFiles
    nameFilters: ComposerContent.importerNameFilters(L10n.isSpanish)
    // The one the dialog's list shows first: what it shows is what filters.
    selectedNameFilter.index: 0
    currentFolder: ComposerContent.importerFolder()
}
