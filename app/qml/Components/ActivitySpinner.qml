import QtQuick
import Orvanta

// An indeterminate progress spinner in a size × size square (32 is the regular size, 16 the
// small one): the ring turns clockwise once a second while `running`, and stays still with its
// head at the top while the desktop asks for reduced motion. The owner stops it when it hides
// it (an item's effective visibility does not reliably reach a binding while it is built).
Item {
    id: root

    property real size: 32
    property color color: Theme.textDim
    property bool running: true
    // The ring's turn in degrees.
    property real phase: 0
    readonly property bool turning: turn.running

    implicitWidth: size
    implicitHeight: size

    NumberAnimation on phase {
        id: turn
        running: root.running && !Theme.reduceMotion
        loops: Animation.Infinite
        from: 0
        to: 360
        duration: 1000
        onStopped: root.phase = 0
    }

    SpinnerRing {
        anchors.fill: parent
        color: root.color
        lineWidth: Math.max(2, root.size / 10)
        rotation: root.phase
    }
}
