import QtQuick
import Orvanta

// A download's progress from 0 to 1: a 6 high track in the raised fill with a hairline outline,
// filled from the leading edge in the accent (the fill is "downloadProgressFill"). Drawn here
// whole, without the controls module, which the first frame would otherwise load for it.
Item {
    id: bar

    property real value: 0
    property real from: 0
    property real to: 1
    // Where the value stands between `from` and `to`, from 0 to 1.
    readonly property real position: to > from ? Math.max(0, Math.min(1, (value - from) / (to - from))) : 0

    implicitHeight: 6

    Accessible.role: Accessible.ProgressBar
    Accessible.name: Math.round(position * 100) + "%"

    Rectangle {
        anchors.fill: parent
        radius: 3
        color: Theme.surface2
        border.width: 1
        border.color: Theme.stroke
    }
    Rectangle {
        objectName: "downloadProgressFill"
        x: LayoutMirroring.enabled ? parent.width - width : 0
        width: bar.position * parent.width
        height: parent.height
        radius: 3
        color: Theme.ice
    }
}
