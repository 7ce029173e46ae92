import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// The settings screen: a row of four tabs over a scrolling pane with the selected tab's
// section. The chat screen builds it anew every time its settings tab is shown, so it always
// opens on General, with no saved notice and the model catalog closed; none of that is stored.
Item {
    id: root
    objectName: "settingsStub"

    required property AppModel model

    // The selected tab (a SettingsTabs value).
    property int settingsTab: SettingsTabs.General
    // The Assistant section's notice after a save: "Saved!" when the personality was written,
    // "Could not save" when it was not.
    readonly property bool savedNotice: notice.active && lastSaveSucceeded
    readonly property bool saveFailedNotice: notice.active && !lastSaveSucceeded
    // The Models section's catalog is open.
    property bool isCatalogExpanded: false
    // How long a save notice shows, in milliseconds.
    property int saveNoticeDuration: 2500

    // Whether the last save wrote the file (which notice shows).
    property bool lastSaveSucceeded: true
    // The first section appears at once; later ones fade in.
    property bool switchesAnimate: false

    Component.onCompleted: switchesAnimate = true

    // Each save shows its own notice for the notice's duration; a later save does not extend an
    // earlier one.
    function showSaveNotice(succeeded) {
        lastSaveSucceeded = succeeded
        notice.raise()
    }

    TimedFlag {
        id: notice
        duration: root.saveNoticeDuration
    }

    // The sections, one per tab, each built afresh when its tab is selected.
    Component {
        id: generalSection
        SettingsGeneralSection {
            model: root.model
        }
    }
    Component {
        id: assistantSection
        SettingsAssistantSection {
            model: root.model
            savedNotice: root.savedNotice
            saveFailedNotice: root.saveFailedNotice
            onSaveFinished: succeeded => root.showSaveNotice(succeeded)
        }
    }
    Component {
        id: vaultSection
        SettingsVaultSection {}
    }
    // The Models tab: the catalog's open state is this view's, so a rebuilt section keeps it.
    Component {
        id: modelsSection
        SettingsModelsSection {
            model: root.model
            isCatalogExpanded: root.isCatalogExpanded
            onIsCatalogExpandedChanged: root.isCatalogExpanded = isCatalogExpanded
        }
    }


    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The tab row: only as wide as its buttons, centred, its fill behind the row alone.
        Item {
            objectName: "settingsTabRow"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: Math.ceil(tabRow.implicitWidth) + 40
            implicitHeight: Math.ceil(tabRow.implicitHeight) + 28

            Rectangle {
                anchors.fill: parent
                color: Theme.surface
                opacity: 0.7
            }

            Row {
                id: tabRow
                x: 20
                y: 14
                spacing: 4

                Repeater {
                    model: SettingsTabs.allCases

                    AbstractButton {
                        id: tabButton

                        required property int modelData
                        readonly property int tab: modelData
                        readonly property bool selected: root.settingsTab === tab
                        readonly property color tint: selected ? Theme.text : Theme.textDim

                        objectName: "settingsTab_" + SettingsTabs.rawValue(tab)
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 8
                        bottomPadding: 8
                        focusPolicy: Qt.NoFocus
                        Accessible.name: tabTitle.text

                        contentItem: Row {
                            spacing: 6
                            SymbolIcon {
                                objectName: tabButton.objectName + "Symbol"
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: SettingsTabs.symbol(tabButton.tab)
                                size: 12
                                color: tabButton.tint
                            }
                            Text {
                                id: tabTitle
                                objectName: tabButton.objectName + "Title"
                                anchors.verticalCenter: parent.verticalCenter
                                text: SettingsTabs.title(tabButton.tab, L10n.isSpanish)
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: tabButton.tint
                            }
                        }

                        background: Rectangle {
                            objectName: tabButton.objectName + "Background"
                            radius: 10
                            color: tabButton.selected ? Theme.surface2 : "transparent"
                            border.width: 1
                            border.color: tabButton.selected ? Qt.alpha(Theme.ice, 0.3) : "transparent"
                            Behavior on color {
                                ColorAnimation { duration: Theme.snappy.duration }
                            }
                            Behavior on border.color {
                                ColorAnimation { duration: Theme.snappy.duration }
                            }
                        }

                        onClicked: root.settingsTab = tab
                    }
                }
            }
        }

        Divider {
            Layout.fillWidth: true
        }

        Flickable {
            id: pane
            objectName: "settingsPane"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: section.height + 2 * section.y
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AlwaysOn
            }

            Loader {
                id: section
                objectName: "settingsSection"
                x: 28
                y: 28
                width: pane.width - 2 * x
                sourceComponent: {
                    switch (root.settingsTab) {
                    case SettingsTabs.Assistant: return assistantSection
                    case SettingsTabs.Vault: return vaultSection
                    case SettingsTabs.Models: return modelsSection
                    default: return generalSection
                    }
                }

                onLoaded: if (root.switchesAnimate) appear.restart()
                NumberAnimation {
                    id: appear
                    target: section.item
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: Theme.snappy.duration
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
}
