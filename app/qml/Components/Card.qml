import QtQuick
import Orvanta

// A card of a pane or a settings tab: the panel's fill and a hairline outline. Its size and
// content are the user's.
Rectangle {
    radius: 14
    color: Qt.alpha(Theme.surface, 0.85)
    border.color: Theme.stroke
    border.width: 1
}
