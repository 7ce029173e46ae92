import QtQuick
import Orvanta

// The window's menu bar: the application's title ("Orvanta") and File and Help, each opening a
// WindowMenu of its commands. A menu is made the first time its title is clicked (most starts
// never open one), so the bar needs nothing of the controls module before then. While a menu is
// open, Left and Right move to the neighbour's menu, round the bar.
Rectangle {
    id: bar
    objectName: "menuBar"

    // The commands of each menu (Shortcuts with a `text`), in order.
    property var appCommands: []
    property var fileCommands: []
    property var helpCommands: []
    property string fileTitle
    property string helpTitle

    // The title whose menu is open, if any.
    property BarTitle openTitle: null
    readonly property var titles: [appTitle, fileTitleButton, helpTitleButton]

    implicitHeight: titleRow.height
    height: implicitHeight
    color: Theme.surface

    // A title of the bar. A click opens its menu under it, or closes it; while another menu is
    // open, hovering the title moves to this one's menu. Highlighted while hovered or while its
    // menu is open.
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
        onClicked: bar.toggleMenu(title)
        onHoveredChanged: {
            if (hovered && bar.openTitle !== null && bar.openTitle !== title)
                bar.showMenu(title)
        }
        onMenuOpenChanged: {
            if (menuOpen)
                bar.openTitle = title
            else if (bar.openTitle === title)
                bar.openTitle = null
        }

        contentItem: Text {
            text: title.text
            textFormat: Text.PlainText
            color: Theme.text
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 28
            color: title.hovered || title.menuOpen ? Theme.surface2 : "transparent"
        }
    }

    function showMenu(title) {
        if (openTitle && openTitle !== title)
            openTitle.menu.close()
        if (!title.menu) {
            const component = Qt.createComponent(Qt.resolvedUrl("WindowMenu.qml"))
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

    function stepMenu(step) {
        const at = titles.indexOf(openTitle)
        if (at >= 0)
            showMenu(titles[(at + step + titles.length) % titles.length])
    }

    Shortcut {
        sequence: "Left"
        enabled: bar.openTitle !== null
        onActivated: bar.stepMenu(-1)
    }
    Shortcut {
        sequence: "Right"
        enabled: bar.openTitle !== null
        onActivated: bar.stepMenu(1)
    }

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
            commands: bar.appCommands
            menuName: "appMenu"
            entryNames: ["settingsMenuItem", "quitMenuItem"]
        }
        BarTitle {
            id: fileTitleButton
            objectName: "fileMenuTitle"
            text: bar.fileTitle
            commands: bar.fileCommands
            menuName: "fileMenu"
            entryNames: ["newChatMenuItem"]
        }
        BarTitle {
            id: helpTitleButton
            objectName: "helpMenuTitle"
            text: bar.helpTitle
            commands: bar.helpCommands
            menuName: "helpMenu"
            entryNames: ["guideMenuItem"]
        }
    }
}
