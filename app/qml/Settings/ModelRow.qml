import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// One model of the settings' catalog: its name, badge and note, and what can be done with it
// (a pill when it is in use or ready, "Use", its download's progress, or "Download").
Rectangle {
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

    // A small green capsule: "Active" with a check, or "In use".
    component Pill: Rectangle {
        id: pill

        property string symbol
        property string label
        property color tint: Theme.ok

        implicitWidth: pillRow.implicitWidth + 16
        implicitHeight: pillRow.implicitHeight + 8
        radius: height / 2
        color: Qt.alpha(pill.tint, 0.22)

        RowLayout {
            id: pillRow
            anchors.centerIn: parent
            spacing: 4
            SymbolIcon {
                visible: pill.symbol !== ""
                symbol: pill.symbol
                size: 11
                color: pill.tint
                Layout.alignment: Qt.AlignVCenter
            }
            Text {
                text: pill.label
                font.pixelSize: 10
                font.bold: true
                color: pill.tint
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

        // A positioner, not a layout: made while the row has no width yet (a tab built with the
        // catalog already open), a nested layout here kept the narrow widths it gave its texts
        // then, and the names showed two or three letters. Widths bound to the column's follow it.
        Column {
            id: details
            spacing: 4
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop

            Row {
                spacing: 6
                Text {
                    objectName: "modelRowName"
                    text: row.entry.displayName(L10n.isSpanish)
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.text
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    // Whole, unless the row is too narrow for it beside its badge.
                    width: Math.max(0, Math.min(implicitWidth, details.width - (badge.visible ? badge.width + 6 : 0)))
                    anchors.verticalCenter: parent.verticalCenter
                }
                Rectangle {
                    id: badge
                    objectName: "provenBadge"
                    visible: row.entry.recommendedDefault === true
                    width: badgeText.implicitWidth + 12
                    height: badgeText.implicitHeight + 4
                    radius: height / 2
                    color: Qt.alpha(Theme.moss, 0.25)
                    anchors.verticalCenter: parent.verticalCenter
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
                width: details.width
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
