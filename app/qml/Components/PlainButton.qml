import QtQuick

// A button with no look of its own, made without the controls module (which the first frame
// would otherwise load for a few plain buttons). Its user gives the `contentItem`, placed inside
// the paddings, and the `background`, under it over the whole button. A primary click sends
// `clicked`; `hovered` and `pressed` follow the pointer. With `activeFocusOnTab` set it is
// reached with Tab and pressed with Space.
Item {
    id: control

    property string text
    property Item contentItem
    property Item background
    property real padding: 0
    property real leftPadding: padding
    property real rightPadding: padding
    property real topPadding: padding
    property real bottomPadding: padding
    readonly property bool hovered: pointer.containsMouse
    readonly property bool pressed: pointer.pressed || spaceHeld

    // Held down from the keyboard (Space), which counts as pressed like the pointer does.
    property bool spaceHeld: false

    signal clicked()

    implicitWidth: Math.max(background ? background.implicitWidth : 0,
                            leftPadding + (contentItem ? contentItem.implicitWidth : 0) + rightPadding)
    implicitHeight: Math.max(background ? background.implicitHeight : 0,
                             topPadding + (contentItem ? contentItem.implicitHeight : 0) + bottomPadding)

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: {
        if (enabled)
            clicked()
    }

    // Anchored rather than bound: a positioner as the content sets its implicit size again as
    // its size changes, and bindings through the button's implicit size would see a loop.
    onBackgroundChanged: {
        if (!background)
            return
        background.parent = control
        background.z = -1
        background.anchors.fill = control
    }
    onContentItemChanged: {
        if (!contentItem)
            return
        contentItem.parent = control
        const anchors = contentItem.anchors
        anchors.fill = control
        anchors.leftMargin = Qt.binding(() => control.leftPadding)
        anchors.rightMargin = Qt.binding(() => control.rightPadding)
        anchors.topMargin = Qt.binding(() => control.topPadding)
        anchors.bottomMargin = Qt.binding(() => control.bottomPadding)
    }
    onActiveFocusChanged: {
        if (!activeFocus)
            spaceHeld = false
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier) {
            event.accepted = true
            if (!event.isAutoRepeat)
                spaceHeld = true
        }
    }
    Keys.onReleased: (event) => {
        if (event.key !== Qt.Key_Space || event.isAutoRepeat || !spaceHeld)
            return
        event.accepted = true
        spaceHeld = false
        control.clicked()
    }

    // Under whatever the user puts in the button, so that a child of its own (a second
    // button's area, say) is asked first.
    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        onClicked: control.clicked()
    }
}
