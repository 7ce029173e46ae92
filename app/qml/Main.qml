import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// The main window: the app's menu with its three commands and their shortcuts, around the
// window's content. The application object shows it at start, starts the model each time it
// is shown and stops the polling each time it goes away.
ApplicationWindow {
    id: window
    objectName: "mainWindow"

    required property AppModel model
    required property AppCommands commands

    width: 1100
    height: 720
    minimumWidth: 980
    minimumHeight: 640
    title: "Orvanta"
    color: Theme.bg

    // Dark throughout: the menus and any control that keeps its default colours.
    palette.window: Theme.surface
    palette.windowText: Theme.text
    palette.base: Theme.surface
    palette.alternateBase: Theme.surface2
    palette.text: Theme.text
    palette.button: Theme.surface2
    palette.buttonText: Theme.text
    palette.brightText: Theme.text
    palette.highlight: Theme.ice
    palette.highlightedText: Theme.text
    palette.light: Theme.surface2
    palette.midlight: Theme.surface2
    palette.mid: Theme.surface
    palette.dark: Theme.bg
    palette.shadow: Theme.bg
    palette.placeholderText: Theme.textMute
    palette.toolTipBase: Theme.surface2
    palette.toolTipText: Theme.text

    // A menu entry with its action's shortcut written at its right.
    component CommandItem: MenuItem {
        id: entry

        readonly property string hint: action ? String(action.shortcut) : ""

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

    // A menu of the bar, with one entry for its command. Until it first opens only its title
    // and an empty list exist: the entry is made then (most starts never open a menu, and the
    // entries were a good part of the window's making).
    component BarMenu: Menu {
        id: barMenu

        property Action command
        property string entryName

        delegate: Component {
            CommandItem {}
        }
        // One entry, never scrolled.
        contentItem: ListView {
            implicitHeight: contentHeight
            model: barMenu.contentModel
            interactive: false
            clip: true
            currentIndex: barMenu.currentIndex
        }
        onAboutToShow: {
            if (count > 0)
                return
            addAction(command)
            itemAt(0).objectName = entryName
        }
    }

    // The commands answer from the keyboard wherever the focus is, in a reply's text too.
    WindowCommandKeys {}

    Action {
        id: newChatCommand
        objectName: "newChatCommand"
        text: window.commands.newChatTitle
        shortcut: "Ctrl+N"
        onTriggered: window.commands.newChat()
    }
    Action {
        id: settingsCommand
        objectName: "settingsCommand"
        text: window.commands.settingsTitle
        shortcut: "Ctrl+,"
        onTriggered: window.commands.openSettings()
    }
    Action {
        id: guideCommand
        objectName: "guideCommand"
        text: window.commands.guideTitle
        shortcut: "Ctrl+?"
        onTriggered: window.commands.openGuide()
    }

    menuBar: MenuBar {
        objectName: "menuBar"
        delegate: MenuBarItem {
            id: title
            objectName: menu ? menu.objectName + "Title" : ""
            background: Rectangle {
                implicitHeight: 28
                color: title.highlighted ? Theme.surface2 : "transparent"
            }
        }
        background: Rectangle {
            color: Theme.surface
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.stroke
            }
        }
        BarMenu {
            objectName: "appMenu"
            title: "Orvanta"
            command: settingsCommand
            entryName: "settingsMenuItem"
        }
        BarMenu {
            objectName: "fileMenu"
            title: window.commands.fileMenuTitle
            command: newChatCommand
            entryName: "newChatMenuItem"
        }
        BarMenu {
            objectName: "helpMenu"
            title: window.commands.helpMenuTitle
            command: guideCommand
            entryName: "guideMenuItem"
        }
    }

    // The window's content: the chat screen over the one model.
    Item {
        id: content
        objectName: "windowContent"
        anchors.fill: parent

        ChatScreen {
            anchors.fill: parent
            model: window.model
        }
    }
}
