import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// The chosen memory note: its title, date and turn count, its concepts (each one filters the
// list beside it) and the conversation as it was saved.
ColumnLayout {
    id: detail

    // The browser's `selectedMemory`: {memoryId, title, subtitle, concepts: [{term, label}]}.
    // Read defensively: it turns undefined for an instant before this view is swapped out.
    required property var memory
    readonly property var concepts: memory ? memory.concepts : []
    // The browser's `transcript`: the rows of the note's turns.
    required property MemoryTranscriptRows transcript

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
    // One list: the concepts and the transcript's heading above, then the transcript's rows, so
    // that a conversation of any length makes only the rows on screen.
    ListView {
        id: scroller
        objectName: "memoryDetailScroll"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        topMargin: 20
        bottomMargin: 20
        leftMargin: 20
        rightMargin: 20
        boundsBehavior: Flickable.StopAtBounds
        model: detail.transcript
        ScrollBar.vertical: ScrollBar {
            objectName: "memoryDetailScrollBar"
        }

        // Another note starts at its top.
        readonly property string memoryId: detail.memory ? detail.memory.memoryId : ""
        onMemoryIdChanged: positionViewAtBeginning()

        // Long lines are cut where a row's text starts a line: the list's width less its margins
        // and the bubble's padding.
        Binding {
            target: detail.transcript
            property: "textWidth"
            value: Math.max(0, scroller.width - 40 - 24)
        }

        header: Column {
            width: scroller.width - 40
            spacing: 20
            bottomPadding: 14

            Rectangle {
                objectName: "memoryConceptPanel"
                visible: detail.concepts.length > 0
                width: parent.width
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

            Text {
                objectName: "memoryTranscriptHeading"
                text: L10n.isSpanish ? "Registro de la Conversación" : "Conversation Transcript"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.textDim
            }

            // While a long note's transcript is read, where its turns will be.
            WaitSpinner {
                objectName: "memoryTranscriptSpinner"
                visible: detail.transcript.reading
                size: 16
            }
        }

        delegate: MemoryTurnBubble {
            width: scroller.width - 40
            textFont: detail.transcript.textFont
        }
    }
}
