import QtQuick

// A vertical scroll bar for `view` (a Flickable or a list), made without the controls module and
// drawn as the Basic style draws one: a thin rounded handle at the right edge in the palette's
// mid colour (dark while held), shown while the view moves or the pointer is on it and only when
// there is more to see, fading out shortly after. The handle can be dragged, and a press on the
// track brings the handle's middle there. It spans its parent's height at the right edge; when
// it is declared in the view, it sets itself on the view rather than in its content.
Item {
    id: bar

    property Flickable view

    readonly property real size: view ? Math.min(1, view.visibleArea.heightRatio) : 1
    readonly property real position: view ? Math.max(0, Math.min(1 - size, view.visibleArea.yPosition)) : 0
    readonly property bool pressed: track.pressed
    readonly property bool hovered: track.containsMouse
    readonly property bool active: pressed || hovered || (view !== null && view.movingVertically)

    readonly property real padding: 2
    // The handle is never shorter than the bar is wide.
    readonly property real minimumSize: height > 0 ? width / height : 0

    width: handle.implicitWidth + 2 * padding
    anchors.right: parent ? parent.right : undefined
    anchors.top: parent ? parent.top : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    z: 1

    // Declared in a view, it would scroll with the content.
    Component.onCompleted: {
        if (view && parent === view.contentItem)
            parent = view
    }

    // Scrolls so that the visible part starts at `to` (0 to 1 - size) of the content.
    function scrollTo(to) {
        const f = view
        const total = f.contentHeight + f.topMargin + f.bottomMargin
        const clamped = Math.max(0, Math.min(1 - size, to))
        f.contentY = clamped * total + f.originY - f.topMargin
    }

    Rectangle {
        id: handle

        readonly property real trackLength: bar.height - 2 * bar.padding
        readonly property real shown: Math.max(bar.minimumSize, bar.size)

        implicitWidth: 6
        x: bar.padding
        y: bar.padding + (bar.size >= 1 ? 0 : bar.position / (1 - bar.size) * (1 - shown)) * trackLength
        width: implicitWidth
        height: Math.min(1, shown) * trackLength
        radius: width / 2
        color: bar.pressed ? bar.palette.dark : bar.palette.mid
        opacity: 0

        states: State {
            name: "active"
            when: bar.active && bar.size < 1
            PropertyChanges { handle.opacity: 0.75 }
        }
        transitions: Transition {
            from: "active"
            SequentialAnimation {
                PauseAnimation { duration: 450 }
                NumberAnimation { target: handle; property: "opacity"; duration: 200; to: 0 }
            }
        }
    }

    MouseArea {
        id: track

        // Where in the handle it was taken, as a part of the content.
        property real grip: 0

        anchors.fill: parent
        hoverEnabled: true
        enabled: bar.view !== null && bar.size < 1
        preventStealing: true

        function contentAt(y) {
            return (y - bar.padding) / Math.max(1, handle.trackLength)
        }

        onPressed: (mouse) => {
            const at = contentAt(mouse.y)
            const top = bar.position
            grip = at >= top && at <= top + bar.size ? at - top : bar.size / 2
            bar.scrollTo(at - grip)
        }
        onPositionChanged: (mouse) => {
            if (pressed)
                bar.scrollTo(contentAt(mouse.y) - grip)
        }
    }
}
