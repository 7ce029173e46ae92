import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// One document of the vault tab: its icon, name, size and date, the indexed badge or a Retry
// button, and a delete button. Rows stack with a 1 pt gap inside one rounded, outlined list; each
// row draws its own share of that list's fill and outline, rounded only at the list's two ends,
// so the list can be a lazy ListView.
Item {
    id: row

    required property int index
    required property string documentId
    required property string name
    required property string sizeText
    required property string dateText
    required property string symbol
    required property string iconColour
    required property bool isIndexed

    // Where the row lies in the list: the first and last get the rounded corners, and every row
    // but the last is followed by the gap.
    property bool isFirst: false
    property bool isLast: false

    signal retryClicked()
    signal deleteClicked()

    readonly property real cornerRadius: 12
    readonly property real rowHeight: content.implicitHeight + 24
    // The list's shape, cut to this row: it reaches past the row's top and bottom (where the
    // clip hides it) except at the ends of the list.
    readonly property real sliceTop: isFirst ? 0 : -cornerRadius
    readonly property real sliceBottomOverhang: isLast ? 0 : cornerRadius

    objectName: "vaultDocumentRow"
    implicitHeight: rowHeight + (isLast ? 0 : 1)
    clip: true

    Rectangle {
        objectName: "vaultListFill"
        width: row.width
        y: row.sliceTop
        height: row.height - y + row.sliceBottomOverhang
        radius: row.cornerRadius
        color: Qt.alpha(Theme.surface, 0.65)
    }

    Item {
        width: row.width
        height: row.rowHeight
        clip: true

        Rectangle {
            objectName: "vaultRowBackground"
            width: row.width
            y: row.sliceTop
            height: row.rowHeight - y + row.sliceBottomOverhang
            radius: row.cornerRadius
            color: Qt.alpha(Theme.surface, 0.40)
        }
    }

    Rectangle {
        width: row.width
        y: row.sliceTop
        height: row.height - y + row.sliceBottomOverhang
        radius: row.cornerRadius
        color: "transparent"
        border.width: 1
        border.color: Theme.stroke
    }

    RowLayout {
        id: content
        x: 16
        y: 12
        width: row.width - 32
        spacing: 14

        Item {
            implicitWidth: 32
            implicitHeight: 22

            SymbolIcon {
                objectName: "vaultFileIcon"
                anchors.centerIn: parent
                symbol: row.symbol
                size: 22
                color: Theme[row.iconColour]
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            Text {
                objectName: "vaultDocumentName"
                Layout.fillWidth: true
                text: row.name
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.text
            }

            Row {
                spacing: 8

                Text {
                    objectName: "vaultDocumentSize"
                    text: row.sizeText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.textDim
                }
                Text {
                    text: "•"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.textDim
                }
                Text {
                    objectName: "vaultDocumentDate"
                    text: row.dateText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.textDim
                }
            }
        }

        Rectangle {
            objectName: "vaultIndexedBadge"
            visible: row.isIndexed
            implicitWidth: badge.implicitWidth + 16
            implicitHeight: badge.implicitHeight + 8
            radius: height / 2
            color: Qt.alpha(Theme.systemGreen, 0.12)

            Row {
                id: badge
                anchors.centerIn: parent
                spacing: 5

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: Theme.systemGreen
                }
                Text {
                    objectName: "vaultIndexedText"
                    text: L10n.isSpanish ? "Indexado" : "Indexed"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Theme.systemGreen
                }
            }
        }

        AbstractButton {
            objectName: "vaultRetryButton"
            visible: !row.isIndexed
            leftPadding: 8
            rightPadding: 8
            topPadding: 4
            bottomPadding: 4
            focusPolicy: Qt.NoFocus
            Accessible.name: retryText.text
            onClicked: row.retryClicked()

            contentItem: Row {
                spacing: 4

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "arrow.clockwise"
                    size: 11
                    color: Theme.systemOrange
                }
                Text {
                    id: retryText
                    objectName: "vaultRetryText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.isSpanish ? "Reintentar" : "Retry"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Theme.systemOrange
                }
            }
            background: Rectangle {
                radius: height / 2
                color: Qt.alpha(Theme.systemOrange, 0.15)
            }
        }

        AbstractButton {
            id: deleteButton
            objectName: "vaultDeleteButton"
            readonly property string helpText: L10n.isSpanish ? "Eliminar de la Bóveda" : "Delete from Vault"

            implicitWidth: 24
            implicitHeight: 24
            padding: 0
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            Accessible.name: helpText
            ToolTip.visible: hovered
            ToolTip.text: helpText
            onClicked: row.deleteClicked()

            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: "trash"
                    size: 13
                    color: Theme.textDim
                }
            }
            // Clear, but there: the whole square takes the click.
            background: Rectangle {
                color: "transparent"
            }
        }
    }
}
