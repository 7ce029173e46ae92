import QtQuick
import Orvanta

// The onboarding's primary button: a text and a symbol, black on an ice capsule. Only the
// label is drawn; a press dims it.
PlainButton {
    id: button

    property string symbol

    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    // Reached with Tab and pressed with Space, like any button of a form.
    activeFocusOnTab: true
    implicitWidth: leftPadding + label.implicitWidth + rightPadding
    implicitHeight: topPadding + label.implicitHeight + bottomPadding
    opacity: pressed ? 0.7 : 1
    Accessible.name: text

    contentItem: Item {
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 6

            Text {
                objectName: button.objectName + "Title"
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                color: "black"
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }

            SymbolIcon {
                objectName: button.objectName + "Symbol"
                anchors.verticalCenter: parent.verticalCenter
                symbol: button.symbol
                size: 13
                color: "black"
            }
        }
    }

    background: Rectangle {
        objectName: button.objectName + "Fill"
        radius: height / 2
        color: Theme.ice
    }
}
