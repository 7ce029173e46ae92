import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Orvanta

// The vault tab: every document of the watched vault folder with its indexed state, three
// metric cards, a search, a button to the folder in the file manager, and per-row Retry and
// delete. The tab builds it anew at every visit, so the search and the pending deletion start
// empty; the folder is read again whenever it comes on screen and after each of its actions.
Rectangle {
    id: root

    // The application's state, handed over by the chat screen: only its vault folder is read,
    // and only to retry and delete documents is it called.
    required property AppModel model

    color: Theme.bg

    VaultBrowser {
        id: vault
        objectName: "vaultBrowser"
        model: root.model
    }

    Component.onCompleted: vault.scan()
    onVisibleChanged: if (visible) vault.scan()

    // The page scrolls as one; the documents are its rows, so a vault of thousands of files
    // builds only the rows on screen.
    ListView {
        id: page
        objectName: "vaultPage"
        anchors.fill: parent
        topMargin: 24
        bottomMargin: 24
        leftMargin: 24
        rightMargin: 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: vault.rows
        ScrollBar.vertical: ScrollBar {}

        readonly property real contentColumnWidth: width - leftMargin - rightMargin

        header: Column {
            width: page.contentColumnWidth
            spacing: 20
            bottomPadding: vault.rows.count > 0 ? 20 : 0

            // ---- Header ---------------------------------------------------------------------
            ColumnLayout {
                width: parent.width
                spacing: 6

                Text {
                    objectName: "vaultTitle"
                    Layout.fillWidth: true
                    text: L10n.isSpanish ? "Bóveda de Documentos" : "Document Vault"
                    textFormat: Text.PlainText
                    font: Theme.display(24, Font.DemiBold)
                    color: Theme.text
                }
                Text {
                    objectName: "vaultSubtitle"
                    Layout.fillWidth: true
                    text: L10n.isSpanish
                          ? "Tus documentos privados indexados en la memoria de este equipo mediante búsqueda vectorial HNSW."
                          : "Your private documents indexed in this computer's memory via HNSW vector search."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: Theme.textDim
                }
            }

            // ---- Metrics --------------------------------------------------------------------
            RowLayout {
                objectName: "vaultMetrics"
                width: parent.width
                spacing: 14

                VaultMetricCard {
                    objectName: "documentsCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    symbol: "doc.on.doc.fill"
                    tint: Theme.ice
                    title: L10n.isSpanish ? "Documentos" : "Documents"
                    value: vault.documentCountText
                }
                VaultMetricCard {
                    objectName: "vectorSearchCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    symbol: "bolt.shield.fill"
                    tint: Theme.systemPurple
                    title: L10n.isSpanish ? "Búsqueda Vectorial" : "Vector Search"
                    value: L10n.isSpanish ? "HNSW Activo" : "HNSW Active"
                }
                VaultMetricCard {
                    objectName: "diskSpaceCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    symbol: "internaldrive.fill"
                    tint: Theme.systemTeal
                    title: L10n.isSpanish ? "Espacio en Disco" : "Disk Space"
                    value: vault.totalBytesText
                }
            }

            // ---- Actions --------------------------------------------------------------------
            RowLayout {
                objectName: "vaultActions"
                width: parent.width
                spacing: 12

                Rectangle {
                    objectName: "vaultSearch"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 360
                    implicitHeight: searchRow.implicitHeight + 16
                    radius: 8
                    color: Theme.surface2
                    border.width: 1
                    border.color: Theme.stroke

                    RowLayout {
                        id: searchRow
                        x: 12
                        y: 8
                        width: parent.width - 24
                        spacing: 8

                        SymbolIcon {
                            symbol: "magnifyingglass"
                            size: 12
                            color: Theme.textDim
                        }

                        TextField {
                            objectName: "vaultSearchField"
                            Layout.fillWidth: true
                            padding: 0
                            background: null
                            font.pixelSize: 13
                            color: Theme.text
                            placeholderTextColor: Theme.textMute
                            selectionColor: Theme.ice
                            selectedTextColor: "white"
                            placeholderText: L10n.isSpanish ? "Buscar documento…" : "Search documents…"
                            text: vault.searchText
                            onTextEdited: vault.searchText = text
                        }

                        AbstractButton {
                            objectName: "vaultClearSearch"
                            visible: vault.showsClearSearch
                            padding: 0
                            focusPolicy: Qt.NoFocus
                            contentItem: ClearSearchLabel {}
                            onClicked: vault.searchText = ""
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                }

                AbstractButton {
                    objectName: "openVaultFolderButton"
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 8
                    bottomPadding: 8
                    focusPolicy: Qt.NoFocus
                    Accessible.name: openText.text
                    onClicked: vault.openFolder()

                    contentItem: Row {
                        spacing: 6

                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "folder"
                            size: 13
                            color: Theme.text
                        }
                        Text {
                            id: openText
                            objectName: "openVaultFolderText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.isSpanish ? "Abrir en el gestor de archivos" : "Open in the file manager"
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: Theme.text
                        }
                    }
                    background: Rectangle {
                        radius: 8
                        color: Theme.surface2
                    }
                }
            }

            // ---- Empty list -----------------------------------------------------------------
            // In place of the rows, once the first scan is in (not while it runs).
            Rectangle {
                objectName: "vaultEmptyPlaceholder"
                visible: vault.hasScanned && vault.rows.count === 0
                width: parent.width
                implicitHeight: placeholder.implicitHeight + 80
                radius: 12
                color: Qt.alpha(Theme.surface, 0.65)
                border.width: 1
                border.color: Theme.stroke

                Column {
                    id: placeholder
                    x: 40
                    y: 40
                    width: parent.width - 80
                    spacing: 12

                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        symbol: "tray"
                        size: 36
                        color: Theme.textDim
                    }
                    Text {
                        objectName: "vaultEmptyTitle"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: L10n.isSpanish ? "No hay documentos en la bóveda" : "No documents in vault"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: Theme.text
                    }
                    Text {
                        objectName: "vaultEmptyMessage"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: L10n.isSpanish
                              ? "Arrastra archivos PDF, Word, Markdown o datos aquí para indexarlos en la memoria local."
                              : "Drag PDF, Word, Markdown, or data files here to index them into local memory."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Theme.textDim
                    }
                }
            }
        }

        // ---- Documents ----------------------------------------------------------------------
        delegate: VaultDocumentRow {
            width: page.contentColumnWidth
            isFirst: index === 0
            isLast: index === page.count - 1
            onRetryClicked: vault.retry(documentId)
            onDeleteClicked: deleteAlert.ask(documentId, name)
        }
    }

    // ---- Delete confirmation ----------------------------------------------------------------
    Dialog {
        id: deleteAlert
        objectName: "vaultDeleteAlert"

        // The document being confirmed ("" when none) and its name for the message.
        property string documentId: ""
        property string documentName: ""

        function ask(id, name) {
            documentId = id
            documentName = name
            open()
        }

        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(400, root.width - 48)
        modal: true
        closePolicy: Popup.CloseOnEscape
        padding: 20
        onClosed: {
            documentId = ""
            documentName = ""
        }

        background: Rectangle {
            radius: 12
            color: Theme.surface2
            border.width: 1
            border.color: Theme.stroke
        }

        contentItem: ColumnLayout {
            spacing: 10

            Text {
                objectName: "vaultDeleteTitle"
                Layout.fillWidth: true
                text: L10n.isSpanish ? "¿Eliminar de la Bóveda?" : "Remove from Vault?"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.text
            }
            Text {
                objectName: "vaultDeleteMessage"
                Layout.fillWidth: true
                text: L10n.isSpanish
                      ? "El archivo '" + deleteAlert.documentName + "' será eliminado de tu carpeta local y de la memoria de búsqueda."
                      : "The file '" + deleteAlert.documentName + "' will be removed from your local vault and search memory."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Theme.textDim
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 10

                Item {
                    Layout.fillWidth: true
                }

                AbstractButton {
                    objectName: "vaultDeleteCancel"
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 6
                    bottomPadding: 6
                    focusPolicy: Qt.NoFocus
                    Accessible.name: cancelText.text
                    onClicked: deleteAlert.close()

                    contentItem: Text {
                        id: cancelText
                        objectName: "vaultDeleteCancelText"
                        text: L10n.isSpanish ? "Cancelar" : "Cancel"
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: Theme.text
                    }
                    background: Rectangle {
                        radius: 8
                        color: Theme.surface
                        border.width: 1
                        border.color: Theme.stroke
                    }
                }

                AbstractButton {
                    objectName: "vaultDeleteConfirm"
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 6
                    bottomPadding: 6
                    focusPolicy: Qt.NoFocus
                    Accessible.name: confirmText.text
                    onClicked: {
                        const id = deleteAlert.documentId
                        deleteAlert.close()
                        vault.deleteDocument(id)
                    }

                    contentItem: Text {
                        id: confirmText
                        objectName: "vaultDeleteConfirmText"
                        text: L10n.isSpanish ? "Eliminar archivo" : "Delete File"
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                    background: Rectangle {
                        radius: 8
                        color: Theme.systemRed
                    }
                }
            }
        }
    }
}
