import QtQuick
import Orvanta

// The hardware check: the machine's line on a card, and the button that prepares the system
// models (the next stage comes at once; the downloads run behind it).
Column {
    id: root
    objectName: "hardwareAuditView"
    spacing: 14

    required property OnboardingCoordinator coordinator
    required property AppModel model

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
        readonly property real textRoom: Math.max(0, root.width - 2 * 12 - 24 - 12)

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
