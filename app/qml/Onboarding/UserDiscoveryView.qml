import QtQuick
import QtQuick.Controls.Basic
import Orvanta

// The stage of three questions about the user's work (role, recurring task, preferred style),
// each with suggestions; the answers go to the coordinator as they are given. "Tailor
// Assistant" saves them, "Skip for now" moves on and keeps none.
Column {
    id: root
    objectName: "userDiscoveryView"
    spacing: 14

    required property OnboardingCoordinator coordinator
    required property AppModel model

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
