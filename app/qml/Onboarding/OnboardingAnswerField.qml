import QtQuick
import QtQuick.Controls.Basic
import Orvanta

// A one-line answer of the onboarding: plain text on the raised surface in a rounded
// rectangle. The name fields use the default insets and corners; the discovery fields pass
// `compact` (10 × 7 insets, corner radius 8). Return runs `accepted`.
TextField {
    id: field

    property bool compact: false

    leftPadding: compact ? 10 : 12
    rightPadding: compact ? 10 : 12
    topPadding: compact ? 7 : 8
    bottomPadding: compact ? 7 : 8
    font.pixelSize: 13
    color: Theme.text
    placeholderTextColor: Theme.textMute
    selectionColor: Qt.alpha(Theme.ice, 0.5)
    selectedTextColor: Theme.text
    selectByMouse: true

    background: Rectangle {
        objectName: field.objectName + "Background"
        radius: field.compact ? 8 : 10
        color: Theme.surface2
    }
}
