import QtQuick
import Orvanta

// The onboarding's first stage: a greeting and the button that starts the set-up.
Column {
    id: root
    objectName: "greetingView"
    spacing: 14

    required property OnboardingCoordinator coordinator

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
