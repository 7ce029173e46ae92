import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// The settings' Vault tab: the folder watched for documents (made again when it has gone), a
// button that shows it in the file manager, and the formats it takes.
ColumnLayout {
    id: section
    objectName: "vaultSection"

    spacing: 16

    WatchedVaultFolder {
        id: vault
    }

    SettingsSectionHeader {
        objectName: "vaultHeader"
        Layout.fillWidth: true
        title: L10n.isSpanish ? "Bóveda Local Vigilada" : "Watched Local Vault"
        subtitle: L10n.isSpanish ? "Los archivos colocados en esta carpeta se indexan automáticamente en tu equipo."
                                 : "Files placed in this folder are automatically indexed on your computer."
    }

    Card {
        objectName: "vaultCard"
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 32

        ColumnLayout {
            id: card
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 14

            Rectangle {
                objectName: "vaultFolderRow"
                Layout.fillWidth: true
                implicitHeight: folderRow.implicitHeight + 24
                radius: 10
                color: Theme.surface2

                RowLayout {
                    id: folderRow
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 12

                    SymbolIcon {
                        objectName: "vaultFolderSymbol"
                        symbol: "folder.fill"
                        size: 28
                        color: Theme.ice
                        Layout.alignment: Qt.AlignVCenter
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter

                        Text {
                            objectName: "vaultFolderName"
                            Layout.fillWidth: true
                            text: vault.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Theme.text
                        }
                        Text {
                            objectName: "vaultFolderPath"
                            Layout.fillWidth: true
                            text: vault.path
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: Theme.textDim
                        }
                    }
                }
            }

            AbstractButton {
                id: openButton
                objectName: "openVaultButton"
                leftPadding: 14
                rightPadding: 14
                topPadding: 8
                bottomPadding: 8
                focusPolicy: Qt.NoFocus
                Accessible.name: openText.text

                contentItem: Row {
                    spacing: 6
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "arrow.up.forward.app"
                        size: 13
                        color: Theme.text
                    }
                    Text {
                        id: openText
                        objectName: "openVaultText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.isSpanish ? "Abrir en el gestor de archivos" : "Open in the file manager"
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: Theme.text
                    }
                }
                background: Rectangle {
                    radius: 10
                    color: Theme.surface2
                    border.width: 1
                    border.color: Theme.stroke
                }

                onClicked: vault.open()
            }

            Text {
                objectName: "vaultFormats"
                Layout.fillWidth: true
                text: L10n.isSpanish
                      ? "Formatos soportados: PDF, Word (DOCX), Excel (XLSX, CSV), Notas (TXT, MD), XML, JSON, Imágenes (PNG, JPG, WEBP) y Audio (M4A, WAV, MP3)."
                      : "Supported formats: PDF, Word (DOCX), Excel (XLSX, CSV), Notes (TXT, MD), XML, JSON, Images (PNG, JPG, WEBP), and Audio (M4A, WAV, MP3)."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Theme.textDim
            }
        }
    }
}
