import QtQuick
import QtQuick.Layouts
import Orvanta

// The main window's content. Either the full-window voice screen, or the chat layout: a
// sidebar with the brand and five tabs, and a main pane with the top bar over the selected
// tab's view. The whole screen takes dropped files (each goes to document ingestion on its
// own), leaves voice mode on Esc and opens its settings tab when the app asks for the settings.
// It keeps no conversation state: everything it shows comes from the model, L10n and Theme;
// its own state (tab, drop highlight, copied notice) starts afresh whenever it is built.
Item {
    id: root
    objectName: "chatScreen"

    required property AppModel model

    // The selected tab (a NavTab value).
    property int tab: NavTab.Chat
    // A file drag hovers over the window.
    readonly property bool isDropTargeted: dropArea.containsDrag
    // The copy button's "Copied!" state.
    readonly property bool showCopiedToast: copiedFlag.active
    // How long that state lasts after a press, in milliseconds.
    property alias copiedDuration: copiedFlag.duration

    readonly property bool spanish: L10n.isSpanish
    readonly property bool hasMessages: model.messages.count > 0
    readonly property string subtitle: ChatScreenContent.sidebarSubtitle(model.personality.name, L10n.code)
    // The first-run onboarding is over: from then on the conversation is headed by the boot
    // screen or the welcome card.
    readonly property bool onboardingCompleted: OnboardingCompletion.completed
    // What heads the conversation (a ChatScreenContent.HeaderSlot value).
    readonly property int headerSlot: ChatScreenContent.headerSlot(onboardingCompleted, model.engineReady,
                                                                   model.booting, model.models.downloading,
                                                                   hasMessages)
    // The update pill (a ChatScreenContent.UpdatePill value) and its words.
    readonly property int updatePill: ChatScreenContent.updatePill(model.updateInfo !== undefined,
                                                                   model.downloadedDMGURL !== undefined,
                                                                   model.isDownloadingUpdate)
    readonly property string updatePillText: ChatScreenContent.updatePillText(
                                                 updatePill, model.updateDownloadProgress,
                                                 model.updateInfo !== undefined ? model.updateInfo.version : "",
                                                 L10n.code)

    // The conversation as Markdown onto the clipboard. Every press shows "Copied!" for its own
    // time; a later press does not lengthen an earlier one.
    function copyConversation() {
        ChatText.copy(root.model.exportConversationAsMarkdown())
        root.model.setMcpStatusMessage("Conversación copiada al portapapeles en formato Markdown.")
        copiedFlag.raise()
    }

    // A request for the settings is served once and cleared at once.
    function serveSettingsRequest() {
        if (!root.model.isSettingsOpen)
            return
        root.tab = NavTab.Settings
        root.model.isSettingsOpen = false
    }

    // One call per dropped file; anything that is not a local file is skipped.
    function handleDrop(urls) {
        for (let i = 0; i < urls.length; ++i) {
            const url = urls[i]
            if (String(url).startsWith("file:"))
                root.model.attachDocuments([url])
        }
    }

    // A request made before the screen existed (the Settings command while the window was
    // being built) is served as soon as it is shown, not left standing for the whole session.
    Component.onCompleted: serveSettingsRequest()

    Connections {
        target: root.model
        function onIsSettingsOpenChanged() { root.serveSettingsRequest() }
    }

    TimedFlag {
        id: copiedFlag
        duration: 1800
    }

    // ---- Views made only when they are shown. They are named by file, not by type, so that
    // none of them is even compiled before the first frame needs it; after the first frame
    // the engine compiles them in the background, so that the first visit of a tab is quick.
    readonly property url onboardingFile: Qt.resolvedUrl("../Onboarding/OnboardingChatView.qml")
    readonly property url bootFile: Qt.resolvedUrl("EngineBootView.qml")
    readonly property url welcomeFile: Qt.resolvedUrl("EmptyStateView.qml")
    readonly property url voiceFile: Qt.resolvedUrl("VoiceModeView.qml")
    readonly property url dropFile: Qt.resolvedUrl("DropOverlay.qml")
    // The view of each tab but the chat (a NavTab value → its file).
    function tabFile(tab) {
        switch (tab) {
        case NavTab.Vault: return Qt.resolvedUrl("../Vault/VaultView.qml")
        case NavTab.Memories: return Qt.resolvedUrl("../Memories/MemoriesView.qml")
        case NavTab.Tools: return Qt.resolvedUrl("../Tools/ToolsPane.qml")
        case NavTab.Settings: return Qt.resolvedUrl("../Settings/SettingsStub.qml")
        }
        return ""
    }

    // The other tabs and views are compiled once the first frame is out.
    WarmUp {
        files: [root.tabFile(NavTab.Vault), root.tabFile(NavTab.Memories), root.tabFile(NavTab.Tools),
                root.tabFile(NavTab.Settings), root.voiceFile, root.dropFile, root.onboardingFile,
                root.bootFile, root.welcomeFile]
    }

    // ---- The chat tab: the conversation and the composer.
    Component {
        id: chatTab
        ConversationPane {
            model: root.model
            headerSlot: root.headerSlot
            onboardingFile: root.onboardingFile
            bootFile: root.bootFile
            welcomeFile: root.welcomeFile
        }
    }

    // ---- The chat layout: sidebar and main pane.
    Component {
        id: chatLayout

        Item {
            objectName: "chatLayout"

            // The sidebar and its divider slide in from the leading edge as this opens.
            Sidebar {
                id: sidebarHolder
                height: parent.height
                collapsed: root.model.sidebarCollapsed
                tab: root.tab
                subtitle: root.subtitle
                onTabChosen: tab => root.tab = tab
            }

            Item {
                id: mainPane
                objectName: "mainPane"
                anchors.left: sidebarHolder.right
                anchors.right: parent.right
                height: parent.height

                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        GradientStop { position: 0; color: Theme.bg }
                        GradientStop { position: 1; color: Qt.alpha(Theme.surface, 0.55) }
                    }
                }

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    TopBar {
                        Layout.fillWidth: true
                        model: root.model
                        hasMessages: root.hasMessages
                        showCopiedToast: root.showCopiedToast
                        updatePill: root.updatePill
                        updatePillText: root.updatePillText
                        onCopyRequested: root.copyConversation()
                    }

                    Divider {
                        objectName: "topBarDivider"
                        Layout.fillWidth: true
                    }

                    // Leaving a tab drops its view; coming back builds it anew.
                    Loader {
                        id: tabContent
                        objectName: "tabContent"
                        Layout.fillWidth: true
                        Layout.fillHeight: true

                        function show() {
                            if (root.tab === NavTab.Chat) {
                                sourceComponent = chatTab
                                return
                            }
                            // Cleared first: a tab shown again is built anew from its file.
                            source = ""
                            setSource(root.tabFile(root.tab), {model: root.model})
                        }
                        Component.onCompleted: show()

                        Connections {
                            target: root
                            function onTabChanged() { tabContent.show() }
                        }
                    }
                }
            }
        }
    }

    // ---- Window layers, back to front.

    Rectangle {
        objectName: "screenBackground"
        anchors.fill: parent
        color: Theme.bg
    }

    // The chat layout and the voice screen replace each other with a fade; the one leaving is
    // dropped once it has faded out.
    Loader {
        id: chatLayer
        objectName: "chatLayer"
        anchors.fill: parent
        active: !root.model.voiceMode || opacity > 0
        opacity: root.model.voiceMode ? 0 : 1
        Behavior on opacity {
            NumberAnimation { duration: Theme.smooth.duration; easing: Theme.smooth.easing }
        }
        sourceComponent: chatLayout
    }

    Loader {
        id: voiceLayer
        objectName: "voiceLayer"
        anchors.fill: parent
        active: root.model.voiceMode || opacity > 0
        opacity: root.model.voiceMode ? 1 : 0
        scale: root.model.voiceMode ? 1 : 0.98
        Behavior on opacity {
            NumberAnimation { duration: Theme.smooth.duration; easing: Theme.smooth.easing }
        }
        Behavior on scale {
            NumberAnimation { duration: Theme.smooth.duration; easing: Theme.smooth.easing }
        }
        function show() {
            if (active && !item)
                setSource(root.voiceFile, {objectName: "voiceModeView", model: root.model})
        }
        onActiveChanged: show()
        Component.onCompleted: show()
    }

    // The drop highlight, made when a drag comes over the window and dropped once it has faded
    // out after the drag: it takes no input and fades in and out.
    Loader {
        id: dropLayer
        anchors.fill: parent
        active: false

        Connections {
            target: root
            function onIsDropTargetedChanged() {
                if (!root.isDropTargeted)
                    return
                dropLayer.active = true
                if (!dropLayer.item)
                    dropLayer.setSource(root.dropFile, {spanish: Qt.binding(() => root.spanish),
                                                        targeted: Qt.binding(() => root.isDropTargeted)})
            }
        }
        Connections {
            target: dropLayer.item
            function onVisibleChanged() {
                if (!dropLayer.item.visible && !root.isDropTargeted)
                    dropLayer.active = false
            }
        }
    }

    DropArea {
        id: dropArea
        objectName: "dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: drop => {
            root.handleDrop(drop.urls)
            drop.accept(Qt.CopyAction)
        }
    }

    Shortcut {
        objectName: "exitVoiceShortcut"
        sequence: "Escape"
        enabled: root.model.voiceMode
        onActivated: root.model.exitVoiceMode()
    }
}
