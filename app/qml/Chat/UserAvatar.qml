import QtQuick
import Orvanta

// The user's avatar beside their messages: the initial of the account's full name, white, on
// a circle shaded from ice (top left) to primary (bottom right).
Item {
    id: root

    implicitWidth: 24
    implicitHeight: 24

    // Drawn as a turned rectangle rather than a shape, because the software renderer paints
    // shapes past the clip of a scrolling list; the stops are those of the diagonal across the
    // square, as far as the circle reaches along it (0.146 to 0.854).
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        rotation: -45
        antialiasing: true
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.tint(Theme.ice, Qt.alpha(Theme.primary, 0.146)) }
            GradientStop { position: 1; color: Qt.tint(Theme.ice, Qt.alpha(Theme.primary, 0.854)) }
        }
    }

    Text {
        objectName: "userInitial"
        anchors.centerIn: parent
        text: ChatText.userInitial
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 12
        font.bold: true
    }
}
