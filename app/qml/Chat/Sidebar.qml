import QtQuick
import QtQuick.Layouts
import Orvanta

// The chat layout's leading column: the brand with the assistant's line under it, the five tab
// rows, and a hairline at its trailing edge. It folds away with `collapsed`, sliding out to the
// leading edge and giving its room back; a press on a row asks for that tab through `tabChosen`.
Item {
    id: root
    objectName: "sidebarHolder"

    // Folded away: it then takes no room.
    property bool collapsed: false
    // The selected tab (a NavTab value).
    property int tab: NavTab.Chat
    // The line under the brand.
    property string subtitle

    signal tabChosen(int tab)

    width: root.collapsed ? 0 : 211
    Behavior on width {
        NumberAnimation { duration: Theme.smooth.duration; easing: Theme.smooth.easing }
    }

    Rectangle {
        id: sidebar
        objectName: "sidebar"
        x: root.width - 211
        width: 210
        height: parent.height
        visible: root.width > 0
        opacity: root.collapsed ? 0 : 1
        color: Qt.alpha(Theme.surface, 0.95)
        Behavior on opacity {
            NumberAnimation { duration: Theme.smooth.duration; easing: Theme.smooth.easing }
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                objectName: "brandHeader"
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 8

                BrandMark {
                    objectName: "sidebarMark"
                    size: 18
                }
                ColumnLayout {
                    spacing: 2
                    Text {
                        objectName: "brandTitle"
                        text: "Orvanta"
                        textFormat: Text.PlainText
                        color: Theme.text
                        font: Theme.display(16, Font.DemiBold)
                    }
                    Text {
                        objectName: "sidebarSubtitle"
                        text: root.subtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.ice
                        font.pixelSize: 10
                        Layout.maximumWidth: 210 - 32 - 18 - 8
                    }
                }
                Item { Layout.fillWidth: true }
            }

            Repeater {
                model: NavTab.allCases

                PlainButton {
                    id: tabRow

                    required property int modelData
                    readonly property int navTab: modelData
                    readonly property bool selected: root.tab === navTab
                    readonly property color tint: selected ? Theme.text : Theme.textDim

                    objectName: "tab_" + NavTab.rawValue(navTab)
                    text: NavTab.title(navTab, L10n.code)
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 10
                    bottomPadding: 10
                    Accessible.name: text
                    onClicked: root.tabChosen(navTab)

                    contentItem: RowLayout {
                        spacing: 8
                        SymbolIcon {
                            objectName: tabRow.objectName + "Symbol"
                            symbol: NavTab.symbol(tabRow.navTab)
                            size: 14
                            color: tabRow.tint
                        }
                        Text {
                            objectName: tabRow.objectName + "Title"
                            text: tabRow.text
                            textFormat: Text.PlainText
                            color: tabRow.tint
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            Layout.fillWidth: true
                        }
                    }

                    background: Rectangle {
                        objectName: tabRow.objectName + "Background"
                        radius: 10
                        color: tabRow.selected ? Theme.surface2 : "transparent"
                    }
                }
            }

            Item { Layout.fillHeight: true }
        }
    }

    Rectangle {
        objectName: "sidebarDivider"
        x: sidebar.x + sidebar.width
        width: 1
        height: parent.height
        visible: sidebar.visible
        color: Theme.stroke
    }
}
