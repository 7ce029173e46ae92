import QtQuick
import Orvanta

// One row of the conversation, a delegate of ConversationRows (its roles are the required
// properties): a message's picture, a piece of its bubble (a Markdown block or a piece of one, a
// code block's header or a piece of its lines), its footer of sources, latency and copy button,
// or a system message's badge. A message's rows, stacked, are its whole bubble: each bubble row
// draws its slice of the rounded frame, the first row of a message its avatar beside it. The list
// makes only the rows on screen, so a reply of any length costs what is on screen.
Item {
    id: root

    // The ConversationRows the row comes from.
    property ConversationRows rows

    required property int index
    required property string messageId
    required property string sender
    required property string kind
    required property int gap
    required property int above
    required property int below
    required property bool bubbleFirst
    required property bool bubbleLast
    required property bool messageFirst
    required property string blockKind
    required property string marker
    required property int hardLines
    required property int textDirection
    required property int blockIndex
    required property int pieceIndex
    required property bool lastPiece
    required property real textX
    required property font textFont
    required property string languageLabel
    required property real codeWidth
    required property real codeScrollX
    required property real segmentWidth
    required property real contentWidth
    required property string text
    required property bool hasText
    required property var latencyMs
    required property var sources
    required property var imageData
    required property bool copied

    readonly property bool isUser: sender === "user"
    readonly property bool inBubble: kind === "prose" || kind === "codeHeader" || kind === "code" || kind === "blank"
    // Room for the middle column: the avatar (24), two gaps of 10 and at least 40 of space.
    readonly property real columnRoom: Math.max(0, width - 24 - 10 - 10 - 40)
    // The bubble: its content as wide as its widest line (the rows measure it), inset 14.
    readonly property real bubbleWidth: contentWidth + 28
    readonly property real bubbleX: isUser ? width - 24 - 10 - bubbleWidth : 24 + 10

    implicitWidth: 480
    // Whole pixels: in a list that scrolls by whole pixels, the slices of a bubble and the pieces
    // of a code block then meet without a seam.
    implicitHeight: Math.ceil(gap + (content.item ? content.item.rowHeight : 0))

    function copyMessage() {
        ChatText.copy(rows.messageText(index))
        rows.markCopied(index)
    }

    // The avatar beside the message's first row.
    Loader {
        active: root.messageFirst && root.sender !== "system"
        x: root.isUser ? root.width - 24 : 0
        y: root.gap + 2
        sourceComponent: root.isUser ? userAvatar : assistantMark
    }
    Component {
        id: userAvatar
        UserAvatar {
            objectName: "userAvatar"
        }
    }
    Component {
        id: assistantMark
        BrandMark {
            objectName: "assistantMark"
            size: 24
        }
    }

    // The row's slice of the bubble: rounded where the bubble begins and ends, square where it
    // goes on in the next row.
    Loader {
        active: root.inBubble
        x: root.bubbleX
        y: root.gap
        width: root.bubbleWidth
        height: root.height - root.gap
        sourceComponent: Item {
            id: slice
            objectName: "bubbleSlice"
            clip: !(root.bubbleFirst && root.bubbleLast)

            Rectangle {
                objectName: "bubble"
                y: root.bubbleFirst ? 0 : -radius
                width: parent.width
                height: parent.height + (root.bubbleFirst ? 0 : radius) + (root.bubbleLast ? 0 : radius)
                radius: 16
                color: root.isUser ? Qt.rgba(Theme.faint.r, Theme.faint.g, Theme.faint.b, 0.85) : Theme.surface2
            }

            // The menu is made on the first secondary click, from its own file: most rows are
            // never asked for it, and the first frame does not wait for the controls module it
            // needs.
            property var contextMenu: null
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: (eventPoint, button) => {
                    if (!slice.contextMenu) {
                        slice.contextMenu = Qt.createComponent(Qt.resolvedUrl("BubbleMenu.qml")).createObject(slice)
                        slice.contextMenu.copyRequested.connect(() => root.copyMessage())
                    }
                    slice.contextMenu.popup(eventPoint.position.x, eventPoint.position.y)
                }
            }
        }
    }

    Loader {
        id: content
        y: root.gap
        width: root.width
        sourceComponent: root.kind === "prose" ? proseRow
                       : root.kind === "codeHeader" ? codeHeaderRow
                       : root.kind === "code" ? codeRow
                       : root.kind === "blank" ? blankRow
                       : root.kind === "picture" ? pictureRow
                       : root.kind === "footer" ? footerRow
                       : root.kind === "badge" ? badgeRow
                       : null
    }

    Component {
        id: proseRow
        Item {
            readonly property real rowHeight: root.above + block.shownHeight + root.below

            MarkdownBlockRow {
                id: block
                objectName: root.pieceIndex === 0 ? "markdownBlock" + root.blockIndex
                                                  : "markdownBlock" + root.blockIndex + "." + root.pieceIndex
                x: root.bubbleX + 14
                y: root.above
                width: root.contentWidth
                layoutWidth: Math.max(0, root.columnRoom - 28)
                rows: root.rows
                row: root.index
                kind: root.blockKind
                marker: root.marker
                pieceIndex: root.pieceIndex
                lastPiece: root.lastPiece
                hardLines: root.hardLines
                textDirection: root.textDirection
                textX: root.textX
                textFont: root.textFont
                // A divider with no prose of its own to measure (alone, or between code blocks)
                // spans the bubble.
                dividerWidth: root.segmentWidth > 0 ? root.segmentWidth : root.contentWidth
                fg: root.isUser ? "white" : Theme.text
            }
        }
    }

    Component {
        id: codeHeaderRow
        Item {
            readonly property real rowHeight: root.above + header.implicitHeight + root.below

            CodeBlockHeader {
                id: header
                x: root.bubbleX + 14
                y: root.above
                width: root.contentWidth
                height: root.height - root.gap - root.above - root.below
                languageLabel: root.languageLabel
                onCopyRequested: {
                    ChatText.copy(root.rows.codeText(root.index))
                    showCopied()
                }
            }
        }
    }

    Component {
        id: codeRow
        Item {
            readonly property real rowHeight: root.above + lines.implicitHeight + root.below

            CodeBlockLines {
                id: lines
                x: root.bubbleX + 14
                y: root.above
                width: root.contentWidth
                height: root.height - root.gap - root.above - root.below
                rows: root.rows
                row: root.index
                pieceIndex: root.pieceIndex
                lastPiece: root.lastPiece
                codeWidth: root.codeWidth
                scrollX: root.codeScrollX
                onScrolled: x => root.rows.setCodeScrollX(root.index, x)
            }
        }
    }

    Component {
        id: blankRow
        Item {
            readonly property real rowHeight: root.above + root.below
        }
    }

    Component {
        id: pictureRow
        Item {
            readonly property real rowHeight: pictureImage.visible ? pictureImage.height : 0

            Image {
                id: pictureImage
                objectName: "messagePicture"
                x: root.isUser ? root.width - 24 - 10 - width : 24 + 10
                visible: picture.valid
                width: Math.min(280, root.columnRoom)
                height: 180
                source: picture.source
                sourceSize: Qt.size(width, height)
                cache: false
                smooth: true

                MessagePicture {
                    id: picture
                    messageId: root.messageId
                    data: root.imageData
                    frameWidth: Math.round(pictureImage.width)
                    frameHeight: 180
                    radius: 14
                }
            }
        }
    }

    Component {
        id: footerRow
        Item {
            readonly property real rowHeight: footer.height

            // Placed now, not when the frame polishes: the list asks the row's height as soon
            // as it makes the row.
            Component.onCompleted: footer.forceLayout()

            Row {
                id: footer
                objectName: "footer"
                x: root.isUser ? root.width - 24 - 10 - width : 24 + 10
                spacing: 8

                readonly property string sourcesLine: ChatText.sourcesText(root.sources)
                readonly property string latencyLine: ChatText.latencyText(root.latencyMs)

                Text {
                    objectName: "footerSources"
                    visible: footer.sourcesLine !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    text: footer.sourcesLine
                    textFormat: Text.PlainText
                    color: Theme.ice
                    font.pixelSize: 10
                }

                Text {
                    objectName: "footerLatency"
                    visible: footer.latencyLine !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    text: footer.latencyLine
                    textFormat: Text.PlainText
                    color: Theme.textDim
                    font.pixelSize: 10
                }

                CopyFeedbackButton {
                    objectName: "copyMessageButton"
                    // A message with a picture and no text has nothing to copy.
                    visible: root.hasText
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "doc.on.doc"
                    copiedSymbol: "checkmark.circle.fill"
                    word: "Copiar"
                    copiedWord: "¡Copiado!"
                    copied: root.copied
                    symbolSize: 11
                    fontSize: 11
                    fontWeight: Font.Medium
                    horizontalInset: 8
                    verticalInset: 3
                    tip: "Copiar mensaje al portapapeles"
                    foreground: root.copied ? Theme.systemGreen : Theme.textDim
                    onClicked: root.copyMessage()

                    Behavior on foreground {
                        ColorAnimation { duration: 200; easing.type: Easing.InOutQuad }
                    }

                    background: Rectangle {
                        objectName: "copyMessageBackground"
                        radius: height / 2
                        color: root.copied ? Qt.rgba(Theme.systemGreen.r, Theme.systemGreen.g, Theme.systemGreen.b, 0.18)
                                           : Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.85)
                        border.width: 0.5
                        border.color: root.copied ? Qt.rgba(Theme.systemGreen.r, Theme.systemGreen.g, Theme.systemGreen.b, 0.5)
                                                  : Qt.rgba(Theme.stroke.r, Theme.stroke.g, Theme.stroke.b, Theme.stroke.a * 0.7)

                        Behavior on color {
                            ColorAnimation { duration: 200; easing.type: Easing.InOutQuad }
                        }
                        Behavior on border.color {
                            ColorAnimation { duration: 200; easing.type: Easing.InOutQuad }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: badgeRow
        Item {
            id: badgeRowItem
            objectName: "systemBadgeRow"
            readonly property real rowHeight: badgeFrame.height + 8
            readonly property var badge: ChatText.systemBadgeInfo(root.text)
            // Set once a turning badge is on screen; never cleared.
            property bool isSpinning: false

            width: root.width

            Item {
                id: badgeFrame
                objectName: "systemBadge"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 4
                width: badgeContent.width + 28
                height: badgeContent.height + 14
                transformOrigin: Item.Center

                // Comes in growing from 0.96 while fading in.
                scale: 0.96
                opacity: 0
                Component.onCompleted: {
                    scale = 1
                    opacity = 1
                }
                Behavior on scale {
                    NumberAnimation { duration: Theme.smooth.duration; easing: Theme.smooth.easing }
                }
                Behavior on opacity {
                    NumberAnimation { duration: Theme.smooth.duration; easing: Theme.smooth.easing }
                }

                // A soft shadow, 2 below: stacked capsules instead of a blur.
                Repeater {
                    model: 4
                    Rectangle {
                        required property int index
                        x: -index
                        y: 2 - index
                        width: badgeFrame.width + 2 * index
                        height: badgeFrame.height + 2 * index
                        radius: height / 2
                        color: "black"
                        opacity: 0.15 / 4
                    }
                }

                Rectangle {
                    objectName: "systemBadgeBackground"
                    anchors.fill: parent
                    radius: height / 2
                    color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.85)
                    border.width: 0.5
                    border.color: Qt.rgba(Theme.stroke.r, Theme.stroke.g, Theme.stroke.b, Theme.stroke.a * 0.8)
                }

                Row {
                    id: badgeContent
                    x: 14
                    y: 7
                    spacing: 8

                    SymbolIcon {
                        id: badgeSymbol
                        objectName: "systemBadgeSymbol"
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: badgeRowItem.badge.icon
                        color: badgeRowItem.badge.color
                        size: 11
                        readonly property bool turning: badgeRowItem.badge.animated && badgeRowItem.isSpinning

                        // Turns only while it can be seen.
                        OnScreen {
                            id: badgeOnScreen
                        }
                        NumberAnimation on rotation {
                            from: 0
                            to: 360
                            duration: 1200
                            loops: Animation.Infinite
                            running: badgeSymbol.turning && !Theme.reduceMotion && badgeOnScreen.shown
                        }
                        // Stops upright when the badge no longer turns.
                        onTurningChanged: if (!turning) rotation = 0
                    }

                    Text {
                        objectName: "systemBadgeText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(Math.ceil(natural.implicitWidth), Math.max(0, root.width - 40 - 28 - badgeSymbol.width - 8))
                        text: ChatText.cleanSystemText(root.text)
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: Theme.textDim
                        font.pixelSize: 12
                        font.weight: Font.Medium

                        // The unwrapped width, for wrapping only what does not fit.
                        Text {
                            id: natural
                            visible: false
                            text: parent.text
                            textFormat: Text.PlainText
                            font: parent.font
                        }
                    }
                }
            }

            Component.onCompleted: {
                // Placed now: the list asks the row's height as soon as it makes the row.
                badgeContent.forceLayout()
                if (badge.animated)
                    isSpinning = true
            }
        }
    }
}
