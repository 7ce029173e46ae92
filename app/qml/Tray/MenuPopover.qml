import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// The tray's panel: the engine's state and the active chat model, then open, settings, guide
// and quit. While its window has focus, the keys its hints name run its buttons.
Rectangle {
    id: popover
    objectName: "menuPopover"

    required property AppModel session
    required property MenuBarExtra extra

    // One row of actions: its icon, title and key hint (or a trailing symbol), all in one
    // colour; the whole row takes the click.
    component PopoverButton: AbstractButton {
        id: button

        property string symbol
        property string title
        property string hint
        property string trailingSymbol
        property color tint: Theme.text
        property int titleWeight: Font.Normal

        implicitWidth: row.implicitWidth
        implicitHeight: Math.max(18, row.implicitHeight)
        opacity: pressed ? 0.6 : 1
        Accessible.name: title

        contentItem: RowLayout {
            id: row
            spacing: 8
            SymbolIcon {
                symbol: button.symbol
                size: 12
                color: button.tint
                Layout.alignment: Qt.AlignVCenter
            }
            Text {
                text: button.title
                color: button.tint
                font.pixelSize: 12
                font.weight: button.titleWeight
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignVCenter
            }
            Item { Layout.fillWidth: true }
            Text {
                visible: button.hint !== ""
                text: button.hint
                color: Theme.textDim
                font.family: Theme.monoFamily
                font.pixelSize: 10
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignVCenter
            }
            SymbolIcon {
                visible: button.trailingSymbol !== ""
                symbol: button.trailingSymbol
                size: 9
                color: Theme.textDim
                Layout.alignment: Qt.AlignVCenter
            }
        }
        background: Item {}
    }

    implicitWidth: 240
    implicitHeight: column.implicitHeight + 2 * column.padding
    color: Theme.surface

    ColumnLayout {
        id: column

        readonly property int padding: 12

        x: padding
        y: padding
        width: popover.width - 2 * padding
        spacing: 10

        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            Layout.bottomMargin: 2

            Rectangle {
                objectName: "statusDot"
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: popover.session.kavrinOnline ? Theme.moss : Theme.ember
                Layout.alignment: Qt.AlignVCenter
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    objectName: "statusLine"
                    text: popover.extra.statusLine
                    color: Theme.text
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "modelLine"
                    text: popover.extra.modelLine
                    color: Theme.textDim
                    font.pixelSize: 10
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                }
            }
        }

        Divider { Layout.fillWidth: true }

        PopoverButton {
            objectName: "openButton"
            symbol: "bubble.left.and.bubble.right.fill"
            title: popover.extra.openTitle
            hint: popover.extra.openHint
            tint: Theme.ice
            titleWeight: Font.Medium
            Layout.fillWidth: true
            onClicked: popover.extra.open()
        }
        PopoverButton {
            objectName: "settingsButton"
            symbol: "gearshape.fill"
            title: popover.extra.settingsTitle
            hint: popover.extra.settingsHint
            Layout.fillWidth: true
            onClicked: popover.extra.openSettings()
        }
        PopoverButton {
            objectName: "guideButton"
            symbol: "questionmark.circle.fill"
            title: popover.extra.guideTitle
            trailingSymbol: "arrow.up.right"
            tint: Theme.textDim
            Layout.fillWidth: true
            onClicked: popover.extra.openGuide()
        }

        Divider { Layout.fillWidth: true }

        PopoverButton {
            objectName: "quitButton"
            symbol: "power"
            title: popover.extra.quitTitle
            hint: popover.extra.quitHint
            tint: Theme.ember
            Layout.fillWidth: true
            onClicked: popover.extra.quit()
        }
    }

    Shortcut {
        sequence: popover.extra.openHint
        onActivated: popover.extra.open()
    }
    Shortcut {
        sequence: popover.extra.settingsHint
        onActivated: popover.extra.openSettings()
    }
    Shortcut {
        sequence: popover.extra.quitHint
        onActivated: popover.extra.quit()
    }
}
