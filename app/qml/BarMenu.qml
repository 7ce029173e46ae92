import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// A menu of the main window's bar, made the first time its title is clicked and placed under
// it: one entry for its command, with the command's shortcut written at its right. A press on
// the title itself is left to the title, which closes the menu.
Menu {
    id: barMenu

    // The command (a Shortcut with a `text`) the entry runs.
    required property QtObject command
    property string entryName

    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

    // One entry, never scrolled.
    contentItem: ListView {
        implicitHeight: contentHeight
        model: barMenu.contentModel
        interactive: false
        clip: true
        currentIndex: barMenu.currentIndex
    }

    MenuItem {
        id: entry

        readonly property string hint: String(barMenu.command.sequence)

        objectName: barMenu.entryName
        text: barMenu.command.text
        onTriggered: barMenu.command.activated()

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
