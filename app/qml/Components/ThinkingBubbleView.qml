import QtQuick
import QtQuick.Layouts
import Orvanta

// The bubble shown while the assistant works: a turning, pulsing spinner and a one-line caption
// at the leading edge, in a frame as wide as it is given. Without a caption of its own (absent or
// empty; spaces count as a caption) it says that it is thinking on this computer.
Item {
    id: root

    property string text
    readonly property string displayText: text !== "" ? text
                                                       : (L10n.isSpanish ? "Pensando en este equipo…"
                                                                         : "Thinking on this computer…")
    // The ring's turn in degrees and the core's scale; they start afresh each time the bubble
    // is built and rest at 0 and 1 with reduced motion.
    property real phase: 0
    property real pulse: 1.0
    readonly property bool reduceMotion: Theme.reduceMotion
    // The spinner moves only while it can be seen: a hidden or faded-out bubble, or one in a
    // minimised window, costs no frames.
    readonly property bool moving: onScreen.shown && !reduceMotion

    // Whole pixels: the layout hands out whole pixels, and a caption given less than its
    // fractional width would be elided.
    implicitWidth: Math.ceil(content.implicitWidth) + 28
    implicitHeight: content.implicitHeight + 20

    OnScreen {
        id: onScreen
    }

    NumberAnimation on phase {
        objectName: "spinnerTurn"
        running: root.moving
        loops: Animation.Infinite
        from: 0
        to: 360
        duration: 4000
        onStopped: root.phase = 0
    }

    SequentialAnimation on pulse {
        objectName: "spinnerPulse"
        running: root.moving
        loops: Animation.Infinite
        NumberAnimation { to: 1.15; duration: 1200; easing: Theme.breathe.easing }
        NumberAnimation { to: 1.0; duration: 1200; easing: Theme.breathe.easing }
        onStopped: root.pulse = 1.0
    }

    GradientFrame {
        objectName: "bubbleFrame"
        anchors.fill: parent
        radius: 16
        color: Qt.alpha(Theme.surface, 0.75)
        borderWidth: 1
        borderColors: [Qt.alpha(Theme.ice, 0.4), Qt.alpha(Theme.primary, 0.3), "transparent"]
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 12

        Item {
            id: spinner
            objectName: "spinner"
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26

            AngularGlow {
                objectName: "spinnerRing"
                anchors.centerIn: parent
                discSize: 26
                blurRadius: 4
                colors: [Theme.ice, Theme.faint, Theme.primary, Theme.prism, Theme.ice]
                rotation: root.phase
                scale: StatusMetrics.spinnerRingScale(root.pulse)
            }

            // A circle shaded along its diagonal: ice, primary in the middle, surface2. Drawn as
            // a turned rectangle rather than a shape, because the software renderer paints
            // shapes past the clip of a scrolling list; the stops are those of the diagonal
            // across the square, as far as the circle reaches along it (0.146 to 0.854).
            Item {
                objectName: "spinnerCore"
                anchors.centerIn: parent
                width: 20
                height: 20
                scale: root.pulse

                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    rotation: -45
                    antialiasing: true
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.tint(Theme.ice, Qt.alpha(Theme.primary, 0.293)) }
                        GradientStop { position: 0.5; color: Theme.primary }
                        GradientStop { position: 1; color: Qt.tint(Theme.primary, Qt.alpha(Theme.surface2, 0.707)) }
                    }
                }
            }

            Row {
                objectName: "spinnerDots"
                anchors.centerIn: parent
                spacing: 2
                Repeater {
                    model: [1.0, 0.8, 0.6]
                    Rectangle {
                        required property real modelData
                        width: 2.5
                        height: 2.5
                        radius: 1.25
                        color: "white"
                        opacity: modelData
                    }
                }
            }
        }

        Text {
            objectName: "bubbleCaption"
            Layout.fillWidth: true
            Layout.maximumWidth: Math.ceil(implicitWidth)
            text: root.displayText
            color: Theme.text
            font.pixelSize: 13
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Item { Layout.fillWidth: true }
    }
}
