import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// A menu of the window's menu bar (WindowMenuBar), made the first time its title is clicked and placed under
// it: one entry per command, in order, each with the command's shortcut written at its right. A
// press on the title itself is left to the title, which closes the menu.
Menu {
    id: windowMenu

    // The commands (Shortcuts with a `text`) the entries run, and the entries' object names.
    required property var commands
    property var entryNames: []

    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

    // A few entries, never scrolled.
    contentItem: ListView {
        implicitHeight: contentHeight
        model: windowMenu.contentModel
        interactive: false
        clip: true
        currentIndex: windowMenu.currentIndex
    }

    Component {
        id: entryComponent

        MenuItem {
            id: entry

            property QtObject command
            readonly property string hint: String(entry.command.sequence)

            text: entry.command.text
            onTriggered: entry.command.activated()

            contentItem: RowLayout {
                spacing: 24
                Text {
                    text: entry.text
                    color: Theme.text
                    font: entry.font
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                }
                Text {
                    text: entry.hint
                    color: Theme.textDim
                    font.family: Theme.monoFamily
                    font.pixelSize: 11
                    textFormat: Text.PlainText
                }
            }
        }
    }

    Component.onCompleted: {
        for (let i = 0; i < commands.length; ++i)
            addItem(entryComponent.createObject(windowMenu, {command: commands[i], objectName: entryNames[i] || ""}))
    }
}
