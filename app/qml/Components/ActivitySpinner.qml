import QtQuick
import Orvanta

// An indeterminate progress spinner in a size × size square (32 is the regular size, 16 the
// small one): the ring turns clockwise once a second while `running` and the spinner can be seen
// (not hidden, faded out or in a minimised window), and stays still with its head at the top
// otherwise and while the desktop asks for reduced motion.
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

    OnScreen {
        id: onScreen
    }

    NumberAnimation on phase {
        id: turn
        running: root.running && onScreen.shown && !Theme.reduceMotion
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
