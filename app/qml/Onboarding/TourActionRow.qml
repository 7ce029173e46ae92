import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// One skill of the onboarding's tour: its symbol, title and description, and a small capsule
// button at the trailing edge that runs `action`.
Rectangle {
    id: row

    property string icon
    property string title
    property string desc
    property string actionTitle
    signal action()

    implicitHeight: content.implicitHeight + 20
    radius: 10
    color: Qt.alpha(Theme.surface2, 0.6)

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        SymbolIcon {
            objectName: row.objectName + "Icon"
            Layout.preferredWidth: 24
            Layout.preferredHeight: 16
            Layout.alignment: Qt.AlignTop
            symbol: row.icon
            size: 16
            color: Theme.ice
        }

        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 3

            Text {
                objectName: row.objectName + "Title"
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: 13
                font.weight: Font.Bold
            }

            Text {
                objectName: row.objectName + "Desc"
                width: parent.width
                text: row.desc
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textDim
                font.pixelSize: 10
            }
        }

        AbstractButton {
            id: button
            objectName: row.objectName + "Button"
            Layout.alignment: Qt.AlignTop
            text: row.actionTitle
            leftPadding: 10
            rightPadding: 10
            topPadding: 5
            bottomPadding: 5
            implicitWidth: leftPadding + label.implicitWidth + rightPadding
            implicitHeight: topPadding + label.implicitHeight + bottomPadding
            opacity: pressed ? 0.7 : 1
            Accessible.name: text
            onClicked: row.action()

            contentItem: Text {
                id: label
                objectName: row.objectName + "ButtonTitle"
                text: button.text
                textFormat: Text.PlainText
                color: Theme.ice
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }

            background: Rectangle {
                radius: height / 2
                color: Theme.surface2
            }
        }
    }
}
