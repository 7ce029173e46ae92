import QtQuick
import Orvanta

// The main window: the app's menu bar with its commands and their shortcuts (the application
// menu holds the settings and Quit), over the window's content. The application object shows it at start, starts the model each time it is
// shown and stops the polling each time it goes away. Nothing in it needs the controls module
// until a menu first opens, so the first frame does not wait for that module.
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

    // A title of the bar. A click opens its menu (made the first time: most starts never open
    // a menu) under it, or closes it; while another menu is open, hovering the title moves to
    // this one's menu. Highlighted while hovered or while its menu is open.
    component BarTitle: PlainButton {
        id: title

        property var commands: []
        property string menuName
        property var entryNames: []
        property var menu: null
        readonly property bool menuOpen: menu !== null && menu.visible

        leftPadding: 12
        rightPadding: 16
        topPadding: 6
        bottomPadding: 6
        onClicked: window.toggleMenu(title)
        onHoveredChanged: {
            if (hovered && window.openTitle !== null && window.openTitle !== title)
                window.showMenu(title)
        }
        onMenuOpenChanged: {
            if (menuOpen)
                window.openTitle = title
            else if (window.openTitle === title)
                window.openTitle = null
        }

        contentItem: Text {
            text: title.text
            textFormat: Text.PlainText
            color: window.palette.buttonText
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 28
            color: title.hovered || title.menuOpen ? Theme.surface2 : "transparent"
        }
    }

    // The title whose menu is open, if any.
    property BarTitle openTitle: null
    readonly property var titles: [appTitle, fileTitle, helpTitle]

    function showMenu(title) {
        if (openTitle && openTitle !== title)
            openTitle.menu.close()
        if (!title.menu) {
            const component = Qt.createComponent(Qt.resolvedUrl("BarMenu.qml"))
            title.menu = component.createObject(title, {
                objectName: title.menuName,
                title: Qt.binding(() => title.text),
                commands: title.commands,
                entryNames: title.entryNames,
                y: Qt.binding(() => title.height)
            })
        }
        title.menu.open()
    }

    function toggleMenu(title) {
        if (title.menuOpen)
            title.menu.close()
        else
            showMenu(title)
    }

    // Left and Right go from an open menu to its neighbour's, round the bar.
    function stepMenu(step) {
        const at = titles.indexOf(openTitle)
        if (at >= 0)
            showMenu(titles[(at + step + titles.length) % titles.length])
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
    Shortcut {
        sequence: "Left"
        enabled: window.openTitle !== null
        onActivated: window.stepMenu(-1)
    }
    Shortcut {
        sequence: "Right"
        enabled: window.openTitle !== null
        onActivated: window.stepMenu(1)
    }

    Rectangle {
        id: menuBar
        objectName: "menuBar"
        width: parent.width
        height: titleRow.height
        color: Theme.surface

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.stroke
        }

        Row {
            id: titleRow

            BarTitle {
                id: appTitle
                objectName: "appMenuTitle"
                text: "Orvanta"
                commands: [settingsCommand, quitCommand]
                menuName: "appMenu"
                entryNames: ["settingsMenuItem", "quitMenuItem"]
            }
            BarTitle {
                id: fileTitle
                objectName: "fileMenuTitle"
                text: window.commands.fileMenuTitle
                commands: [newChatCommand]
                menuName: "fileMenu"
                entryNames: ["newChatMenuItem"]
            }
            BarTitle {
                id: helpTitle
                objectName: "helpMenuTitle"
                text: window.commands.helpMenuTitle
                commands: [guideCommand]
                menuName: "helpMenu"
                entryNames: ["guideMenuItem"]
            }
        }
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
