import QtQuick
import QtQuick.Layouts
import Orvanta

// The row over the main pane: the sidebar toggle at the leading edge; the update pill, the copy
// button (while there is a conversation, also on Ctrl+Shift+C) and the new-conversation button
// at the trailing one. The copying is the owner's, asked for through `copyRequested`.
Rectangle {
    id: root
    objectName: "topBar"

    required property AppModel model
    property bool hasMessages: false
    // The copy button's "Copied!" state.
    property bool showCopiedToast: false
    // The update pill (a ChatScreenContent.UpdatePill value) and its words.
    property int updatePill: ChatScreenContent.NoPill
    property string updatePillText

    readonly property bool spanish: L10n.isSpanish

    signal copyRequested()

    implicitHeight: topBarRow.implicitHeight + 20
    color: Qt.alpha(Theme.surface, 0.65)

    // A plain button of a symbol and a word on a small rounded fill: the top bar's copy and
    // new-conversation buttons.
    component TopBarButton: PlainButton {
        id: button

        property string symbol
        property color foreground: Theme.text
        property real horizontalInset: 10
        property string tip

        leftPadding: horizontalInset
        rightPadding: horizontalInset
        topPadding: 5
        bottomPadding: 5
        Accessible.name: text
        HoverTip {
            text: button.tip
            shown: button.hovered
        }

        contentItem: Row {
            spacing: 5
            SymbolIcon {
                objectName: button.objectName + "Symbol"
                anchors.verticalCenter: parent.verticalCenter
                symbol: button.symbol
                size: 11
                color: button.foreground
            }
            Text {
                objectName: button.objectName + "Label"
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                color: button.foreground
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }

        background: Rectangle {
            radius: 6
            color: Theme.surface2
            opacity: button.pressed ? 0.7 : 1
        }
    }

    // An update pill's capsule: a row of a symbol (or a spinner) and a word in `tint`, on the
    // tint at `fill` opacity, outlined in the tint at 0.35 when `outlined`.
    component PillFrame: Rectangle {
        property color tint
        property real fill: 0.15
        property bool outlined: true

        radius: height / 2
        color: Qt.alpha(tint, fill)
        border.width: outlined ? 1 : 0
        border.color: Qt.alpha(tint, 0.35)
    }

    component PillButton: PlainButton {
        id: pill

        property string symbol
        property real symbolSize: 11
        property real gap: 6
        property color tint

        leftPadding: 10
        rightPadding: 10
        topPadding: 5
        bottomPadding: 5
        Accessible.name: text

        contentItem: Row {
            spacing: pill.gap
            SymbolIcon {
                objectName: pill.objectName + "Symbol"
                anchors.verticalCenter: parent.verticalCenter
                symbol: pill.symbol
                size: pill.symbolSize
                color: pill.tint
            }
            Text {
                objectName: pill.objectName + "Label"
                anchors.verticalCenter: parent.verticalCenter
                text: pill.text
                textFormat: Text.PlainText
                color: pill.tint
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
        }

        background: PillFrame {
            tint: pill.tint
            opacity: pill.pressed ? 0.7 : 1
        }
    }

    Component {
        id: restartPill
        PillButton {
            objectName: "updatePill"
            text: root.updatePillText
            symbol: "arrow.triangle.2.circlepath.circle.fill"
            tint: Theme.moss
            onClicked: root.model.restartToApplyUpdate()
        }
    }
    Component {
        id: offerPill
        PillButton {
            objectName: "updatePill"
            text: root.updatePillText
            symbol: "sparkles"
            symbolSize: 10
            gap: 5
            tint: Theme.ice
            onClicked: root.model.startUpdateDownload()
        }
    }
    Component {
        id: downloadingPill
        Item {
            objectName: "updatePill"
            readonly property string text: root.updatePillText
            implicitWidth: downloadingRow.implicitWidth + 20
            implicitHeight: downloadingRow.implicitHeight + 10

            PillFrame {
                anchors.fill: parent
                tint: Theme.ice
                fill: 0.12
                outlined: false
            }
            Row {
                id: downloadingRow
                anchors.centerIn: parent
                spacing: 6
                ActivitySpinner {
                    objectName: "updatePillSpinner"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 10
                    color: Theme.ice
                }
                Text {
                    objectName: "updatePillLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.updatePillText
                    textFormat: Text.PlainText
                    color: Theme.ice
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }
        }
    }

    RowLayout {
        id: topBarRow
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 12

        PlainButton {
            id: sidebarToggle
            objectName: "sidebarToggle"
            readonly property string tip: root.spanish ? "Mostrar/ocultar barra" : "Toggle sidebar"
            implicitWidth: 22
            implicitHeight: 22
            Accessible.name: tip
            HoverTip {
                text: sidebarToggle.tip
                shown: sidebarToggle.hovered
            }
            onClicked: root.model.sidebarCollapsed = !root.model.sidebarCollapsed

            contentItem: SymbolIcon {
                objectName: "sidebarToggleSymbol"
                symbol: "sidebar.left"
                size: 13
                color: Theme.textDim
                opacity: sidebarToggle.pressed ? 0.7 : 1
            }
        }

        Item { Layout.fillWidth: true }

        Loader {
            objectName: "updatePillHost"
            active: root.updatePill !== ChatScreenContent.NoPill
            sourceComponent: root.updatePill === ChatScreenContent.Restart ? restartPill
                           : root.updatePill === ChatScreenContent.Downloading ? downloadingPill
                           : offerPill
        }

        TopBarButton {
            objectName: "copyChatButton"
            visible: root.hasMessages
            text: root.showCopiedToast ? (root.spanish ? "¡Copiado!" : "Copied!")
                                       : (root.spanish ? "Copiar chat" : "Copy chat")
            symbol: root.showCopiedToast ? "checkmark" : "doc.on.doc"
            foreground: root.showCopiedToast ? Theme.systemGreen : Theme.textDim
            horizontalInset: 9
            tip: root.spanish ? "Copiar toda la conversación (Ctrl+⇧C)"
                              : "Copy entire conversation (Ctrl+⇧C)"
            onClicked: root.copyRequested()

            Shortcut {
                objectName: "copyChatShortcut"
                sequence: "Ctrl+Shift+C"
                enabled: root.hasMessages
                onActivated: root.copyRequested()
            }
        }

        TopBarButton {
            objectName: "newChatButton"
            text: root.spanish ? "Nueva conversación" : "New conversation"
            symbol: "plus"
            tip: text
            onClicked: root.model.newSession()
        }
    }
}
