import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta

// The first-run onboarding: one card that talks the user through greeting, names, three
// questions about their work, the hardware check, the model downloads, a silent engine test and
// a tour of the skills. Its coordinator (made with the card) holds the stage and the answers;
// the card draws its header and the current stage's body (a view of its own, GreetingView to
// SkillsTourView), and every step forward goes through the coordinator. The owner learns of the
// end through `complete`, after the stage "completed" is stored:
//     OnboardingChatView { model: appModel; onComplete: appModel.clearChat() }
// It centres itself, at most 580 wide, in whatever room it is given.
Item {
    id: root

    required property AppModel model
    // The onboarding has ended (the stage "completed" is stored).
    signal complete()

    readonly property OnboardingCoordinator coordinator: OnboardingCoordinator {}
    // The name fields' texts, kept while the card lives; the assistant's starts filled in.
    property string nameDraft: ""
    property string assistantDraft: "Orvanta"
    // Stage changes animate once the card is on screen.
    property bool shown: false
    // The card's height glides only into a new stage's size: the first layout, and a width the
    // owner settles after creating the card, take effect at once.
    property bool stageChanging: false

    implicitWidth: 580
    implicitHeight: card.height

    Component.onCompleted: shown = true

    Connections {
        target: root.coordinator
        function onStageChanged() {
            if (root.shown)
                root.stageChanging = true
        }
    }

    // The tour's finishing actions: the stage is stored before the owner hears of it.
    function finish() {
        coordinator.finish()
        complete()
    }

    // "Open Camera": the onboarding ends, then the camera comes on. It only ever switches the
    // camera on: one that is on already stays on.
    function finishOpeningCamera() {
        const appModel = model
        finish()
        if (!appModel.media.cameraOn)
            appModel.toggleCamera()
    }

    Item {
        id: card
        objectName: "onboardingCard"
        anchors.centerIn: parent
        width: Math.min(580, root.width)
        height: content.implicitHeight + 2 * 20
        clip: true

        Behavior on height {
            enabled: root.stageChanging
            NumberAnimation {
                duration: Theme.smooth.duration
                easing: Theme.smooth.easing
                onStopped: root.stageChanging = false
            }
        }

        GradientFrame {
            objectName: "onboardingCardFrame"
            anchors.fill: parent
            radius: 18
            color: Qt.alpha(Theme.surface, 0.85)
            borderWidth: 1
            borderColors: [Qt.alpha(Theme.ice, 0.4), Theme.stroke]
        }

        Column {
            id: content
            x: 20
            y: 20
            width: card.width - 2 * 20
            spacing: 16

            // ---- Header ---------------------------------------------------------------------
            RowLayout {
                objectName: "onboardingHeader"
                width: parent.width
                spacing: 8

                StatusOrb {
                    objectName: "onboardingOrb"
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    Layout.alignment: Qt.AlignVCenter
                    state: root.model.state
                    level: root.model.audioLevel
                    size: 18
                }

                Text {
                    objectName: "onboardingTitle"
                    Layout.alignment: Qt.AlignVCenter
                    text: L10n.isSpanish ? "Bienvenida a Orvanta" : "Welcome to Orvanta"
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: 13
                    font.weight: Font.Bold
                }

                Item { Layout.fillWidth: true }

                Rectangle {
                    objectName: "localBadge"
                    Layout.alignment: Qt.AlignVCenter
                    implicitWidth: badgeText.implicitWidth + 2 * 8
                    implicitHeight: badgeText.implicitHeight + 2 * 3
                    radius: height / 2
                    color: Qt.alpha(Theme.ice, 0.12)

                    Text {
                        id: badgeText
                        objectName: "localBadgeText"
                        anchors.centerIn: parent
                        text: "Local"
                        textFormat: Text.PlainText
                        color: Theme.ice
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                }
            }

            // ---- The current stage's body ---------------------------------------------------
            Loader {
                id: body
                objectName: "stageBody"
                width: parent.width
                visible: item !== null
                sourceComponent: {
                    switch (root.coordinator.stage) {
                    case OnboardingStage.Greeting: return greetingView
                    case OnboardingStage.AskUserName: return askUserNameView
                    case OnboardingStage.AskAssistantName: return askAssistantNameView
                    case OnboardingStage.UserDiscovery: return userDiscoveryView
                    case OnboardingStage.HardwareAudit: return hardwareAuditView
                    case OnboardingStage.DownloadModels: return downloadModelsView
                    case OnboardingStage.BackgroundTesting: return backgroundTestingView
                    case OnboardingStage.SkillsTour: return skillsTourView
                    default: return null
                    }
                }
                onLoaded: if (root.shown) fadeIn.restart()

                NumberAnimation {
                    id: fadeIn
                    target: body.item
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: Theme.smooth.duration
                    easing: Theme.smooth.easing
                }
            }
        }
    }

    // ---- Greeting --------------------------------------------------------------------------
    Component {
        id: greetingView
        GreetingView {
            coordinator: root.coordinator
        }
    }

    // ---- The user's name -------------------------------------------------------------------
    Component {
        id: askUserNameView
        AskUserNameView {
            coordinator: root.coordinator
            nameDraft: root.nameDraft
            onNameEdited: text => root.nameDraft = text
        }
    }

    // ---- The assistant's name --------------------------------------------------------------
    Component {
        id: askAssistantNameView
        AskAssistantNameView {
            coordinator: root.coordinator
            model: root.model
            assistantDraft: root.assistantDraft
            onAssistantEdited: text => root.assistantDraft = text
        }
    }

    // ---- Three questions about the user's work ---------------------------------------------
    Component {
        id: userDiscoveryView
        UserDiscoveryView {
            coordinator: root.coordinator
            model: root.model
        }
    }

    // ---- The hardware check ----------------------------------------------------------------
    Component {
        id: hardwareAuditView
        HardwareAuditView {
            coordinator: root.coordinator
            model: root.model
        }
    }

    // ---- The model downloads ---------------------------------------------------------------
    Component {
        id: downloadModelsView
        DownloadModelsView {
            coordinator: root.coordinator
            model: root.model
        }
    }

    // ---- The silent engine test ------------------------------------------------------------
    Component {
        id: backgroundTestingView
        BackgroundTestingView {
            coordinator: root.coordinator
            model: root.model
        }
    }

    // ---- The tour of the skills ------------------------------------------------------------
    Component {
        id: skillsTourView
        SkillsTourView {
            coordinator: root.coordinator
            onFinish: root.finish()
            onFinishOpeningCamera: root.finishOpeningCamera()
        }
    }
}
