import QtQuick
import QtQuick.Controls.Basic
import Orvanta

// A context menu in the app's dark look; its entries are PopupMenuItems.
Menu {
    padding: 4
    // As wide as its widest entry.
    width: {
        let widest = 200
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth + leftPadding + rightPadding)
        }
        return widest
    }

    background: Rectangle {
        implicitWidth: 200
        radius: 6
        color: Theme.surface
        border.width: 0.5
        border.color: Theme.stroke
    }
}
