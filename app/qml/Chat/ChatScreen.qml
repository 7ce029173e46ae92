import QtQuick
import QtQuick.Controls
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

    // Compiled once the first frame is out; kept so that the engine keeps them.
    property var warmComponents: []
    Connections {
        id: firstFrame
        target: root.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            Qt.callLater(root.warmUp)
        }
    }
    function warmUp() {
        const files = [tabFile(NavTab.Vault), tabFile(NavTab.Memories), tabFile(NavTab.Tools), tabFile(NavTab.Settings),
                       voiceFile, dropFile, onboardingFile, bootFile, welcomeFile]
        warmComponents = files.map(file => Qt.createComponent(file, Component.Asynchronous))
    }

    Component {
        id: composerSlot
        ComposerBar { model: root.model }
    }

    // A plain button of a symbol and a word on a small rounded fill: the top bar's copy and
    // new-conversation buttons.
    component TopBarButton: AbstractButton {
        id: button

        property string symbol
        property color foreground: Theme.text
        property real horizontalInset: 10
        property string tip

        leftPadding: horizontalInset
        rightPadding: horizontalInset
        topPadding: 5
        bottomPadding: 5
        focusPolicy: Qt.NoFocus
        Accessible.name: text
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: tip

        contentItem: Row {
            spacing: 5
            SymbolIcon {
                objectName: button.objectName + "Symbol"
                anchors.verticalCenter: parent.verticalCenter
                symbol: button.symbol
                size: 11
                color: button.foreground
            }
            Text {
                objectName: button.objectName + "Label"
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                color: button.foreground
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }

        background: Rectangle {
            radius: 6
            color: Theme.surface2
            opacity: button.pressed ? 0.7 : 1
        }
    }

    // An update pill's capsule: a row of a symbol (or a spinner) and a word in `tint`, on the
    // tint at `fill` opacity, outlined in the tint at 0.35 when `outlined`.
    component PillFrame: Rectangle {
        property color tint
        property real fill: 0.15
        property bool outlined: true

        radius: height / 2
        color: Qt.alpha(tint, fill)
        border.width: outlined ? 1 : 0
        border.color: Qt.alpha(tint, 0.35)
    }

    component PillButton: AbstractButton {
        id: pill

        property string symbol
        property real symbolSize: 11
        property real gap: 6
        property color tint

        leftPadding: 10
        rightPadding: 10
        topPadding: 5
        bottomPadding: 5
        focusPolicy: Qt.NoFocus
        Accessible.name: text

        contentItem: Row {
            spacing: pill.gap
            SymbolIcon {
                objectName: pill.objectName + "Symbol"
                anchors.verticalCenter: parent.verticalCenter
                symbol: pill.symbol
                size: pill.symbolSize
                color: pill.tint
            }
            Text {
                objectName: pill.objectName + "Label"
                anchors.verticalCenter: parent.verticalCenter
                text: pill.text
                textFormat: Text.PlainText
                color: pill.tint
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
        }

        background: PillFrame {
            tint: pill.tint
            opacity: pill.pressed ? 0.7 : 1
        }
    }

    Component {
        id: restartPill
        PillButton {
            objectName: "updatePill"
            text: root.updatePillText
            symbol: "arrow.triangle.2.circlepath.circle.fill"
            tint: Theme.moss
            onClicked: root.model.restartToApplyUpdate()
        }
    }
    Component {
        id: offerPill
        PillButton {
            objectName: "updatePill"
            text: root.updatePillText
            symbol: "sparkles"
            symbolSize: 10
            gap: 5
            tint: Theme.ice
            onClicked: root.model.startUpdateDownload()
        }
    }
    Component {
        id: downloadingPill
        Item {
            objectName: "updatePill"
            readonly property string text: root.updatePillText
            implicitWidth: downloadingRow.implicitWidth + 20
            implicitHeight: downloadingRow.implicitHeight + 10

            PillFrame {
                anchors.fill: parent
                tint: Theme.ice
                fill: 0.12
                outlined: false
            }
            Row {
                id: downloadingRow
                anchors.centerIn: parent
                spacing: 6
                ActivitySpinner {
                    objectName: "updatePillSpinner"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 10
                    color: Theme.ice
                }
                Text {
                    objectName: "updatePillLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.updatePillText
                    textFormat: Text.PlainText
                    color: Theme.ice
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }
        }
    }

    // ---- The chat tab: the conversation over the neural background, then the composer.
    Component {
        id: chatTab

        ColumnLayout {
            objectName: "chatBody"
            spacing: 0

            Item {
                objectName: "conversationArea"
                Layout.fillWidth: true
                Layout.fillHeight: true

                NeuralBackgroundView {
                    objectName: "neuralBackground"
                    anchors.fill: parent
                }

                ListView {
                    id: messageList
                    objectName: "messageList"
                    anchors.fill: parent
                    clip: true
                    model: root.model.messages
                    spacing: 12
                    topMargin: 16
                    leftMargin: 20
                    rightMargin: 20
                    boundsBehavior: Flickable.StopAtBounds
                    // Rows are made as they come into view and dropped as they leave it: only
                    // the rows on screen exist, however long the conversation.
                    cacheBuffer: 0
                    // No current row: a view keeps its current row built even off screen.
                    currentIndex: -1

                    readonly property real rowWidth: Math.max(0, width - leftMargin - rightMargin)

                    ScrollBar.vertical: ScrollBar {
                        objectName: "messageScrollBar"
                    }

                    // Brings the bottom anchor to the bottom edge, with the snappy motion when
                    // `animated`. Each call aims at the end as it is now; a call while the list is
                    // moving there retargets the motion. Only the rows on screen exist, so the
                    // list's height is an estimate until the rows at the end are built: the motion
                    // aims at the estimate and lands exactly on the end once it is there.
                    function scrollDown(animated) {
                        scrollMotion.stop()
                        if (!animated) {
                            jumpToEnd()
                            return
                        }
                        const to = endY()
                        if (Math.abs(to - contentY) < 0.5) {
                            jumpToEnd()
                            return
                        }
                        scrollMotion.from = contentY
                        scrollMotion.to = to
                        scrollMotion.start()
                    }
                    function endY() {
                        return Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
                    }
                    // Building the rows at the end changes the estimate while the list moves
                    // there; a few rounds settle it, and changes meanwhile wait for their turn.
                    property bool positioning: false
                    function jumpToEnd() {
                        if (positioning)
                            return
                        positioning = true
                        positionViewAtEnd()
                        for (let round = 0; round < 3 && !atYEnd; ++round)
                            positionViewAtEnd()
                        positioning = false
                    }
                    // A row's height settles when its text is laid out, after the change that
                    // asked for the scroll: keep going to the end until the layout is done.
                    property bool followEnd: false
                    function follow() {
                        followEnd = true
                        scrollDown(true)
                    }
                    onContentHeightChanged: if (followEnd && !positioning) scrollDown(scrollMotion.running)
                    onHeightChanged: if (followEnd) scrollDown(false)
                    onMovementStarted: followEnd = false

                    NumberAnimation {
                        id: scrollMotion
                        target: messageList
                        property: "contentY"
                        duration: Theme.snappy.duration
                        easing: Theme.snappy.easing
                        onFinished: if (messageList.followEnd) messageList.jumpToEnd()
                    }

                    Connections {
                        target: root.model.messages
                        function onCountChanged() { messageList.follow() }
                        function onModelReset() { messageList.follow() }
                        function onDataChanged(topLeft, bottomRight, roles) {
                            // While the end is followed, the growing reply's height moves the
                            // list (onContentHeightChanged); a change of its text alone does not.
                            if (bottomRight.row === root.model.messages.count - 1 && !messageList.followEnd)
                                messageList.follow()
                        }
                    }
                    Connections {
                        target: root.model
                        function onStateChanged() { messageList.follow() }
                    }

                    // Shown at the end from the start. Before the layout has given the list its
                    // height there is nothing to position: the height's arrival does it, once,
                    // so that only the rows at the end are ever built.
                    Component.onCompleted: {
                        followEnd = true
                        if (height > 0)
                            scrollDown(false)
                    }

                    header: Item {
                        objectName: "headerSlot"
                        // The space above the view and the gap to the first message.
                        readonly property real above: root.headerSlot === ChatScreenContent.Onboarding ? 24
                                                    : root.headerSlot === ChatScreenContent.EngineBoot ? 36
                                                    : root.headerSlot === ChatScreenContent.Welcome ? 48 : 0
                        readonly property int slot: root.headerSlot

                        width: messageList.rowWidth
                        height: headerView.item ? above + headerView.item.implicitHeight + messageList.spacing : 0

                        onSlotChanged: headerView.show()

                        Loader {
                            id: headerView
                            objectName: "headerView"
                            y: parent.above
                            width: parent.width
                            height: item ? item.implicitHeight : 0

                            function show() {
                                source = ""
                                switch (root.headerSlot) {
                                case ChatScreenContent.Onboarding:
                                    setSource(root.onboardingFile, {model: root.model})
                                    break
                                case ChatScreenContent.EngineBoot:
                                    setSource(root.bootFile, {model: root.model})
                                    break
                                case ChatScreenContent.Welcome:
                                    setSource(root.welcomeFile)
                                    break
                                }
                            }
                            Component.onCompleted: show()

                            // The onboarding's end, and a prompt chosen on the welcome card.
                            Connections {
                                target: headerView.item
                                ignoreUnknownSignals: true
                                function onComplete() { root.model.clearChat() }
                                function onPrompt(text) {
                                    root.model.draft = text
                                    root.model.sendDraft()
                                }
                            }
                        }
                    }

                    delegate: ChatBubble {
                        objectName: "messageBubble"
                        width: messageList.rowWidth
                    }

                    footer: Column {
                        objectName: "listFooter"
                        width: messageList.rowWidth
                        // The gap after the header or the last message, and the bottom inset.
                        topPadding: messageList.count > 0 || root.headerSlot !== ChatScreenContent.NoHeader ? 12 : 0
                        bottomPadding: 6
                        spacing: 12

                        // The row exists only while the assistant thinks and while it fades
                        // out afterwards; the rest of the time nothing of it is built.
                        Item {
                            id: thinkingRow
                            objectName: "thinkingRow"

                            readonly property bool shown: root.model.state === KavrinState.Thinking

                            width: parent.width
                            height: thinkingContent.item ? Math.max(28, thinkingContent.item.height) : 0
                            visible: opacity > 0
                            opacity: shown ? 1 : 0
                            scale: shown ? 1 : 0.96
                            Behavior on opacity {
                                NumberAnimation { duration: Theme.snappy.duration; easing: Theme.smooth.easing }
                            }
                            Behavior on scale {
                                NumberAnimation { duration: Theme.snappy.duration; easing: Theme.snappy.easing }
                            }

                            Loader {
                                id: thinkingContent
                                width: parent.width
                                active: thinkingRow.shown || thinkingRow.visible
                                sourceComponent: Item {
                                    height: thinkingBubble.height

                                    BrandMark {
                                        objectName: "thinkingMark"
                                        y: 4
                                        size: 24
                                    }
                                    ThinkingBubbleView {
                                        id: thinkingBubble
                                        objectName: "thinkingBubble"
                                        x: 34
                                        width: Math.min(implicitWidth, Math.max(0, thinkingRow.width - 34 - 10 - 40))
                                        text: root.spanish ? "Pensando…" : "Thinking…"
                                    }
                                }
                            }
                        }

                        Item {
                            objectName: "bottomAnchor"
                            width: parent.width
                            height: 14
                        }
                    }
                }
            }

            Loader {
                objectName: "composerHost"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 14
                Layout.preferredHeight: item ? item.implicitHeight : 0
                sourceComponent: composerSlot
            }
        }
    }

    // ---- The chat layout: sidebar and main pane.
    Component {
        id: chatLayout

        Item {
            objectName: "chatLayout"

            // The sidebar and its divider slide in from the leading edge as this opens.
            Item {
                id: sidebarHolder
                objectName: "sidebarHolder"
                width: root.model.sidebarCollapsed ? 0 : 211
                height: parent.height
                Behavior on width {
                    NumberAnimation { duration: Theme.smooth.duration; easing: Theme.smooth.easing }
                }

                Rectangle {
                    id: sidebar
                    objectName: "sidebar"
                    x: sidebarHolder.width - 211
                    width: 210
                    height: parent.height
                    visible: sidebarHolder.width > 0
                    opacity: root.model.sidebarCollapsed ? 0 : 1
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

                            AbstractButton {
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
                                focusPolicy: Qt.NoFocus
                                Accessible.name: text
                                onClicked: root.tab = navTab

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

                    Rectangle {
                        objectName: "topBar"
                        Layout.fillWidth: true
                        implicitHeight: topBarRow.implicitHeight + 20
                        color: Qt.alpha(Theme.surface, 0.65)

                        RowLayout {
                            id: topBarRow
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 14
                            anchors.topMargin: 10
                            anchors.bottomMargin: 10
                            spacing: 12

                            AbstractButton {
                                id: sidebarToggle
                                objectName: "sidebarToggle"
                                readonly property string tip: root.spanish ? "Mostrar/ocultar barra" : "Toggle sidebar"
                                implicitWidth: 22
                                implicitHeight: 22
                                focusPolicy: Qt.NoFocus
                                Accessible.name: tip
                                ToolTip.visible: hovered
                                ToolTip.delay: 600
                                ToolTip.text: tip
                                onClicked: root.model.sidebarCollapsed = !root.model.sidebarCollapsed

                                contentItem: SymbolIcon {
                                    objectName: "sidebarToggleSymbol"
                                    symbol: "sidebar.left"
                                    size: 13
                                    color: Theme.textDim
                                    opacity: sidebarToggle.pressed ? 0.7 : 1
                                }
                            }

                            Item { Layout.fillWidth: true }

                            Loader {
                                objectName: "updatePillHost"
                                active: root.updatePill !== ChatScreenContent.NoPill
                                sourceComponent: root.updatePill === ChatScreenContent.Restart ? restartPill
                                               : root.updatePill === ChatScreenContent.Downloading ? downloadingPill
                                               : offerPill
                            }

                            TopBarButton {
                                objectName: "copyChatButton"
                                visible: root.hasMessages
                                text: root.showCopiedToast ? (root.spanish ? "¡Copiado!" : "Copied!")
                                                           : (root.spanish ? "Copiar chat" : "Copy chat")
                                symbol: root.showCopiedToast ? "checkmark" : "doc.on.doc"
                                foreground: root.showCopiedToast ? Theme.systemGreen : Theme.textDim
                                horizontalInset: 9
                                tip: root.spanish ? "Copiar toda la conversación (Ctrl+⇧C)"
                                                  : "Copy entire conversation (Ctrl+⇧C)"
                                onClicked: root.copyConversation()

                                Shortcut {
                                    objectName: "copyChatShortcut"
                                    sequence: "Ctrl+Shift+C"
                                    enabled: root.hasMessages
                                    onActivated: root.copyConversation()
                                }
                            }

                            TopBarButton {
                                objectName: "newChatButton"
                                text: root.spanish ? "Nueva conversación" : "New conversation"
                                symbol: "plus"
                                tip: text
                                onClicked: root.model.newSession()
                            }
                        }
                    }

                    Rectangle {
                        objectName: "topBarDivider"
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Theme.stroke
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
