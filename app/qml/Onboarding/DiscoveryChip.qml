import QtQuick
import QtQuick.Controls.Basic
import Orvanta

// One suggested answer of the discovery step: its label verbatim on a capsule. It counts as
// chosen while the answer is exactly its label; a press makes it the answer.
AbstractButton {
    id: chip

    required property string label
    property bool selected: false

    text: label
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    implicitWidth: leftPadding + caption.implicitWidth + rightPadding
    implicitHeight: topPadding + caption.implicitHeight + bottomPadding
    opacity: pressed ? 0.7 : 1
    Accessible.name: label

    contentItem: Text {
        id: caption
        objectName: chip.objectName + "Label"
        text: chip.label
        textFormat: Text.PlainText
        color: chip.selected ? Theme.text : Theme.textDim
        font.pixelSize: 11
        font.weight: Font.Medium
    }

    background: Rectangle {
        objectName: chip.objectName + "Fill"
        radius: height / 2
        color: chip.selected ? Qt.alpha(Theme.ice, 0.2) : Theme.surface2
    }
}
