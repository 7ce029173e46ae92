import QtQuick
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

    Component.onCompleted: {
        // A card made again past the name steps greets the names the user gave.
        coordinator.restoreNames(model)
        shown = true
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
            // Each stage is named by its file, not by its type: only the stage on screen is
            // compiled before the card's first frame, and the others once it is out.
            Loader {
                id: body
                objectName: "stageBody"
                width: parent.width
                visible: item !== null

                readonly property int stage: root.coordinator.stage
                // A stage the card moves to fades in; the one it opens with is there at once.
                property bool fadeNext: false
                onStageChanged: {
                    if (root.shown)
                        root.stageChanging = true
                    fadeNext = root.shown
                    show()
                }
                Component.onCompleted: show()

                function show() {
                    const file = root.stageFile(stage)
                    if (item && String(source) === String(file))
                        return
                    if (file === "") {
                        source = ""
                        return
                    }
                    const properties = {coordinator: root.coordinator}
                    switch (stage) {
                    case OnboardingStage.AskUserName:
                        properties.nameDraft = Qt.binding(() => root.nameDraft)
                        break
                    case OnboardingStage.AskAssistantName:
                        properties.model = root.model
                        properties.assistantDraft = Qt.binding(() => root.assistantDraft)
                        break
                    case OnboardingStage.UserDiscovery:
                    case OnboardingStage.HardwareAudit:
                    case OnboardingStage.DownloadModels:
                    case OnboardingStage.BackgroundTesting:
                    case OnboardingStage.SkillsTour:
                        properties.model = root.model
                        break
                    }
                    setSource(file, properties)
                }

                // What the stages tell the card: the names as they are typed, the tour's end.
                Connections {
                    target: body.item
                    ignoreUnknownSignals: true
                    function onNameEdited(text) { root.nameDraft = text }
                    function onAssistantEdited(text) { root.assistantDraft = text }
                    function onFinish() { root.finish() }
                    function onFinishOpeningCamera() { root.finishOpeningCamera() }
                }

                onLoaded: if (fadeNext) fadeIn.restart()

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

    // The other stages are compiled once the window's next frame is out, so that a step
    // forward is quick.
    WarmUp {
        files: Object.keys(root.stageFiles).filter(stage => Number(stage) !== root.coordinator.stage)
                                            .map(stage => root.stageFile(stage))
    }

    // The view of each stage (an OnboardingStage value → its file); none for the end.
    readonly property var stageFiles: ({
        [OnboardingStage.Greeting]: "GreetingView.qml",
        [OnboardingStage.AskUserName]: "AskUserNameView.qml",
        [OnboardingStage.AskAssistantName]: "AskAssistantNameView.qml",
        [OnboardingStage.UserDiscovery]: "UserDiscoveryView.qml",
        [OnboardingStage.HardwareAudit]: "HardwareAuditView.qml",
        [OnboardingStage.DownloadModels]: "DownloadModelsView.qml",
        [OnboardingStage.BackgroundTesting]: "BackgroundTestingView.qml",
        [OnboardingStage.SkillsTour]: "SkillsTourView.qml"
    })
    function stageFile(stage) {
        const file = stageFiles[stage]
        return file ? Qt.resolvedUrl(file) : ""
    }
}
