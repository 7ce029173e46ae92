import QtQuick
import Orvanta

// The main window: its commands and their shortcuts, the menu bar that lists them (the
// application menu holds the settings and Quit), over the window's content. The application
// object shows it at start, starts the model each time it is shown and stops the polling each
// time it goes away. Nothing in it needs the controls module until a menu first opens, so the
// first frame does not wait for that module.
Window {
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

    // A command of the window: its title (for the menu) and its shortcut, which runs it from the
    // keyboard wherever the focus is; the menu's entry runs it by sending `activated` too.
    component Command: Shortcut {
        property string text
    }

    // The commands answer from the keyboard wherever the focus is, in a reply's text too.
    WindowCommandKeys {}

    Command {
        id: newChatCommand
        objectName: "newChatCommand"
        text: window.commands.newChatTitle
        sequence: "Ctrl+N"
        onActivated: window.commands.newChat()
    }
    Command {
        id: settingsCommand
        objectName: "settingsCommand"
        text: window.commands.settingsTitle
        sequence: "Ctrl+,"
        onActivated: window.commands.openSettings()
    }
    Command {
        id: quitCommand
        objectName: "quitCommand"
        text: window.commands.quitTitle
        sequence: "Ctrl+Q"
        onActivated: window.commands.quit()
    }
    Command {
        id: guideCommand
        objectName: "guideCommand"
        text: window.commands.guideTitle
        sequence: "Ctrl+?"
        onActivated: window.commands.openGuide()
    }

    WindowMenuBar {
        id: menuBar
        width: parent.width
        appCommands: [settingsCommand, quitCommand]
        fileCommands: [newChatCommand]
        helpCommands: [guideCommand]
        fileTitle: window.commands.fileMenuTitle
        helpTitle: window.commands.helpMenuTitle
    }

    // The window's content: the chat screen over the one model.
    Item {
        id: content
        objectName: "windowContent"
        anchors.fill: parent
        anchors.topMargin: menuBar.height

        ChatScreen {
            anchors.fill: parent
            model: window.model
        }
    }
}
