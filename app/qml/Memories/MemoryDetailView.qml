import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// The chosen memory note: its title, date and turn count, its concepts (each one filters the
// list beside it) and the conversation as it was saved.
ColumnLayout {
    id: detail

    // The browser's `selectedMemory`: {title, subtitle, concepts: [{term, label}], turns: […]}.
    // Read defensively: it turns undefined for an instant before this view is swapped out.
    required property var memory
    readonly property var concepts: memory ? memory.concepts : []
    readonly property var turns: memory ? memory.turns : []

    // A concept chip was clicked.
    signal conceptChosen(string term)

    objectName: "memoryDetail"
    spacing: 0

    // ---- Header ---------------------------------------------------------------------------------
    Item {
        Layout.fillWidth: true
        implicitHeight: header.implicitHeight + 32

        Rectangle {
            anchors.fill: parent
            color: Theme.surface
            opacity: 0.5
        }

        ColumnLayout {
            id: header
            anchors.fill: parent
            anchors.margins: 16
            spacing: 3

            Text {
                objectName: "memoryDetailTitle"
                Layout.fillWidth: true
                text: detail.memory ? detail.memory.title : ""
                textFormat: Text.PlainText
                font: Theme.display(17, Font.DemiBold)
                color: Theme.text
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            Text {
                objectName: "memoryDetailSubtitle"
                Layout.fillWidth: true
                text: detail.memory ? detail.memory.subtitle : ""
                font.pixelSize: 10
                color: Theme.textDim
            }
        }
    }

    Divider {
        Layout.fillWidth: true
    }

    // ---- Concepts and transcript ----------------------------------------------------------------
    Flickable {
        id: scroller
        objectName: "memoryDetailScroll"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            width: scroller.width
            padding: 20
            spacing: 20

            Rectangle {
                objectName: "memoryConceptPanel"
                visible: detail.concepts.length > 0
                width: body.width - 40
                implicitHeight: panel.implicitHeight + 28
                radius: 10
                color: Qt.alpha(Theme.surface, 0.5)
                border.width: 1
                border.color: Theme.stroke

                Column {
                    id: panel
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 8

                    Row {
                        spacing: 8

                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "point.3.connected.trianglepath.dotted"
                            size: 15
                            color: Theme.ice
                        }

                        Text {
                            objectName: "memoryConceptHeading"
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.isSpanish ? "Conceptos Clave del Grafo" : "Key Knowledge Graph Concepts"
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.text
                        }
                    }

                    FlowLayout {
                        objectName: "memoryConceptFlow"
                        width: parent.width
                        spacing: 6

                        Repeater {
                            model: detail.concepts

                            AbstractButton {
                                id: conceptChip

                                required property var modelData

                                objectName: "memoryConceptChip"
                                leftPadding: 10
                                rightPadding: 10
                                topPadding: 4
                                bottomPadding: 4
                                onClicked: detail.conceptChosen(modelData.term)

                                contentItem: Text {
                                    text: conceptChip.modelData.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    font.weight: Font.Medium
                                    color: Theme.ice
                                }

                                background: Rectangle {
                                    radius: height / 2
                                    color: Qt.alpha(Theme.ice, 0.12)
                                }
                            }
                        }
                    }
                }
            }

            Column {
                width: body.width - 40
                spacing: 14

                Text {
                    objectName: "memoryTranscriptHeading"
                    text: L10n.isSpanish ? "Registro de la Conversación" : "Conversation Transcript"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.textDim
                }

                Repeater {
                    model: detail.turns

                    MemoryTurnBubble {
                        required property var modelData

                        width: parent.width
                        turn: modelData
                    }
                }
            }
        }
    }
}
