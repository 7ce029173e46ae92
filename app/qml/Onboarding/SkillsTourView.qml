import QtQuick
import QtQuick.Controls.Basic
import Orvanta

// The tour of the skills: the user greeted by name, three skills with an action each, and the
// full-width finish button. Every action ends the onboarding through `finish`; the camera's
// through `finishOpeningCamera`, its owner then switching the camera on. Each row names the
// controls the window really has: the composer's paperclip, this row's own camera button, and
// the web search switch of the Capabilities tab.
Column {
    id: root
    objectName: "skillsTourView"
    spacing: 14

    required property OnboardingCoordinator coordinator
    required property AppModel model

    signal finish()
    signal finishOpeningCamera()

    Text {
        objectName: "tourTitle"
        width: parent.width
        text: OnboardingContent.tourTitle(root.coordinator.userName, root.coordinator.assistantName,
                                          root.model.engineInstall === EngineInstall.Missing, L10n.code)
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
            desc: L10n.isSpanish ? "Pulsa «Abrir Cámara» para encenderla: cada mensaje que envíes llevará una foto y tu asistente te dirá qué ve, en local."
                                 : "Press “Open Camera” to turn it on: each message you send then carries a frame, and your assistant describes it locally."
            actionTitle: L10n.isSpanish ? "Abrir Cámara" : "Open Camera"
            onAction: root.finishOpeningCamera()
        }

        TourActionRow {
            objectName: "toolsRow"
            width: parent.width
            icon: "globe"
            title: L10n.isSpanish ? "Paso 3: Búsqueda Web en Capacidades" : "Step 3: Web Search in Capabilities"
            desc: L10n.isSpanish ? "Abre Capacidades en la barra lateral para activar o desactivar la Búsqueda Web antes de preguntar."
                                 : "Open Capabilities in the sidebar to turn Web Search on or off before you ask."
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
