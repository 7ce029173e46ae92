import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// The memories tab: the saved memory notes as a searchable list with a concept filter on the
// left, the chosen note on the right. The tab builds it anew at every visit, so the search, the
// filter and the selection start empty; the notes are read again whenever it comes on screen.
Item {
    id: root

    // The application's state, handed over by the chat screen; nothing here reads it.
    required property AppModel model

    MemoriesBrowser {
        id: memories
        objectName: "memoriesBrowser"
    }

    Component.onCompleted: memories.load()
    onVisibleChanged: if (visible) memories.load()

    SplitView {
        id: split
        objectName: "memoriesSplit"
        anchors.fill: parent
        orientation: Qt.Horizontal

        // A hairline that is easier to catch than to see.
        handle: Rectangle {
            implicitWidth: 1
            color: Theme.stroke
            containmentMask: Item {
                x: -3
                width: 7
                height: split.height
            }
        }

        // ---- Master column ------------------------------------------------------------------
        Item {
            id: master
            objectName: "memoriesMaster"
            SplitView.minimumWidth: 280
            SplitView.preferredWidth: 320
            SplitView.maximumWidth: 420

            Rectangle {
                anchors.fill: parent
                color: Theme.surface
                opacity: 0.85
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                // Title, counts and search.
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: 14
                    spacing: 12

                    ColumnLayout {
                        spacing: 2

                        Text {
                            objectName: "memoriesTitle"
                            text: L10n.isSpanish ? "Grafo de Memorias" : "Memory Graph"
                            font: Theme.display(18, Font.DemiBold)
                            color: Theme.text
                        }

                        // Empty until the notes are in: zeros would say there are none.
                        Text {
                            objectName: "memoriesCounts"
                            text: memories.hasLoaded ? memories.countsText : ""
                            font.pixelSize: 11
                            color: Theme.ice
                        }
                    }

                    Rectangle {
                        objectName: "memoriesSearchRow"
                        Layout.fillWidth: true
                        implicitHeight: searchRow.implicitHeight + 12
                        radius: 8
                        color: Theme.surface2

                        RowLayout {
                            id: searchRow
                            anchors.fill: parent
                            anchors.leftMargin: 10
                            anchors.rightMargin: 10
                            anchors.topMargin: 6
                            anchors.bottomMargin: 6
                            spacing: 6

                            SymbolIcon {
                                symbol: "magnifyingglass"
                                size: 11
                                color: Theme.textDim
                            }

                            TextField {
                                objectName: "memoriesSearchField"
                                Layout.fillWidth: true
                                padding: 0
                                background: null
                                font.pixelSize: 12
                                color: Theme.text
                                placeholderTextColor: Theme.textMute
                                selectionColor: Theme.ice
                                selectedTextColor: "white"
                                placeholderText: L10n.isSpanish ? "Buscar en memorias o conceptos…"
                                                                : "Search memories or concepts…"
                                text: memories.filterQuery
                                onTextEdited: memories.filterQuery = text
                            }

                            AbstractButton {
                                objectName: "memoriesClearSearch"
                                visible: memories.showsClearSearch
                                padding: 0
                                contentItem: ClearSearchLabel {}
                                onClicked: memories.filterQuery = ""
                            }
                        }
                    }
                }

                Divider {
                    Layout.fillWidth: true
                }

                // The concept filter strip: the first 20 concepts, sideways.
                Flickable {
                    id: strip
                    objectName: "conceptFilterStrip"
                    visible: memories.showsConceptStrip
                    Layout.fillWidth: true
                    implicitHeight: stripRow.implicitHeight
                    contentWidth: stripRow.implicitWidth
                    contentHeight: stripRow.implicitHeight
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    // A plain mouse wheel only turns up and down: here that moves the chips
                    // sideways. Sideways scrolling (touchpads) is the Flickable's own.
                    WheelHandler {
                        onWheel: event => {
                            if (event.angleDelta.x !== 0 || event.pixelDelta.x !== 0)
                                return
                            const delta = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 2
                            strip.contentX = Math.max(0, Math.min(strip.contentWidth - strip.width,
                                                                  strip.contentX - delta))
                        }
                    }

                    Row {
                        id: stripRow
                        spacing: 6
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 8
                        bottomPadding: 8

                        AbstractButton {
                            id: allChip
                            objectName: "clearConceptFilterChip"
                            visible: memories.showsClearFilterChip
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 8
                            rightPadding: 8
                            topPadding: 4
                            bottomPadding: 4
                            onClicked: memories.clearConceptFilter()

                            contentItem: Row {
                                spacing: 4

                                Text {
                                    objectName: "clearConceptFilterLabel"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: L10n.isSpanish ? "Todos" : "All"
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    color: Theme.ice
                                }

                                SymbolIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: "xmark"
                                    size: 9
                                    color: Theme.ice
                                }
                            }

                            background: Rectangle {
                                radius: height / 2
                                color: Qt.alpha(Theme.ice, 0.15)
                            }
                        }

                        Repeater {
                            model: memories.conceptChips

                            AbstractButton {
                                id: chip

                                required property var modelData
                                readonly property string term: modelData.term
                                readonly property bool chosen: modelData.highlighted

                                objectName: "conceptChip"
                                anchors.verticalCenter: parent.verticalCenter
                                leftPadding: 8
                                rightPadding: 8
                                topPadding: 4
                                bottomPadding: 4
                                onClicked: memories.toggleConceptFilter(term)

                                contentItem: Text {
                                    text: chip.modelData.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: 10
                                    font.weight: Font.Medium
                                    color: chip.chosen ? "white" : Theme.textDim
                                }

                                background: Rectangle {
                                    radius: height / 2
                                    color: chip.chosen ? Theme.ice : Theme.surface2
                                }
                            }
                        }
                    }
                }

                Divider {
                    visible: memories.showsConceptStrip
                    Layout.fillWidth: true
                }

                // The cards, or the empty message.
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    ListView {
                        id: cardList
                        objectName: "memoryCardList"
                        anchors.fill: parent
                        clip: true
                        spacing: 4
                        topMargin: 10
                        bottomMargin: 10
                        leftMargin: 10
                        rightMargin: 10
                        boundsBehavior: Flickable.StopAtBounds
                        model: memories.cards
                        ScrollBar.vertical: ScrollBar {}

                        delegate: MemoryCard {
                            width: ListView.view.width - 20
                            browser: memories
                        }
                    }

                    Column {
                        objectName: "memoriesEmptyState"
                        visible: memories.hasLoaded && memories.cards.count === 0
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 10 + 32
                        spacing: 8

                        SymbolIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            symbol: "brain.head.profile"
                            size: 28
                            color: Theme.textDim
                        }

                        Text {
                            objectName: "memoriesEmptyText"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: L10n.isSpanish ? "Sin memorias registradas" : "No memories saved"
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: Theme.textDim
                        }
                    }

                    // While the visit's first reading runs, where the cards will be.
                    WaitSpinner {
                        objectName: "memoriesLoadingSpinner"
                        visible: !memories.hasLoaded
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 10 + 32
                        size: 20
                    }
                }
            }
        }

        // ---- Detail column ------------------------------------------------------------------
        Rectangle {
            objectName: "memoriesDetail"
            SplitView.minimumWidth: 420
            SplitView.fillWidth: true
            color: Theme.bg

            // Empty until the notes are in: the placeholder would say there is nothing to select.
            Loader {
                anchors.fill: parent
                sourceComponent: !memories.hasLoaded ? null
                               : memories.selectedMemory !== undefined ? detailView : placeholder
            }

            Component {
                id: detailView

                MemoryDetailView {
                    memory: memories.selectedMemory
                    transcript: memories.transcript
                    onConceptChosen: term => memories.filterByConcept(term)
                }
            }

            Component {
                id: placeholder

                MemoryDetailPlaceholder {}
            }
        }
    }
}
