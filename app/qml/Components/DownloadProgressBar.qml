import QtQuick
import QtQuick.Controls.Basic
import Orvanta

// A download's progress from 0 to 1: a 6 high track in the raised fill with a hairline outline,
// filled from the leading edge in the accent (the fill is "downloadProgressFill").
ProgressBar {
    id: bar

    from: 0
    to: 1

    background: Rectangle {
        implicitHeight: 6
        radius: 3
        color: Theme.surface2
        border.width: 1
        border.color: Theme.stroke
    }
    contentItem: Item {
        implicitHeight: 6
        Rectangle {
            objectName: "downloadProgressFill"
            width: bar.visualPosition * parent.width
            height: parent.height
            radius: 3
            color: Theme.ice
        }
    }
}
