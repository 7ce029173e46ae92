import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// The settings' Models tab: this computer and the chat model in use, then the catalog of the
// models recommended for it, grouped by role, each row with its state and the one action that
// fits (use it, or download it). The rows' work is AppModel's: selectModel() and
// downloadModel() return at once, and the rows follow the download and the selection.
//
// The settings screen keeps whether the catalog is open (the tab is rebuilt at each visit, the
// choice lives as long as the screen): it binds the flag in and takes every change back.
//     SettingsModelsSection {
//         model: settings.model
//         isCatalogExpanded: settings.isCatalogExpanded
//         onIsCatalogExpandedChanged: settings.isCatalogExpanded = isCatalogExpanded
//     }
// The catalog's header button flips the flag here, which is the only change it ever gets.
Item {
    id: root
    objectName: "settingsModelsSection"

    required property AppModel model
    property bool isCatalogExpanded: false

    // As tall as its content, whatever room it is given.
    implicitWidth: section.implicitWidth
    implicitHeight: section.implicitHeight

    ColumnLayout {
        id: section
        width: root.width
        spacing: 16

        SettingsSectionHeader {
            objectName: "modelsHeader"
            title: L10n.isSpanish ? "Este equipo" : "This computer"
            subtitle: root.model.machineLine
            Layout.fillWidth: true
        }

        // ---- Status card --------------------------------------------------------------------
        Card {
            id: statusCard
            objectName: "modelsStatusCard"

            readonly property var activeModel: root.model.activeChatModel

            implicitHeight: statusColumn.implicitHeight + 32
            Layout.fillWidth: true

            ColumnLayout {
                id: statusColumn
                x: 16
                y: 16
                width: statusCard.width - 32
                spacing: 10

                RowLayout {
                    spacing: 8
                    SymbolIcon {
                        symbol: "checkmark.circle.fill"
                        size: 13
                        color: Theme.moss
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Text {
                        objectName: "localEngineTitle"
                        text: L10n.isSpanish ? "Motor de Razonamiento 100% Local" : "100% Local Reasoning Engine"
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: Theme.text
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignVCenter
                    }
                }
                Text {
                    objectName: "localEngineText"
                    // Says where the work runs only as far as the machine shows it: the GPU where
                    // there is one, the processor otherwise.
                    text: root.model.machineHasGpu
                          ? (L10n.isSpanish
                             ? "Toda la inferencia se ejecuta directamente en la memoria y la GPU de este equipo. Ningún texto o prompt viaja por internet."
                             : "All inference executes directly on this computer's memory and GPU. No prompts travel across the internet.")
                          : (L10n.isSpanish
                             ? "Toda la inferencia se ejecuta directamente en el procesador y la memoria de este equipo. Ningún texto o prompt viaja por internet."
                             : "All inference executes directly on this computer's processor and memory. No prompts travel across the internet.")
                    font.pixelSize: 10
                    color: Theme.textDim
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                }
                Rectangle {
                    objectName: "activeModelBlock"
                    visible: statusCard.activeModel !== undefined
                    implicitHeight: activeRow.implicitHeight + 24
                    radius: 10
                    color: Theme.surface2
                    Layout.fillWidth: true

                    RowLayout {
                        id: activeRow
                        x: 12
                        y: 12
                        width: parent.width - 24

                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Text {
                                text: L10n.isSpanish ? "Modelo de Chat Activo:" : "Active Chat Model:"
                                font.pixelSize: 10
                                color: Theme.textDim
                                textFormat: Text.PlainText
                            }
                            Text {
                                objectName: "activeModelName"
                                text: statusCard.activeModel !== undefined
                                      ? statusCard.activeModel.displayName(L10n.isSpanish) : ""
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                color: Theme.ice
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                            }
                        }
                        Text {
                            objectName: "activeModelFile"
                            text: statusCard.activeModel !== undefined ? statusCard.activeModel.file : ""
                            font.family: Theme.monoFamily
                            font.pixelSize: 11
                            color: Theme.textDim
                            textFormat: Text.PlainText
                            Layout.alignment: Qt.AlignVCenter
                        }
                    }
                }
            }
        }

        // ---- The last download's failure -----------------------------------------------------
        // A download started here returns at once and its row simply offers Download again when
        // it fails: what went wrong is said here, while the tab is open, until the next download
        // starts.
        Rectangle {
            id: failureCard
            objectName: "downloadFailure"

            readonly property var error: root.model.models.lastError

            visible: !root.model.models.downloading && error !== undefined && error !== null && error !== ""
            implicitHeight: failureRow.implicitHeight + 24
            radius: 10
            color: Qt.alpha(Theme.ember, 0.12)
            border.color: Qt.alpha(Theme.ember, 0.35)
            border.width: 1
            Layout.fillWidth: true

            RowLayout {
                id: failureRow
                x: 12
                y: 12
                width: failureCard.width - 24
                spacing: 10

                SymbolIcon {
                    symbol: "exclamationmark.triangle.fill"
                    size: 14
                    color: Theme.ember
                    Layout.alignment: Qt.AlignTop
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Text {
                        objectName: "downloadFailureTitle"
                        text: L10n.isSpanish ? "La última descarga falló" : "The last download failed"
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.ember
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "downloadFailureText"
                        text: failureCard.visible ? String(failureCard.error) : ""
                        font.pixelSize: 11
                        color: Theme.text
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                    }
                }
            }
        }

        // ---- Catalog card -------------------------------------------------------------------
        Card {
            id: catalogCard
            objectName: "modelsCatalogCard"

            // 0 closed, 1 open; the chevron, the divider and the body all follow it.
            property real reveal: root.isCatalogExpanded ? 1 : 0
            readonly property real shown: Math.max(0, Math.min(1, reveal))

            implicitHeight: catalogColumn.implicitHeight
            Layout.fillWidth: true

            Behavior on reveal {
                NumberAnimation {
                    duration: Theme.snappy.duration
                    easing: Theme.snappy.easing
                }
            }

            ColumnLayout {
                id: catalogColumn
                width: catalogCard.width
                spacing: 0

                AbstractButton {
                    id: catalogHeader
                    objectName: "catalogHeaderButton"
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 14
                    bottomPadding: 14
                    Layout.fillWidth: true
                    Accessible.name: catalogTitle.text

                    contentItem: RowLayout {
                        spacing: 12
                        SymbolIcon {
                            symbol: "cpu.fill"
                            size: 15
                            color: Theme.ice
                            Layout.alignment: Qt.AlignVCenter
                        }
                        Text {
                            id: catalogTitle
                            objectName: "catalogTitle"
                            text: L10n.isSpanish ? "Catálogo de Modelos Locales (Avanzado)" : "Local Model Catalog (Advanced)"
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Theme.text
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                        }
                        SymbolIcon {
                            objectName: "catalogChevron"
                            symbol: "chevron.right"
                            size: 12
                            color: Theme.textDim
                            rotation: 90 * catalogCard.reveal
                            Layout.alignment: Qt.AlignVCenter
                        }
                    }
                    background: Item {}
                    onClicked: root.isCatalogExpanded = !root.isCatalogExpanded
                }

                Divider {
                    objectName: "catalogDivider"
                    visible: catalogCard.shown > 0
                    opacity: 0.6 * catalogCard.shown
                    Layout.fillWidth: true
                }

                // The body slides down from under the header while it fades in, and back.
                Item {
                    id: revealArea
                    visible: catalogCard.shown > 0
                    clip: true
                    implicitHeight: bodyLoader.implicitHeight * catalogCard.shown
                    Layout.fillWidth: true

                    Loader {
                        id: bodyLoader
                        objectName: "catalogBody"
                        active: root.isCatalogExpanded || catalogCard.reveal > 0
                        width: revealArea.width
                        y: -(1 - catalogCard.shown) * implicitHeight
                        opacity: catalogCard.shown

                        sourceComponent: Item {
                            implicitHeight: groups.implicitHeight + 32

                            ColumnLayout {
                                id: groups
                                x: 16
                                y: 16
                                width: parent.width - 32
                                spacing: 14

                                ModelGroup {
                                    appModel: root.model
                                    title: L10n.isSpanish ? "Texto" : "Text"
                                    role: "reasoning"
                                    Layout.fillWidth: true
                                }
                                ModelGroup {
                                    appModel: root.model
                                    title: L10n.isSpanish ? "Memoria" : "Memory"
                                    role: "embedding"
                                    Layout.fillWidth: true
                                }
                                ModelGroup {
                                    appModel: root.model
                                    title: L10n.isSpanish ? "Visión" : "Vision"
                                    role: "vision"
                                    Layout.fillWidth: true
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
