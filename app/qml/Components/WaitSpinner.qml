import QtQuick
import Orvanta

// An ActivitySpinner for a wait that is usually short: it appears only once the wait has lasted
// long enough to notice, fading in, so that a quick one never flashes it. Each time it is shown
// it waits again.
ActivitySpinner {
    id: spinner

    opacity: 0
    running: visible

    function restartWait() {
        appear.stop()
        opacity = 0
        if (visible)
            appear.start()
    }

    onVisibleChanged: restartWait()
    Component.onCompleted: restartWait()

    SequentialAnimation {
        id: appear
        PauseAnimation { duration: 300 }
        NumberAnimation { target: spinner; property: "opacity"; to: 1; duration: Theme.reduceMotion ? 0 : 200 }
    }
}
