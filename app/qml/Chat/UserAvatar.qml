import QtQuick
import QtQuick.Shapes
import Orvanta

// The user's avatar beside their messages: the initial of the account's full name, white, on
// a circle shaded from ice (top left) to primary (bottom right).
Item {
    id: root

    implicitWidth: 24
    implicitHeight: 24

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: root.width; y2: root.height
                GradientStop { position: 0; color: Theme.ice }
                GradientStop { position: 1; color: Theme.primary }
            }
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: root.width / 2
                radiusY: root.height / 2
                startAngle: 0
                sweepAngle: 360
            }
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
