import QtQuick
import QtQuick.Layouts
import Orvanta

// The chat tab: the conversation over the neural background, then the composer. The list keeps
// to the end of the conversation as it grows; what heads it (the onboarding, the boot screen or
// the welcome card, a `headerSlot` value) is made from its file only while it is shown.
ColumnLayout {
    id: root
    objectName: "chatBody"
    spacing: 0

    required property AppModel model
    // What heads the conversation (a ChatScreenContent.HeaderSlot value) and the file of each view.
    property int headerSlot: ChatScreenContent.NoHeader
    property url onboardingFile
    property url bootFile
    property url welcomeFile

    readonly property bool spanish: L10n.isSpanish

    Component {
        id: composerSlot
        ComposerBar { model: root.model }
    }

    Item {
        objectName: "conversationArea"
        Layout.fillWidth: true
        Layout.fillHeight: true

        NeuralBackgroundView {
            objectName: "neuralBackground"
            anchors.fill: parent
        }

        // The conversation as rows below the message level: a long reply is many rows, and the
        // list makes only those on screen.
        ConversationRows {
            id: conversationRows
            objectName: "conversationRows"
            messages: root.model.messages
            // The avatar (24), two gaps of 10, at least 40 of space and the bubble's insets (28).
            bubbleRoom: Math.max(0, messageList.rowWidth - 24 - 10 - 10 - 40 - 28)
        }

        ListView {
            id: messageList
            objectName: "messageList"
            anchors.fill: parent
            clip: true
            model: conversationRows
            // Each row holds its own space: 12 between messages, 6 between a picture, a bubble
            // and a footer.
            spacing: 0
            topMargin: 16
            leftMargin: 20
            rightMargin: 20
            boundsBehavior: Flickable.StopAtBounds
            // Rows are whole pixels high and scroll by whole pixels, so the slices of a bubble
            // meet without a seam.
            pixelAligned: true
            // Rows are made as they come into view and dropped as they leave it: only
            // the rows on screen exist, however long the conversation.
            cacheBuffer: 0
            // No current row: a view keeps its current row built even off screen.
            currentIndex: -1

            readonly property real rowWidth: Math.max(0, width - leftMargin - rightMargin)

            PlainScrollBar {
                objectName: "messageScrollBar"
                view: messageList
                // Taken in hand, the list goes where the bar is moved and stops following the end
                // (as a flick or the wheel does): the rows made on the way, of other heights than
                // the list guessed, must not bring it back down.
                onPressedChanged: if (pressed) messageList.followEnd = false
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
            // there; a few rounds settle it, and changes meanwhile wait for their turn. An end
            // within a screen (a reply growing) is moved to: the rows on screen stay made and only
            // those that come into view are added. An end further away is positioned at, from
            // its last row up, so that only the rows of the screen there are made.
            property bool positioning: false
            function jumpToEnd() {
                if (positioning)
                    return
                positioning = true
                const near = () => endY() - contentY <= height
                // Not atYEnd: while the content's height changes it still tells the end before.
                const atEnd = () => Math.abs(endY() - contentY) < 0.5
                for (let round = 0; round < 4 && !atEnd() && near(); ++round)
                    contentY = endY()
                // While the rows of a reply that came faster than they are made are still being
                // made, each slice of them moves the end screens further, and the screen of rows
                // made there is out of sight after the next slice: the list goes there again only
                // after three times as long as going there took, so that making the rows keeps
                // most of the time, and as soon as they are all made.
                if (!atEnd() && conversationRows.building && farWait.running) {
                    positioning = false
                    return
                }
                if (!atEnd()) {
                    const from = Date.now()
                    positionViewAtEnd()
                    // Positioned from far away, the list can leave the rows above its last
                    // unmade until it moves (rows of very different heights throw its
                    // estimate): a move of a pixel and back makes it fill what it shows.
                    if (contentY - 1 >= originY - topMargin) {
                        const y = contentY
                        contentY = y - 1
                        contentY = y
                    }
                    for (let round = 0; round < 3 && !atEnd() && near(); ++round)
                        contentY = endY()
                    if (conversationRows.building) {
                        farWait.interval = 3 * (Date.now() - from)
                        farWait.restart()
                    }
                }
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
            Timer {
                id: farWait
                onTriggered: if (messageList.followEnd) messageList.scrollDown(scrollMotion.running)
            }
            Connections {
                target: conversationRows
                function onBuildingChanged() {
                    if (!conversationRows.building && messageList.followEnd)
                        messageList.scrollDown(scrollMotion.running)
                }
            }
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
                function onLastChanged() {
                    // While the end is followed, the growing reply's height moves the
                    // list (onContentHeightChanged); a change of its text alone does not.
                    if (!messageList.followEnd)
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
                // The view, and the 12 between it and the first message.
                height: headerView.item ? Math.ceil(above + headerView.item.implicitHeight + 12) : 0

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

            delegate: MessageRow {
                objectName: "messageRow"
                width: messageList.rowWidth
                rows: conversationRows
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
