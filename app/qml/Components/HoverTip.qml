import QtQuick
import Orvanta

// A tooltip for the item it is placed in: `text` in a small box over the item (under it when
// there is no room above), kept inside the window, shown once the pointer has rested on the
// item for `delay` ms while `shown` holds, gone as soon as it no longer holds. Drawn in the
// window's content over everything else; made only when it shows.
//
//     HoverTip { text: button.tip; shown: button.hovered }
Item {
    id: tip

    property string text
    property bool shown: false
    property int delay: 600

    // The gap to the item and the margin kept to the window's edges.
    readonly property real gap: 3
    readonly property real margin: 6

    onShownChanged: update()
    onTextChanged: update()

    function update() {
        if (shown && text !== "") {
            if (!tipBox.active)
                wait.restart()
        } else {
            wait.stop()
            tipBox.active = false
        }
    }

    Timer {
        id: wait
        interval: tip.delay
        onTriggered: tipBox.active = tip.Window.window !== null
    }

    Loader {
        id: tipBox
        active: false
        sourceComponent: Rectangle {
            id: box

            readonly property Item host: tip.Window.contentItem
            readonly property Item target: tip.parent

            parent: host
            z: 1e6
            width: Math.min(label.implicitWidth + 12, host ? host.width - 2 * tip.margin : 0)
            height: label.implicitHeight + 12
            color: Theme.surface2
            border.width: 1
            border.color: Theme.bg

            Component.onCompleted: place()

            function place() {
                if (!host || !target)
                    return
                const at = target.mapToItem(host, 0, 0)
                x = Math.max(tip.margin, Math.min(at.x + (target.width - width) / 2, host.width - tip.margin - width))
                const above = at.y - height - tip.gap
                y = above >= tip.margin ? above : at.y + target.height + tip.gap
            }

            Text {
                id: label
                objectName: "hoverTipText"
                x: 6
                y: 6
                width: parent.width - 12
                text: tip.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
            }
        }
    }
}
