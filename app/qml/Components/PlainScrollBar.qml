import QtQuick

// A scroll bar for `view` (a Flickable or a list), made without the controls module and drawn
// as the Basic style draws one: a thin rounded handle in the palette's mid colour (dark while
// held), shown while the view moves or the pointer is on it and only when there is more to see,
// fading out shortly after; with `alwaysShown`, shown all the time there is more to see, a little
// fainter at rest. The handle can be dragged, and a press on the track brings the handle's middle
// there. Vertical, it spans its parent's height at the right edge; horizontal, its width at the
// bottom edge. When it is declared in the view, it sets itself on the view rather than in its
// content.
Item {
    id: bar

    property Flickable view
    property int orientation: Qt.Vertical
    property bool alwaysShown: false
    // The handle's colour, held and not, and how strong it shows at rest when always shown.
    property color color: palette.mid
    property color pressedColor: palette.dark
    property real restOpacity: 0.45

    readonly property bool vertical: orientation === Qt.Vertical
    readonly property real size: view ? Math.min(1, vertical ? view.visibleArea.heightRatio : view.visibleArea.widthRatio) : 1
    readonly property real position: view ? Math.max(0, Math.min(1 - size, vertical ? view.visibleArea.yPosition
                                                                                 : view.visibleArea.xPosition)) : 0
    readonly property bool pressed: track.pressed
    readonly property bool hovered: track.containsMouse
    readonly property bool active: pressed || hovered
                                   || (view !== null && (vertical ? view.movingVertically : view.movingHorizontally))

    readonly property real padding: 2
    readonly property real length: vertical ? height : width
    // The handle is never shorter than the bar is thick.
    readonly property real minimumSize: length > 0 ? (vertical ? width : height) / length : 0

    width: vertical ? handle.implicitWidth + 2 * padding : undefined
    height: vertical ? undefined : handle.implicitWidth + 2 * padding
    anchors.right: parent ? parent.right : undefined
    anchors.top: parent && vertical ? parent.top : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.left: parent && !vertical ? parent.left : undefined
    z: 1

    // Declared in a view, it would scroll with the content.
    Component.onCompleted: {
        if (view && parent === view.contentItem)
            parent = view
    }

    // Scrolls so that the visible part starts at `to` (0 to 1 - size) of the content.
    function scrollTo(to) {
        const f = view
        const clamped = Math.max(0, Math.min(1 - size, to))
        // A list that makes only the rows on screen knows its ends only as an estimate: taken to
        // an end, it is positioned at its first or last row instead.
        // (Its margins then kept: positioning at a row leaves them out.)
        if (vertical && clamped <= 0 && f.positionViewAtBeginning) {
            f.positionViewAtBeginning()
            f.contentY = f.originY - f.topMargin
            return
        }
        if (vertical && clamped >= 1 - size && f.positionViewAtEnd) {
            f.positionViewAtEnd()
            f.contentY = Math.max(f.originY - f.topMargin, f.originY + f.contentHeight + f.bottomMargin - f.height)
            return
        }
        if (vertical)
            f.contentY = clamped * (f.contentHeight + f.topMargin + f.bottomMargin) + f.originY - f.topMargin
        else
            f.contentX = clamped * (f.contentWidth + f.leftMargin + f.rightMargin) + f.originX - f.leftMargin
    }

    Rectangle {
        id: handle

        readonly property real trackLength: bar.length - 2 * bar.padding
        readonly property real shown: Math.max(bar.minimumSize, bar.size)
        readonly property real along: bar.padding + (bar.size >= 1 ? 0 : bar.position / (1 - bar.size) * (1 - shown)) * trackLength
        readonly property real extent: Math.min(1, shown) * trackLength

        implicitWidth: 6
        x: bar.vertical ? bar.padding : along
        y: bar.vertical ? along : bar.padding
        width: bar.vertical ? implicitWidth : extent
        height: bar.vertical ? extent : implicitWidth
        radius: implicitWidth / 2
        color: bar.pressed ? bar.pressedColor : bar.color
        opacity: bar.alwaysShown && bar.size < 1 ? bar.restOpacity : 0

        states: State {
            name: "active"
            when: bar.active && bar.size < 1
            PropertyChanges { handle.opacity: 0.75 }
        }
        transitions: Transition {
            from: "active"
            SequentialAnimation {
                PauseAnimation { duration: 450 }
                // To its resting opacity: none, or a faint one when always shown.
                NumberAnimation { target: handle; property: "opacity"; duration: 200 }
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

        function contentAt(mouse) {
            return ((bar.vertical ? mouse.y : mouse.x) - bar.padding) / Math.max(1, handle.trackLength)
        }

        onPressed: (mouse) => {
            const at = contentAt(mouse)
            const top = bar.position
            grip = at >= top && at <= top + bar.size ? at - top : bar.size / 2
            bar.scrollTo(at - grip)
        }
        onPositionChanged: (mouse) => {
            if (pressed)
                bar.scrollTo(contentAt(mouse) - grip)
        }
    }
}
