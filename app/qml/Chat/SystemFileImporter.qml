import QtQuick
import QtQuick.Dialogs
import Orvanta

// The desktop's file dialog as the composer's file importer: several files of the types the
// vault takes, every type at once preselected (the list ends with any file; the others narrow
// it down). The composer reads it from this file only when the importer is first opened, so
// the dialogs module is not loaded with the chat screen.
FileDialog {
    fileMode: FileDialog.OpenFiles
    nameFilters: ComposerContent.importerNameFilters(L10n.isSpanish)
    selectedNameFilter.index: nameFilters.length - 1
}
