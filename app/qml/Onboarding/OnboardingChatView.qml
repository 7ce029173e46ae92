import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta

// The first-run onboarding: one card that talks the user through greeting, names, three
// questions about their work, the hardware check, the model downloads, a silent engine test and
// a tour of the skills. Its coordinator (made with the card) holds the stage and the answers;
// the card draws its header and the current stage's body, and every step forward goes through
// the coordinator. The owner learns of the end through `complete`, after the stage "completed"
// is stored:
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

        Column {
            objectName: "greetingView"
            spacing: 14

            Text {
                id: greeting
                objectName: "greetingText"
                width: parent.width
                text: L10n.isSpanish ? "¡Hola! Bienvenido a Orvanta. Configuremos tu espacio de trabajo inteligente en este equipo."
                                     : "Hello! Welcome to Orvanta. Let's configure your sovereign AI workspace on this computer."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: 14
                font.weight: Font.Medium
                lineHeightMode: Text.FixedHeight
                lineHeight: greetingMetrics.lineSpacing + 4

                FontMetrics {
                    id: greetingMetrics
                    font: greeting.font
                }
            }

            OnboardingCapsuleButton {
                objectName: "startButton"
                text: L10n.isSpanish ? "Comenzar configuración" : "Get Started"
                symbol: "arrow.right"
                onClicked: root.coordinator.saveStage(OnboardingStage.AskUserName)
            }
        }
    }

    // ---- The user's name -------------------------------------------------------------------
    Component {
        id: askUserNameView

        Column {
            objectName: "askUserNameView"
            spacing: 12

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
                    onTextEdited: root.nameDraft = text
                    onAccepted: root.coordinator.saveUserName(root.nameDraft)
                }

                OnboardingFilledButton {
                    objectName: "userNameButton"
                    text: L10n.isSpanish ? "Siguiente" : "Next"
                    onClicked: root.coordinator.saveUserName(root.nameDraft)
                }
            }
        }
    }

    // ---- The assistant's name --------------------------------------------------------------
    Component {
        id: askAssistantNameView

        Column {
            objectName: "askAssistantNameView"
            spacing: 12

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
                    onTextEdited: root.assistantDraft = text
                    onAccepted: root.coordinator.saveAssistantName(root.model, root.assistantDraft)
                }

                OnboardingFilledButton {
                    objectName: "assistantNameButton"
                    text: L10n.isSpanish ? "Confirmar" : "Confirm"
                    onClicked: root.coordinator.saveAssistantName(root.model, root.assistantDraft)
                }
            }
        }
    }

    // ---- Three questions about the user's work ---------------------------------------------
    Component {
        id: userDiscoveryView

        Column {
            objectName: "userDiscoveryView"
            spacing: 14

            Column {
                width: parent.width
                spacing: 4

                Text {
                    objectName: "discoveryHeading"
                    width: parent.width
                    text: OnboardingContent.discoveryHeading(root.coordinator.assistantName, L10n.code)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.text
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }

                Text {
                    objectName: "discoverySubtitle"
                    width: parent.width
                    text: L10n.isSpanish ? "Preguntas rápidas para calibrar el tono y directivas exactas para tu flujo diario."
                                         : "Quick questions to calibrate exact directives for your daily workflow."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textDim
                    font.pixelSize: 12
                }
            }

            DiscoveryQuestion {
                objectName: "roleQuestion"
                width: parent.width
                title: L10n.isSpanish ? "1. Tu ocupación o profesión actual:" : "1. Your current role or occupation:"
                placeholder: L10n.isSpanish ? "Ej: Fundador de startup IA offline, Abogado penalista..."
                                            : "E.g. AI Startup Founder, Attorney..."
                // The same suggestions in both languages.
                chips: ["Fundador / Startup IA", "Abogado / Legal", "Investigador / Policía", "Desarrollador"]
                answer: root.coordinator.userRole
                onEdited: text => root.coordinator.userRole = text
            }

            DiscoveryQuestion {
                objectName: "workflowQuestion"
                width: parent.width
                title: L10n.isSpanish ? "2. ¿En qué tarea recurrente te apoyará más?" : "2. Recurring task or core workflow:"
                placeholder: L10n.isSpanish ? "Ej: Debatir arquitectura técnica y estrategia sin conexión..."
                                            : "E.g. Bounce ideas and debate offline strategy..."
                chips: ["Debatir estrategia y producto", "Analizar y cruzar expedientes", "Revisar contratos y doctrina",
                        "Diseñar arquitectura de código"]
                answer: root.coordinator.userWorkflow
                onEdited: text => root.coordinator.userWorkflow = text
            }

            DiscoveryQuestion {
                objectName: "styleQuestion"
                width: parent.width
                title: L10n.isSpanish ? "3. Estilo de respuesta preferido:" : "3. Preferred communication style:"
                placeholder: L10n.isSpanish ? "Ej: Técnico, analítico y directo sin preámbulos..."
                                            : "E.g. Concise, rigorous, and direct..."
                chips: ["Directo y al grano sin rodeos", "Socrático y analítico para retar ideas",
                        "Estructurado con viñetas y pasos"]
                answer: root.coordinator.userStyle
                onEdited: text => root.coordinator.userStyle = text
            }

            Row {
                spacing: 10

                OnboardingFilledButton {
                    objectName: "tailorButton"
                    anchors.verticalCenter: parent.verticalCenter
                    inset: 16
                    text: L10n.isSpanish ? "Adaptar Asistente" : "Tailor Assistant"
                    onClicked: root.coordinator.saveUserDiscovery(root.model)
                }

                AbstractButton {
                    id: skipButton
                    objectName: "skipButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.isSpanish ? "Omitir por ahora" : "Skip for now"
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 8
                    bottomPadding: 8
                    implicitWidth: leftPadding + skipLabel.implicitWidth + rightPadding
                    implicitHeight: topPadding + skipLabel.implicitHeight + bottomPadding
                    opacity: pressed ? 0.6 : 1
                    Accessible.name: text
                    // Nothing of the answers is kept.
                    onClicked: root.coordinator.saveStage(OnboardingStage.HardwareAudit)

                    contentItem: Text {
                        id: skipLabel
                        objectName: "skipButtonTitle"
                        text: skipButton.text
                        textFormat: Text.PlainText
                        color: Theme.textDim
                        font.pixelSize: 12
                    }

                    background: Item {}
                }
            }
        }
    }

    // ---- The hardware check ----------------------------------------------------------------
    Component {
        id: hardwareAuditView

        Column {
            id: hardwareBody
            objectName: "hardwareAuditView"
            spacing: 14

            Text {
                objectName: "hardwareTitle"
                width: parent.width
                text: L10n.isSpanish ? "He detectado tu hardware:" : "Detected your workstation:"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }

            // As wide as what it holds; a line too long for the card is cut with an ellipsis.
            Rectangle {
                id: hardwareCard
                objectName: "hardwareCard"
                // What the two lines may take: the body less the padding, the symbol and the gap.
                readonly property real textRoom: Math.max(0, hardwareBody.width - 2 * 12 - 24 - 12)

                width: hardwareRow.implicitWidth + 2 * 12
                height: hardwareRow.implicitHeight + 2 * 12
                radius: 12
                color: Qt.alpha(Theme.surface2, 0.8)

                Row {
                    id: hardwareRow
                    x: 12
                    y: 12
                    spacing: 12

                    SymbolIcon {
                        objectName: "hardwareSymbol"
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "cpu"
                        size: 24
                        color: Theme.ice
                    }

                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        Text {
                            objectName: "machineLine"
                            width: Math.min(implicitWidth, hardwareCard.textRoom)
                            text: root.model.machineLine
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.text
                            font.pixelSize: 13
                            font.weight: Font.Bold
                        }

                        Text {
                            objectName: "hardwareCaption"
                            width: Math.min(implicitWidth, hardwareCard.textRoom)
                            text: L10n.isSpanish ? "Aceleración GPU lista para modelos de lenguaje, visión y audio."
                                                 : "GPU acceleration ready for text, vision and speech."
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.textDim
                            font.pixelSize: 10
                        }
                    }
                }
            }

            OnboardingCapsuleButton {
                objectName: "prepareButton"
                text: L10n.isSpanish ? "Preparar modelos del sistema" : "Prepare system models"
                symbol: "arrow.down.circle.fill"
                onClicked: root.coordinator.prepareSystemModels(root.model)
            }
        }
    }

    // ---- The model downloads ---------------------------------------------------------------
    Component {
        id: downloadModelsView

        Column {
            id: downloadsBody
            objectName: "downloadModelsView"
            spacing: 14

            readonly property onboardingDownloads downloads: OnboardingContent.downloads(
                root.model, root.model.models.downloading, root.model.models.downloadProgress,
                root.model.models.downloadLabel, root.model.models.modelOnDisk, root.model.models.lastError,
                root.model.models.activeFile, root.coordinator.preparing, L10n.code)
            readonly property bool readyShown: downloads.showsReady

            // Each time the ready line comes into view, the language test is due a moment later.
            onReadyShownChanged: if (readyShown) root.coordinator.readyLineShown(root.model)
            Component.onCompleted: if (readyShown) root.coordinator.readyLineShown(root.model)

            Text {
                objectName: "downloadsTitle"
                width: parent.width
                text: downloadsBody.downloads.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }

            Column {
                width: parent.width
                spacing: 8

                ModelCheckRow {
                    objectName: "chatRow"
                    width: parent.width
                    title: downloadsBody.downloads.chatTitle
                    detail: downloadsBody.downloads.chatDetail
                    done: downloadsBody.downloads.chatDone
                    busy: downloadsBody.downloads.chatBusy
                }

                ModelCheckRow {
                    objectName: "memoryRow"
                    width: parent.width
                    title: downloadsBody.downloads.memoryTitle
                    detail: downloadsBody.downloads.memoryDetail
                    done: downloadsBody.downloads.memoryDone
                    busy: downloadsBody.downloads.memoryBusy
                }

                ModelCheckRow {
                    objectName: "mediaRow"
                    width: parent.width
                    title: downloadsBody.downloads.mediaTitle
                    detail: downloadsBody.downloads.mediaDetail
                    done: downloadsBody.downloads.mediaDone
                }
            }

            Column {
                objectName: "downloadProgress"
                width: parent.width
                visible: downloadsBody.downloads.showsProgress
                spacing: 6

                DownloadProgressBar {
                    objectName: "downloadProgressBar"
                    width: parent.width
                    value: downloadsBody.downloads.progress
                    Accessible.name: downloadsBody.downloads.progressLabel
                }

                Text {
                    objectName: "downloadLabel"
                    width: parent.width
                    text: downloadsBody.downloads.progressLabel
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textDim
                    font.pixelSize: 10
                }
            }

            Row {
                objectName: "readyLine"
                visible: downloadsBody.downloads.showsReady
                spacing: 8

                SymbolIcon {
                    objectName: "readySymbol"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "checkmark.circle.fill"
                    size: 15
                    color: Theme.ok
                }

                Text {
                    objectName: "readyText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, downloadsBody.width - 23)
                    text: downloadsBody.downloads.readyText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.text
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
            }

            // The chat model is still missing and nothing is on its way: say why, and offer to
            // try again rather than leave the user waiting behind the card.
            Column {
                objectName: "retryGroup"
                width: parent.width
                visible: downloadsBody.downloads.showsRetry
                spacing: 10

                Text {
                    objectName: "downloadError"
                    width: parent.width
                    visible: downloadsBody.downloads.showsError
                    text: downloadsBody.downloads.errorLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.ember
                    font.pixelSize: 10
                }

                OnboardingCapsuleButton {
                    objectName: "retryButton"
                    text: downloadsBody.downloads.retryTitle
                    symbol: "arrow.clockwise"
                    onClicked: root.coordinator.prepareSystemModels(root.model)
                }
            }
        }
    }

    // ---- The silent engine test ------------------------------------------------------------
    Component {
        id: backgroundTestingView

        Column {
            objectName: "backgroundTestingView"
            spacing: 12

            // Also when the card opens at this stage after a restart: the test that was under
            // way then is gone, and only the test leads on to the tour.
            Component.onCompleted: root.coordinator.runBackgroundLanguageTest(root.model)

            ThinkingBubbleView {
                objectName: "testingBubble"
                width: parent.width
                text: L10n.isSpanish ? "Verificando el modelo y ajustando el idioma del equipo…"
                                     : "Testing local model and verifying computer locale…"
            }
        }
    }

    // ---- The tour of the skills ------------------------------------------------------------
    Component {
        id: skillsTourView

        Column {
            objectName: "skillsTourView"
            spacing: 14

            Text {
                objectName: "tourTitle"
                width: parent.width
                text: OnboardingContent.tourTitle(root.coordinator.userName, root.coordinator.assistantName, L10n.code)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }

            Column {
                width: parent.width
                spacing: 10

                TourActionRow {
                    objectName: "documentsRow"
                    width: parent.width
                    icon: "doc.text.magnifyingglass"
                    title: L10n.isSpanish ? "Paso 1: Arrastra un Documento (PDF o Notas)" : "Step 1: Drag & Drop Documents"
                    desc: L10n.isSpanish ? "Arrastra cualquier PDF a esta ventana o presiona el clip abajo. Tu equipo lo indexa de inmediato sin enviarlo a internet."
                                         : "Drop any PDF into this window or click the paperclip. Indexed locally with zero cloud egress."
                    actionTitle: L10n.isSpanish ? "Ver en acción" : "Try it"
                    onAction: root.finish()
                }

                TourActionRow {
                    objectName: "cameraRow"
                    width: parent.width
                    icon: "camera.viewfinder"
                    title: L10n.isSpanish ? "Paso 2: Análisis Visual por Cámara" : "Step 2: Instant Camera Vision"
                    desc: L10n.isSpanish ? "Toca el icono de la cámara abajo para tomar una foto y preguntarle a tu asistente qué ve en tiempo real."
                                         : "Tap the camera button below to snap a frame and ask your assistant to describe it locally."
                    actionTitle: L10n.isSpanish ? "Abrir Cámara" : "Open Camera"
                    onAction: root.finishOpeningCamera()
                }

                TourActionRow {
                    objectName: "toolsRow"
                    width: parent.width
                    icon: "plus.circle.fill"
                    title: L10n.isSpanish ? "Paso 3: Activa Herramientas con '+'" : "Step 3: Toggle MCP Tools with '+'"
                    desc: L10n.isSpanish ? "Toca el botón '+' al lado del chat para activar Búsqueda en Internet o Auditoría antes de preguntar."
                                         : "Click '+' beside the composer bar to select Internet Search or System Auditor explicitly."
                    actionTitle: L10n.isSpanish ? "Entendido" : "Got it"
                    onAction: root.finish()
                }
            }

            // Full width, 4 clear of the rows above.
            Item {
                width: parent.width
                height: finishButton.height + 4

                AbstractButton {
                    id: finishButton
                    objectName: "finishButton"
                    y: 4
                    width: parent.width
                    text: L10n.isSpanish ? "Comenzar a trabajar con Orvanta" : "Launch Orvanta Workspace"
                    topPadding: 10
                    bottomPadding: 10
                    implicitHeight: topPadding + finishLabel.implicitHeight + bottomPadding
                    opacity: pressed ? 0.7 : 1
                    Accessible.name: text
                    onClicked: root.finish()

                    contentItem: Item {
                        Row {
                            id: finishLabel
                            anchors.centerIn: parent
                            spacing: 6

                            Text {
                                objectName: "finishButtonTitle"
                                anchors.verticalCenter: parent.verticalCenter
                                text: finishButton.text
                                textFormat: Text.PlainText
                                color: "black"
                                font.pixelSize: 13
                                font.weight: Font.Bold
                            }

                            SymbolIcon {
                                objectName: "finishButtonSymbol"
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "sparkles"
                                size: 13
                                color: "black"
                            }
                        }
                    }

                    background: Rectangle {
                        objectName: "finishButtonFill"
                        radius: 12
                        color: Theme.ice
                    }
                }
            }
        }
    }
}
