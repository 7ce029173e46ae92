import QtQuick
import Orvanta

// The hardware check: the machine's line on a card, the engine program's row, and the button
// that prepares the system models (the next stage comes at once; the downloads run behind
// it). Without the engine the row says so and what to do, and offers to look again; the
// models may download meanwhile.
Column {
    id: root
    objectName: "hardwareAuditView"
    spacing: 14

    required property OnboardingCoordinator coordinator
    required property AppModel model

    readonly property hardwareAudit audit: OnboardingContent.audit(root.model, root.model.engineInstall,
                                                                   root.model.engineLocation,
                                                                   root.model.engineInstallHint,
                                                                   root.model.models.hubToolFound, L10n.code)

    Text {
        objectName: "hardwareTitle"
        width: parent.width
        text: root.audit.title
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
                    text: root.audit.caption
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textDim
                    font.pixelSize: 10
                }
            }
        }
    }

    ModelCheckRow {
        objectName: "engineRow"
        width: parent.width
        title: root.audit.engineTitle
        detail: root.audit.engineDetail
        done: root.audit.engineFound
        failed: root.audit.engineMissing
        busy: root.audit.engineChecking
    }

    // The engine is missing: where it goes, and a look again once it is there.
    Column {
        objectName: "engineHelp"
        width: parent.width
        visible: root.audit.engineMissing
        spacing: 10

        Text {
            objectName: "engineHint"
            width: parent.width
            text: root.audit.engineHint
            textFormat: Text.PlainText
            // Between words, and inside a path only after a "/" (the text marks where).
            wrapMode: Text.WordWrap
            color: Theme.text
            font.pixelSize: 12
            lineHeight: 1.15
        }

        Row {
            spacing: 10

            PlainButton {
                id: recheckButton
                objectName: "recheckButton"
                text: root.audit.recheckTitle
                activeFocusOnTab: true
                // A look is under way: the press would only wait for it.
                enabled: !root.model.booting
                leftPadding: 14
                rightPadding: 14
                topPadding: 6
                bottomPadding: 6
                implicitWidth: leftPadding + recheckRow.implicitWidth + rightPadding
                implicitHeight: topPadding + recheckRow.implicitHeight + bottomPadding
                opacity: !enabled ? 0.5 : (pressed ? 0.7 : 1)
                Accessible.name: text
                onClicked: root.model.checkEngine()

                contentItem: Item {
                    Row {
                        id: recheckRow
                        anchors.centerIn: parent
                        spacing: 6

                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "arrow.clockwise"
                            size: 12
                            color: Theme.text
                        }

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: recheckButton.text
                            textFormat: Text.PlainText
                            color: Theme.text
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                        }
                    }
                }

                background: Rectangle {
                    radius: height / 2
                    color: Theme.surface2
                    border.width: 1
                    border.color: Theme.stroke
                }
            }

            ActivitySpinner {
                objectName: "recheckSpinner"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.model.booting
                running: visible
                size: 16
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
