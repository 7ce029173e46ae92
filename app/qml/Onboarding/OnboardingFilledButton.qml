import QtQuick
import Orvanta

// The onboarding's answer button: a text, black on an ice rectangle with rounded corners. Only
// the label is drawn; a press dims it. Always enabled.
PlainButton {
    id: button

    // The side insets: 14, or 16 for the discovery's tailor button.
    property real inset: 14

    leftPadding: inset
    rightPadding: inset
    topPadding: 8
    bottomPadding: 8
    // Reached with Tab and pressed with Space, like any button of a form.
    activeFocusOnTab: true
    implicitWidth: leftPadding + label.implicitWidth + rightPadding
    implicitHeight: topPadding + label.implicitHeight + bottomPadding
    opacity: pressed ? 0.7 : 1
    Accessible.name: text

    contentItem: Text {
        id: label
        objectName: button.objectName + "Title"
        text: button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: "black"
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }

    background: Rectangle {
        objectName: button.objectName + "Fill"
        radius: 10
        color: Theme.ice
    }
}
