import QtQuick
import Orvanta

// The silent engine test: a thinking bubble while the local model answers a first prompt in
// the computer's language; the test starts as the stage opens.
Column {
    id: root
    objectName: "backgroundTestingView"
    spacing: 12

    required property OnboardingCoordinator coordinator
    required property AppModel model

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
