import QtQuick
import QtQuick.Templates as T
import Orvanta

// A download's progress from 0 to 1: a 6 high track in the raised fill with a hairline outline,
// filled from the leading edge in the accent (the fill is "downloadProgressFill"). Made on the
// control's template: it draws all of itself, and the style's bar would only bring its own
// drawing (and that drawing's module) to be replaced.
T.ProgressBar {
    id: bar

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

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
