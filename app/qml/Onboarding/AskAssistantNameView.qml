import QtQuick
import QtQuick.Layouts
import Orvanta

// The stage that asks the assistant's name, addressing the user by theirs: the field (without
// automatic focus; Return in it confirms) and the button that saves it. The field shows `assistantDraft`, which is the owner's to keep: each edit is
// handed back through `assistantEdited`.
Column {
    id: root
    objectName: "askAssistantNameView"
    spacing: 12

    required property OnboardingCoordinator coordinator
    required property AppModel model
    // The name typed so far.
    property string assistantDraft

    signal assistantEdited(string text)

    Text {
        objectName: "assistantNameQuestion"
        width: parent.width
        text: OnboardingContent.assistantQuestion(root.coordinator.userName, L10n.code)
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        color: Theme.text
        font.pixelSize: 14
    }

    RowLayout {
        width: parent.width
        spacing: 8

        OnboardingAnswerField {
            objectName: "assistantNameField"
            Layout.fillWidth: true
            text: root.assistantDraft
            placeholderText: "Orvanta"
            onTextEdited: root.assistantEdited(text)
            onAccepted: root.coordinator.saveAssistantName(root.model, root.assistantDraft)
        }

        OnboardingFilledButton {
            objectName: "assistantNameButton"
            text: L10n.isSpanish ? "Confirmar" : "Confirm"
            onClicked: root.coordinator.saveAssistantName(root.model, root.assistantDraft)
        }
    }
}
