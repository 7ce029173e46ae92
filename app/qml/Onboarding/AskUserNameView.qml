import QtQuick
import QtQuick.Layouts
import Orvanta

// The stage that asks the user's name: the question, the field (focused as the stage opens)
// and the button that saves it. The field shows `nameDraft`, which is the owner's to keep:
// each edit is handed back through `nameEdited`.
Column {
    id: root
    objectName: "askUserNameView"
    spacing: 12

    required property OnboardingCoordinator coordinator
    // The name typed so far.
    property string nameDraft

    signal nameEdited(string text)

    Component.onCompleted: nameField.forceActiveFocus()

    Text {
        objectName: "userNameQuestion"
        width: parent.width
        text: L10n.isSpanish ? "¿Cómo te gustaría que te llame?" : "What is your name?"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.text
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }

    RowLayout {
        width: parent.width
        spacing: 8

        OnboardingAnswerField {
            id: nameField
            objectName: "userNameField"
            Layout.fillWidth: true
            text: root.nameDraft
            placeholderText: L10n.isSpanish ? "Tu nombre (ej. Baltren)" : "Your name"
            onTextEdited: root.nameEdited(text)
            onAccepted: root.coordinator.saveUserName(root.nameDraft)
        }

        OnboardingFilledButton {
            objectName: "userNameButton"
            text: L10n.isSpanish ? "Siguiente" : "Next"
            onClicked: root.coordinator.saveUserName(root.nameDraft)
        }
    }
}
