import QtQuick
import Orvanta

// The popover as a window of its own, placed at the tray icon by the application. It closes
// when it loses focus or once one of its actions has run, as a popover does.
Window {
    id: window
    objectName: "menuPopoverWindow"

    required property AppModel session
    required property MenuBarExtra extra

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: Theme.surface
    width: popover.implicitWidth
    height: popover.implicitHeight

    MenuPopover {
        id: popover
        anchors.fill: parent
        session: window.session
        extra: window.extra
    }

    onActiveChanged: {
        if (!active)
            close()
    }

    Connections {
        target: window.extra
        function onActionTriggered() {
            window.close()
        }
    }
}
