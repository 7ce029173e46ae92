import QtQuick
import Orvanta

// The assistant's activity as a round, living mark: it breathes while idle, swells with the
// audio level while listening or speaking and wears a small badge of the state. Callers pass
// plain values (usually model.state and model.audioLevel); reduced motion comes from the theme.
Item {
    id: root

    // A KavrinState.
    required property int state
    required property real level
    // The diameter.
    required property real size

    readonly property bool reduceMotion: Theme.reduceMotion
    // Set on appearing and on every change of state: true while idle (motion allowed), and
    // breathing is this flag carried back and forth by the breathe preset.
    property bool breatheUp: false
    // How far the current breath has gone, from breathed out (0) to breathed in (1).
    property real breath: 0
    readonly property bool breathing: breatheUp && state === KavrinState.Idle && !reduceMotion && onScreen.shown
    // The badge's effects move only while the orb can be seen.
    readonly property bool badgeMoves: onScreen.shown
    // The scale of the state and level, reached under the voice preset.
    property real stateScale: StatusMetrics.orbScale(state, level, false, reduceMotion)
    readonly property real shownScale: stateScale + breath * StatusMetrics.orbBreathSwing(reduceMotion)

    readonly property string badgeSymbol: StatusMetrics.orbBadgeSymbol(state)
    readonly property int badgeEffect: StatusMetrics.orbBadgeEffect(state, reduceMotion)

    implicitWidth: size
    implicitHeight: size

    Accessible.role: Accessible.Graphic
    // The language is read where the result depends on it: the compiled binding drops a bare
    // `(L10n.code, …)` read, and with it the update on a change of language.
    Accessible.name: L10n.code !== "" ? L10n.stateLabel(root.state) : ""

    Component.onCompleted: breatheUp = state === KavrinState.Idle && !reduceMotion
    onStateChanged: breatheUp = state === KavrinState.Idle && !reduceMotion

    OnScreen {
        id: onScreen
    }

    Behavior on stateScale {
        enabled: !root.reduceMotion
        NumberAnimation { duration: Theme.voice.duration; easing: Theme.voice.easing }
    }

    // The breath moves the orb by a pixel or two: it is redrawn as often as a quarter of a
    // pixel shows, not at the display's full rate.
    BreathClock {
        id: breathClock
        objectName: "orbBreathing"
        running: root.breathing
        duration: Theme.breathe.duration
        easing: Theme.breathe.easing
        step: 0.25 / Math.max(0.25, root.size * StatusMetrics.orbBreathSwing(false))
        onValueChanged: {
            if (running)
                root.breath = value
        }
        onRunningChanged: {
            if (running)
                breathOut.stop()
            // The breath in progress is let out with the state's own change, not dropped at once.
            else if (root.reduceMotion)
                root.breath = 0
            else
                breathOut.start()
        }
    }
    NumberAnimation {
        id: breathOut
        target: root
        property: "breath"
        to: 0
        duration: Theme.voice.duration
        easing: Theme.voice.easing
    }

    Item {
        id: stack
        objectName: "orbStack"
        anchors.centerIn: parent
        width: root.size
        height: root.size
        scale: root.shownScale

        Rectangle {
            objectName: "orbDisc"
            anchors.fill: parent
            radius: width / 2
            color: Theme.accent
            opacity: StatusMetrics.orbDiscOpacity(root.state)
        }

        // Stroked across the disc's edge: half of the line lies outside it.
        Rectangle {
            readonly property real lineWidth: StatusMetrics.orbRingWidth(root.size)
            objectName: "orbRing"
            anchors.centerIn: parent
            width: root.size + lineWidth
            height: width
            radius: width / 2
            color: "transparent"
            border.width: lineWidth
            border.color: Qt.alpha(Theme.ice, 0.35)
        }

        BrandMark {
            objectName: "orbBrand"
            anchors.centerIn: parent
            size: StatusMetrics.orbBrandSize(root.size)
            opacity: StatusMetrics.orbBrandOpacity(root.state)
        }

        Rectangle {
            id: badge
            objectName: "orbBadge"
            readonly property real offset: StatusMetrics.orbBadgeOffset(root.size)
            visible: root.badgeSymbol !== ""
            width: StatusMetrics.orbBadgeDiameter(root.size)
            height: width
            radius: width / 2
            x: (stack.width - width) / 2 + offset
            y: (stack.height - height) / 2 + offset
            color: Qt.alpha(Theme.bg, 0.55)

            SymbolIcon {
                id: badgeSymbol
                objectName: "orbBadgeSymbol"
                anchors.centerIn: parent
                symbol: root.badgeSymbol
                size: StatusMetrics.orbBadgeSymbolSize(root.size)
                color: "white"
                opacity: root.badgeEffect === StatusMetrics.VariableColor ? dimmed : pulseOpacity

                readonly property real dimmed: 0.35
                property real pulseOpacity: 1

                SequentialAnimation on pulseOpacity {
                    objectName: "orbBadgePulse"
                    running: root.badgeEffect === StatusMetrics.Pulse && root.badgeMoves
                    loops: Animation.Infinite
                    NumberAnimation { to: 0.35; duration: 500; easing.type: Easing.InOutSine }
                    NumberAnimation { to: 1; duration: 500; easing.type: Easing.InOutSine }
                    onStopped: badgeSymbol.pulseOpacity = 1
                }
            }

            // The lit third of the symbol over its dimmed whole, moving left to right: the dots
            // of the ellipsis light up in turn.
            Item {
                id: litWindow
                objectName: "orbBadgeLit"
                property real sweep: 0
                readonly property int step: Math.min(2, Math.floor(sweep))
                visible: root.badgeEffect === StatusMetrics.VariableColor
                clip: true
                x: badgeSymbol.x + step * width
                y: badgeSymbol.y
                width: badgeSymbol.width / 3
                height: badgeSymbol.height

                SymbolIcon {
                    x: -litWindow.step * litWindow.width
                    width: badgeSymbol.width
                    height: badgeSymbol.height
                    symbol: badgeSymbol.symbol
                    size: badgeSymbol.size
                    color: badgeSymbol.color
                }

                NumberAnimation on sweep {
                    objectName: "orbBadgeSweep"
                    running: litWindow.visible && root.badgeMoves
                    loops: Animation.Infinite
                    from: 0
                    to: 3
                    duration: 900
                }
            }
        }
    }
}
