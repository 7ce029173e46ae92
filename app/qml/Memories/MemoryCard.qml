import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// One note in the memories list: title, date and turns, and its first three concepts. Clicking
// it shows the note in the detail pane.
AbstractButton {
    id: card

    required property MemoriesBrowser browser
    required property string memoryId
    required property string title
    required property string dateText
    required property string turnsText
    required property var tags
    required property string overflowText

    readonly property bool selected: browser.selectedMemoryId === memoryId

    objectName: "memoryCard"
    padding: 12
    onClicked: browser.select(memoryId)

    background: Rectangle {
        radius: 10
        color: card.selected ? Theme.surface2 : Qt.alpha(Theme.surface, 0.4)
        border.width: 1
        border.color: card.selected ? Qt.alpha(Theme.ice, 0.5) : "transparent"
    }

    contentItem: Column {
        spacing: 6

        Text {
            objectName: "memoryCardTitle"
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.text
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        Row {
            spacing: 6

            Text {
                objectName: "memoryCardDate"
                anchors.verticalCenter: parent.verticalCenter
                text: card.dateText
                font.pixelSize: 11
                color: Theme.textDim
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "•"
                font.pixelSize: 10
                color: Theme.textDim
            }

            Text {
                objectName: "memoryCardTurns"
                anchors.verticalCenter: parent.verticalCenter
                text: card.turnsText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Theme.ice
            }
        }

        // Long concepts share the width and are cut short, the counter keeps its room.
        RowLayout {
            visible: card.tags.length > 0
            width: parent.width
            spacing: 4

            Repeater {
                model: card.tags

                Item {
                    required property string modelData

                    objectName: "memoryCardTag"
                    Layout.alignment: Qt.AlignVCenter
                    Layout.preferredWidth: tagText.implicitWidth + 12
                    Layout.maximumWidth: tagText.implicitWidth + 12
                    Layout.minimumWidth: Math.min(tagText.implicitWidth + 12, 24)
                    implicitHeight: tagText.implicitHeight + 4

                    Rectangle {
                        anchors.fill: parent
                        radius: 4
                        color: Theme.surface
                        opacity: 0.8
                    }

                    Text {
                        id: tagText
                        x: 6
                        width: parent.width - 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 9
                        color: Theme.textDim
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
            }

            Text {
                objectName: "memoryCardOverflow"
                visible: card.overflowText !== ""
                Layout.alignment: Qt.AlignVCenter
                text: card.overflowText
                font.pixelSize: 9
                color: Theme.textDim
            }

            Item {
                Layout.fillWidth: true
            }
        }
    }
}
