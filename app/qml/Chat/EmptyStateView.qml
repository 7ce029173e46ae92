import QtQuick
import Orvanta

// The welcome card of an empty conversation: the brand mark, "the engine is ready", where the
// work happens and three suggestion chips in the interface language. Pressing a chip emits
// `prompt` with exactly its text; the owner decides what that does:
//     EmptyStateView { onPrompt: text => … }
Item {
    id: root

    signal prompt(string text)

    readonly property var prompts: ChatText.emptyStatePrompts(L10n.code)

    implicitWidth: Math.max(chips.implicitWidth, 380)
    implicitHeight: column.height + 48

    Column {
        id: column
        y: 24
        width: root.width
        spacing: 14

        BrandMark {
            objectName: "welcomeMark"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 32
        }

        Text {
            objectName: "welcomeTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: ChatText.emptyStateTitle(L10n.code)
            textFormat: Text.PlainText
            color: Theme.text
            font: Theme.display(22, Font.DemiBold)
        }

        Text {
            id: note
            objectName: "welcomeNote"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(380, root.width)
            text: ChatText.emptyStateNote(L10n.code)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textDim
            font.pixelSize: 13
        }

        Row {
            id: chips
            objectName: "welcomeChips"
            anchors.horizontalCenter: parent.horizontalCenter
            // 4 more above the chips than between the other items.
            topPadding: 4
            spacing: 8

            Repeater {
                // The chips stay; a language change only changes their texts.
                model: 3

                PlainButton {
                    id: chip

                    required property int index

                    objectName: "welcomeChip" + index
                    text: root.prompts[index]
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 7
                    bottomPadding: 7
                    activeFocusOnTab: true
                    implicitWidth: leftPadding + label.implicitWidth + rightPadding
                    implicitHeight: topPadding + label.implicitHeight + bottomPadding
                    onClicked: root.prompt(text)

                    contentItem: Text {
                        id: label
                        text: chip.text
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }

                    background: Rectangle {
                        radius: height / 2
                        color: Theme.surface2
                    }
                }
            }
        }
    }
}
