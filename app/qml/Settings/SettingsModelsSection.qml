import QtQuick
import QtQuick.Controls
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

    // A small green capsule: "Active" with a check, or "In use".
    component Pill: Rectangle {
        id: pill

        property string symbol
        property string label

        implicitWidth: pillRow.implicitWidth + 16
        implicitHeight: pillRow.implicitHeight + 8
        radius: height / 2
        color: Qt.alpha(Theme.ok, 0.22)

        RowLayout {
            id: pillRow
            anchors.centerIn: parent
            spacing: 4
            SymbolIcon {
                visible: pill.symbol !== ""
                symbol: pill.symbol
                size: 11
                color: Theme.ok
                Layout.alignment: Qt.AlignVCenter
            }
            Text {
                text: pill.label
                font.pixelSize: 10
                font.bold: true
                color: Theme.ok
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    // A bordered button tinted with the accent: a light fill, the title in the accent.
    component TintedButton: AbstractButton {
        id: tinted

        property string symbol
        property int fontSize: 13
        property int fontWeight: Font.Normal

        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
        opacity: enabled ? 1 : 0.4
        Accessible.name: text

        contentItem: RowLayout {
            spacing: 4
            SymbolIcon {
                visible: tinted.symbol !== ""
                symbol: tinted.symbol
                size: tinted.fontSize
                color: Theme.ice
                Layout.alignment: Qt.AlignVCenter
            }
            Text {
                text: tinted.text
                font.pixelSize: tinted.fontSize
                font.weight: tinted.fontWeight
                color: Theme.ice
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignVCenter
            }
        }
        background: Rectangle {
            radius: 6
            color: Qt.alpha(Theme.ice, tinted.pressed ? 0.3 : 0.18)
        }
    }

    // One model of the catalog: its name, badge and note, and what can be done with it.
    component ModelRow: Rectangle {
        id: row

        required property AppModel appModel
        required property var entry
        readonly property string modelId: entry.id
        // Decided again whenever the download starts, moves to another file or ends, and
        // whenever the selection changes; the file is looked for each time.
        readonly property int element: ModelRowState.elementOf(entry, appModel.models.isOnDisk(entry),
                                                               appModel.models.downloading,
                                                               appModel.models.activeFile,
                                                               appModel.selectedModelId)

        objectName: "modelRow"
        implicitHeight: rowContent.implicitHeight + 20
        radius: 10
        color: Qt.alpha(Theme.surface2, 0.9)

        RowLayout {
            id: rowContent
            x: 10
            y: 10
            width: row.width - 20
            spacing: 12

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop

                RowLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    Text {
                        objectName: "modelRowName"
                        text: row.entry.displayName(L10n.isSpanish)
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Theme.text
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        Layout.maximumWidth: rowContent.width
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Rectangle {
                        objectName: "provenBadge"
                        visible: row.entry.recommendedDefault === true
                        implicitWidth: badgeText.implicitWidth + 12
                        implicitHeight: badgeText.implicitHeight + 4
                        radius: height / 2
                        color: Qt.alpha(Theme.moss, 0.25)
                        Layout.alignment: Qt.AlignVCenter
                        Text {
                            id: badgeText
                            objectName: "provenBadgeText"
                            anchors.centerIn: parent
                            text: L10n.isSpanish ? "PROBADOS" : "PROVEN"
                            font.pixelSize: 10
                            font.bold: true
                            color: Theme.moss
                            textFormat: Text.PlainText
                        }
                    }
                }
                Text {
                    objectName: "modelRowNotes"
                    text: L10n.code !== "" ? L10n.localizedNotes(row.entry.notes, row.entry.notesEs) : ""
                    font.pixelSize: 10
                    color: Theme.textDim
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                }
            }

            Pill {
                objectName: "readyPill"
                visible: row.element === ModelRowState.ReadyPill
                symbol: "checkmark.circle.fill"
                label: L10n.isSpanish ? "Activo" : "Active"
                Layout.alignment: Qt.AlignTop
            }
            Pill {
                objectName: "inUsePill"
                visible: row.element === ModelRowState.InUsePill
                label: L10n.isSpanish ? "En uso" : "In use"
                Layout.alignment: Qt.AlignTop
            }
            TintedButton {
                objectName: "useButton"
                visible: row.element === ModelRowState.UseButton
                text: L10n.isSpanish ? "Usar" : "Use"
                Layout.alignment: Qt.AlignTop
                onClicked: row.appModel.selectModel(row.entry)
            }
            ColumnLayout {
                objectName: "progressColumn"
                visible: row.element === ModelRowState.ProgressColumn
                spacing: 4
                Layout.alignment: Qt.AlignTop

                ProgressBar {
                    id: bar
                    objectName: "downloadProgress"
                    from: 0
                    to: 1
                    value: row.appModel.models.downloadProgress
                    Layout.preferredWidth: 80
                    Layout.alignment: Qt.AlignRight
                    background: Rectangle {
                        implicitWidth: 80
                        implicitHeight: 4
                        radius: 2
                        color: Qt.alpha(Theme.textDim, 0.3)
                    }
                    contentItem: Item {
                        implicitWidth: 80
                        implicitHeight: 4
                        Rectangle {
                            width: parent.width * bar.visualPosition
                            height: parent.height
                            radius: 2
                            color: Theme.ice
                        }
                    }
                }
                Text {
                    objectName: "downloadLabel"
                    text: row.appModel.models.downloadLabel
                    font.pixelSize: 10
                    color: Theme.textDim
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignRight
                }
            }
            TintedButton {
                objectName: "downloadButton"
                visible: row.element === ModelRowState.DownloadButton
                enabled: !row.appModel.models.downloading
                text: L10n.isSpanish ? "Descargar" : "Download"
                symbol: "arrow.down.circle.fill"
                fontSize: 11
                fontWeight: Font.DemiBold
                Layout.alignment: Qt.AlignTop
                onClicked: row.appModel.downloadModel(row.entry)
            }
        }
    }

    // The models of one role, left out entirely when the catalog recommends none.
    component ModelGroup: ColumnLayout {
        id: group

        required property AppModel appModel
        required property string title
        required property string role
        // Asked again when the language changes, which reorders the recommendations.
        readonly property var models: L10n.code !== "" ? appModel.catalogModels(role) : []

        objectName: "modelGroup"
        visible: models.length > 0
        spacing: 8

        Text {
            objectName: "modelGroupTitle"
            text: group.title
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.ice
            textFormat: Text.PlainText
        }
        Repeater {
            model: group.models
            delegate: ModelRow {
                required property var modelData
                appModel: group.appModel
                entry: modelData
                Layout.fillWidth: true
            }
        }
    }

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
                    text: L10n.isSpanish
                          ? "Toda la inferencia se ejecuta directamente en la memoria unificada y GPU de este equipo. Ningún texto o prompt viaja por internet."
                          : "All inference executes directly on this computer's unified memory and GPU. No prompts travel across the internet."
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
