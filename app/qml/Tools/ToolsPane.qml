import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// The capabilities tab: the three built-in capabilities (web search with its switch, the
// document vault with a button that opens its folder, camera and vision), then the engine's
// external tool servers, each with a button that disconnects it. Each time the pane comes on
// screen with the engine online, the obsolete tool server is dropped and the list reloaded.
Item {
    id: root
    objectName: "toolsPane"

    required property AppModel model

    // A camera is connected, as the pane is shown.
    readonly property bool cameraConnected: root.model.media.cameraConnected()

    // The engine's servers without the two the app presents as its own, in the engine's order.
    readonly property var servers: ToolServerList.visibleServers(root.model.mcpServers)

    // One built-in capability: its icon, title and description, and a control at the end.
    component CapabilityRow: Item {
        id: capability

        property string symbol
        property string title
        property string description
        default property alias trailing: trailingSlot.data

        implicitHeight: capabilityContent.implicitHeight + 32

        RowLayout {
            id: capabilityContent
            x: 16
            y: 16
            width: capability.width - 32
            spacing: 14

            Rectangle {
                implicitWidth: 32
                implicitHeight: 32
                radius: 8
                color: Qt.alpha(Theme.ice, 0.12)
                Layout.alignment: Qt.AlignVCenter
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: capability.symbol
                    size: 15
                    color: Theme.ice
                }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                Text {
                    objectName: "capabilityTitle"
                    text: capability.title
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.text
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "capabilityDescription"
                    text: capability.description
                    font.pixelSize: 12
                    color: Theme.textDim
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                }
            }
            Item {
                id: trailingSlot
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    ToolsPaneStart {
        model: root.model
        active: root.visible
    }

    ScrollView {
        id: scroll
        objectName: "toolsScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Item {
            implicitWidth: scroll.availableWidth
            implicitHeight: column.implicitHeight + 56

            ColumnLayout {
                id: column
                x: 28
                y: 28
                width: parent.width - 56
                spacing: 24

                // ---- Header -------------------------------------------------------------
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    Text {
                        objectName: "toolsTitle"
                        text: L10n.isSpanish ? "Capacidades" : "Capabilities"
                        font: Theme.display(22, Font.DemiBold)
                        color: Theme.text
                        textFormat: Text.PlainText
                    }
                    Text {
                        objectName: "toolsSubtitle"
                        text: L10n.isSpanish ? "Herramientas integradas para expandir el contexto de tu asistente."
                                             : "Built-in tools to expand your assistant's context."
                        font.pixelSize: 13
                        color: Theme.textDim
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                    }
                }

                // ---- Built-in capabilities ----------------------------------------------
                Card {
                    objectName: "builtInCard"
                    implicitHeight: builtIn.implicitHeight
                    Layout.fillWidth: true

                    ColumnLayout {
                        id: builtIn
                        width: parent.width
                        spacing: 0

                        CapabilityRow {
                            objectName: "webSearchRow"
                            symbol: "globe"
                            title: L10n.isSpanish ? "Búsqueda Web" : "Web Search"
                            description: L10n.isSpanish
                                         ? "Consulta noticias y datos recientes en internet cuando lo requieras."
                                         : "Searches recent facts and live information on the internet."
                            Layout.fillWidth: true

                            Switch {
                                id: webSearch
                                objectName: "webSearchSwitch"
                                padding: 0
                                // The switch is its track alone: no title beside it.
                                implicitWidth: indicator.implicitWidth
                                implicitHeight: indicator.implicitHeight
                                checked: root.model.isWebSearchEnabled
                                Accessible.name: L10n.isSpanish ? "Búsqueda Web" : "Web Search"
                                onToggled: root.model.isWebSearchEnabled = checked

                                indicator: Rectangle {
                                    implicitWidth: 36
                                    implicitHeight: 20
                                    x: webSearch.leftPadding
                                    y: webSearch.topPadding + (webSearch.availableHeight - height) / 2
                                    radius: height / 2
                                    color: webSearch.checked ? Theme.ice : Theme.surface2
                                    border.color: webSearch.checked ? Theme.ice : Theme.stroke
                                    border.width: 1

                                    Rectangle {
                                        width: 16
                                        height: 16
                                        radius: 8
                                        y: 2
                                        x: webSearch.checked ? parent.width - width - 2 : 2
                                        color: Theme.text
                                        Behavior on x {
                                            NumberAnimation {
                                                duration: Theme.snappy.duration
                                                easing: Theme.snappy.easing
                                            }
                                        }
                                    }
                                }
                                contentItem: Item {}
                            }
                        }
                        Divider { Layout.fillWidth: true }
                        CapabilityRow {
                            objectName: "vaultRow"
                            symbol: "folder"
                            title: L10n.isSpanish ? "Bóveda de Documentos" : "Document Vault"
                            description: L10n.isSpanish ? "Lectura e indexación inteligente de tus archivos locales."
                                                        : "Intelligent reading and indexing of your local files."
                            Layout.fillWidth: true

                            AbstractButton {
                                id: openFolder
                                objectName: "openVaultButton"
                                leftPadding: 12
                                rightPadding: 12
                                topPadding: 6
                                bottomPadding: 6
                                text: L10n.isSpanish ? "Abrir carpeta" : "Open folder"
                                Accessible.name: text
                                opacity: pressed ? 0.7 : 1
                                onClicked: VaultFolder.open()

                                contentItem: RowLayout {
                                    spacing: 6
                                    SymbolIcon {
                                        symbol: "arrow.up.forward.app"
                                        size: 12
                                        color: Theme.text
                                        Layout.alignment: Qt.AlignVCenter
                                    }
                                    Text {
                                        text: openFolder.text
                                        font.pixelSize: 12
                                        font.weight: Font.Medium
                                        color: Theme.text
                                        textFormat: Text.PlainText
                                        Layout.alignment: Qt.AlignVCenter
                                    }
                                }
                                background: Rectangle {
                                    radius: 8
                                    color: Theme.surface2
                                    border.color: Theme.stroke
                                    border.width: 1
                                }
                            }
                        }
                        Divider { Layout.fillWidth: true }
                        CapabilityRow {
                            objectName: "cameraRow"
                            symbol: "camera"
                            title: L10n.isSpanish ? "Cámara y Visión" : "Camera & Vision"
                            description: L10n.isSpanish ? "Comprensión visual de fotos y capturas directamente en este equipo."
                                                        : "Visual understanding of photos and screenshots on this computer."
                            Layout.fillWidth: true

                            // "Active" only with a camera to see through; the pane is built
                            // anew each time its tab is shown, and asks again then.
                            Rectangle {
                                objectName: "cameraBadge"
                                implicitWidth: badgeRow.implicitWidth + 16
                                implicitHeight: badgeRow.implicitHeight + 8
                                radius: height / 2
                                color: root.cameraConnected ? Qt.alpha(Theme.ok, 0.2) : Theme.surface2

                                RowLayout {
                                    id: badgeRow
                                    anchors.centerIn: parent
                                    spacing: 4
                                    SymbolIcon {
                                        objectName: "cameraBadgeSymbol"
                                        symbol: root.cameraConnected ? "checkmark.circle.fill" : "video.slash"
                                        size: 11
                                        color: root.cameraConnected ? Theme.ok : Theme.textDim
                                        Layout.alignment: Qt.AlignVCenter
                                    }
                                    Text {
                                        objectName: "cameraBadgeText"
                                        text: root.cameraConnected ? (L10n.isSpanish ? "Activo" : "Active")
                                                                      : (L10n.isSpanish ? "Sin cámara" : "No camera")
                                        font.pixelSize: 10
                                        font.bold: true
                                        color: root.cameraConnected ? Theme.ok : Theme.textDim
                                        textFormat: Text.PlainText
                                        Layout.alignment: Qt.AlignVCenter
                                    }
                                }
                            }
                        }
                    }
                }

                // ---- External extensions -------------------------------------------------
                ColumnLayout {
                    objectName: "externalSection"
                    visible: root.servers.length > 0
                    spacing: 12
                    Layout.fillWidth: true

                    Text {
                        objectName: "externalTitle"
                        text: L10n.isSpanish ? "Extensiones Externas" : "External Extensions"
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.textDim
                        textFormat: Text.PlainText
                    }
                    Card {
                        objectName: "externalCard"
                        implicitHeight: externalList.implicitHeight
                        Layout.fillWidth: true

                        ColumnLayout {
                            id: externalList
                            width: parent.width
                            spacing: 0

                            Repeater {
                                model: root.servers
                                delegate: ColumnLayout {
                                    id: entry

                                    required property var modelData
                                    required property int index

                                    spacing: 0
                                    Layout.fillWidth: true

                                    Divider {
                                        objectName: "serverDivider"
                                        visible: entry.index > 0
                                        Layout.fillWidth: true
                                    }
                                    RowLayout {
                                        id: serverRow
                                        objectName: "serverRow"

                                        readonly property string serverName: entry.modelData.name

                                        spacing: 14
                                        Layout.fillWidth: true
                                        Layout.margins: 14

                                        Rectangle {
                                            implicitWidth: 32
                                            implicitHeight: 32
                                            radius: 8
                                            color: Theme.surface2
                                            Layout.alignment: Qt.AlignVCenter
                                            SymbolIcon {
                                                anchors.centerIn: parent
                                                symbol: "puzzlepiece.extension"
                                                size: 14
                                                color: Theme.ice
                                            }
                                        }
                                        ColumnLayout {
                                            spacing: 2
                                            Layout.fillWidth: true
                                            Layout.alignment: Qt.AlignVCenter
                                            Text {
                                                objectName: "serverName"
                                                text: ToolServerList.displayNameOf(serverRow.serverName)
                                                font.pixelSize: 13
                                                font.weight: Font.DemiBold
                                                color: Theme.text
                                                elide: Text.ElideRight
                                                textFormat: Text.PlainText
                                                Layout.fillWidth: true
                                            }
                                            Text {
                                                objectName: "serverSubtitle"
                                                text: L10n.isSpanish ? "Conexión externa activa" : "Active external connection"
                                                font.pixelSize: 10
                                                color: Theme.textDim
                                                textFormat: Text.PlainText
                                            }
                                        }
                                        AbstractButton {
                                            id: disconnect
                                            objectName: "disconnectButton"
                                            leftPadding: 10
                                            rightPadding: 10
                                            topPadding: 5
                                            bottomPadding: 5
                                            text: L10n.isSpanish ? "Desconectar" : "Disconnect"
                                            Accessible.name: text
                                            opacity: pressed ? 0.7 : 1
                                            Layout.alignment: Qt.AlignVCenter
                                            // Never disabled: each press asks again.
                                            onClicked: root.model.deleteMCPServer(serverRow.serverName)

                                            contentItem: Text {
                                                text: disconnect.text
                                                font.pixelSize: 11
                                                font.weight: Font.Medium
                                                color: Theme.ember
                                                textFormat: Text.PlainText
                                            }
                                            background: Rectangle {
                                                radius: height / 2
                                                color: Qt.alpha(Theme.ember, 0.12)
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
