import QtQuick
import Orvanta

// A row of bars swaying with the audio level. While `active` the bars move and shine; otherwise
// they rest low and dim whatever the level. Takes the whole width it is given, 56 points high,
// the bars in the middle.
Item {
    id: root

    required property real level
    required property int bars
    required property bool active

    // Seconds since 2001-01-01 UTC, running while active, seen and motion is allowed; the bars
    // follow it 24 times a second at most.
    readonly property real clockStart: StatusMetrics.referenceSeconds(new Date())
    property real clock: clockStart
    readonly property real tick: StatusMetrics.waveformTick(clock)
    readonly property bool moving: active && !Theme.reduceMotion && onScreen.shown

    implicitWidth: row.implicitWidth
    implicitHeight: 56
    Accessible.ignored: true

    OnScreen {
        id: onScreen
    }

    NumberAnimation on clock {
        id: clockAnimation
        objectName: "waveformClock"
        running: true
        paused: !root.moving
        loops: Animation.Infinite
        from: root.clockStart
        to: root.clockStart + StatusMetrics.waveformClockSpan()
        duration: StatusMetrics.waveformClockSpan() * 1000
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3

        Repeater {
            model: Math.max(0, root.bars)

            Rectangle {
                required property int index
                objectName: "waveformBar"
                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: StatusMetrics.waveformBarHeight(root.tick, index, root.level, root.active)
                radius: 1.5
                color: Theme.ice
                opacity: StatusMetrics.waveformBarOpacity(root.active)
            }
        }
    }
}
