import QtQuick
import Orvanta

// One question of the discovery step: its title, a row of suggestion chips that scrolls
// sideways, and the answer field. `answer` is the coordinator's field; every chip press and
// every edit hands the new text to `edited`, whose owner writes it back.
Column {
    id: question

    property string title
    property string placeholder
    property var chips: []
    property string answer
    signal edited(string text)

    spacing: 6

    Text {
        objectName: question.objectName + "Title"
        width: parent.width
        text: question.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.textDim
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }

    Flickable {
        objectName: question.objectName + "Chips"
        width: parent.width
        height: chipRow.implicitHeight
        contentWidth: chipRow.implicitWidth
        contentHeight: chipRow.implicitHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentWidth > width
        clip: true

        Row {
            id: chipRow
            spacing: 6

            Repeater {
                model: question.chips

                DiscoveryChip {
                    required property string modelData
                    objectName: question.objectName + "Chip" + index
                    required property int index
                    label: modelData
                    selected: question.answer === modelData
                    onClicked: question.edited(modelData)
                }
            }
        }
    }

    OnboardingAnswerField {
        objectName: question.objectName + "Field"
        width: parent.width
        compact: true
        text: question.answer
        placeholderText: question.placeholder
        onTextEdited: question.edited(text)
    }
}
