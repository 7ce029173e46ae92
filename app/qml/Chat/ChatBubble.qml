import QtQuick
import Orvanta

// One line of the conversation, a delegate of AppModel.messages (its roles are the required
// properties). A message of the user or the assistant is a rounded bubble with an avatar on
// its outer side, an optional picture above it and a footer of sources, latency and a copy
// button; a system message is a centred badge whose symbol and colour follow its text. The
// text is split at its code fences: prose goes to StructuredMarkdownView, code to
// CodeBlockContainer. Only its own text is parsed again when a streamed token changes it.
Item {
    id: root

    required property string messageId
    required property string role
    // The message's text: set, or in a list of AppModel.messages followed by the split itself
    // (a streamed reply's text never passes through QML, see MessageSegmentModel).
    property alias text: segmentModel.text
    required property var latencyMs
    required property var imageData
    required property var sources

    // How long "¡Copiado!" shows after a copy.
    property int copiedDuration: 1800
    readonly property bool copiedFull: copiedFlag.active
    // Set once a turning badge is on screen; never cleared.
    property bool isSpinning: false

    // The text is read once per change, here; everything else asks the split of it.
    readonly property bool hasText: !segmentModel.empty
    readonly property bool showsNothing: segmentModel.blank && !ChatText.hasImage(imageData)
    readonly property bool isSystem: role === "system"
    readonly property bool isUser: role === "user"
    // Worked out for system messages only: a streamed reply does not pay for it.
    readonly property var badge: isSystem ? ChatText.systemBadgeInfo(text) : null

    // Room for the middle column: the avatar (24), two gaps of 10 and at least 40 of space.
    readonly property real columnRoom: Math.max(0, width - 24 - 10 - 10 - 40)

    // The list gives it its width; the bubble itself takes only what its text needs.
    implicitWidth: 480
    implicitHeight: messageRow.height + badgeRow.height
    visible: !showsNothing

    function copyMessage(text) {
        ChatText.copy(text)
        copiedFlag.raise()
    }

    TimedFlag {
        id: copiedFlag
        duration: root.copiedDuration
    }

    MessageSegmentModel {
        id: segmentModel
        objectName: "segmentModel"
        messages: root.ListView.view ? root.ListView.view.model : null
        messageId: root.messageId
    }

    // ---- user and assistant messages

    // Built only for the kind of row the message needs.
    Loader {
        id: messageRow
        active: !root.isSystem && !root.showsNothing
        width: root.width
        height: item ? Math.max(item.implicitHeight, 26) : 0
        sourceComponent: Item {
            objectName: "messageRow"
            implicitHeight: column.height

            // Columns place their items when the frame polishes; a list asks its row's height as
            // soon as it is made. Placed now, bottom up, the row has its real height then, and
            // the list makes only the rows that fit instead of a screenful of short guesses.
            Component.onCompleted: {
                segments.forceLayout()
                column.forceLayout()
            }

            BrandMark {
                objectName: "assistantMark"
                visible: !root.isUser
                x: 0
                y: 2
                size: 24
            }

            UserAvatar {
                objectName: "userAvatar"
                visible: root.isUser
                x: root.width - width
                y: 2
            }

            Column {
                id: column
                objectName: "messageColumn"
                x: root.isUser ? root.width - 24 - 10 - width : 24 + 10
                spacing: 6

                Image {
                    id: pictureImage
                    objectName: "messagePicture"
                    x: root.isUser ? column.width - width : 0
                    visible: picture.valid
                    width: Math.min(280, root.columnRoom)
                    height: visible ? 180 : 0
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

                Rectangle {
                    id: bubble
                    objectName: "bubble"
                    x: root.isUser ? column.width - width : 0
                    visible: root.hasText
                    width: segments.width + 28
                    height: visible ? segments.height + 20 : 0
                    radius: 16
                    color: root.isUser ? Qt.rgba(Theme.faint.r, Theme.faint.g, Theme.faint.b, 0.85) : Theme.surface2

                    Column {
                        id: segments
                        x: 14
                        y: 10
                        spacing: 8

                        Repeater {
                            model: segmentModel

                            delegate: Loader {
                                id: segment

                                required property int index
                                required property bool isCode
                                required property string languageLabel

                                readonly property real room: Math.max(0, root.columnRoom - 28)

                                objectName: "segment" + index
                                // Prose as wide as its text, code across the whole room.
                                width: item ? (isCode ? room : Math.min(item.implicitWidth, room)) : 0
                                sourceComponent: isCode ? codeSegment : proseSegment

                                Component {
                                    id: proseSegment
                                    StructuredMarkdownView {
                                        segments: segmentModel
                                        segmentIndex: segment.index
                                        layoutWidth: segment.room
                                        fg: root.isUser ? "white" : Theme.text
                                    }
                                }

                                Component {
                                    id: codeSegment
                                    CodeBlockContainer {
                                        segments: segmentModel
                                        segmentIndex: segment.index
                                        languageLabel: segment.languageLabel
                                    }
                                }
                            }
                        }
                    }

                    // The menu is made on the first secondary click, from its own file: a list
                    // makes a row for every message it shows, most are never asked for it, and
                    // the first frame does not wait for the controls module it needs.
                    property var contextMenu: null
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: (eventPoint, button) => {
                            if (!bubble.contextMenu) {
                                bubble.contextMenu = Qt.createComponent(Qt.resolvedUrl("BubbleMenu.qml"))
                                                       .createObject(bubble)
                                bubble.contextMenu.copyRequested.connect(() => root.copyMessage(root.text))
                            }
                            bubble.contextMenu.popup(eventPoint.position.x, eventPoint.position.y)
                        }
                    }
                }

                Row {
                    id: footer
                    objectName: "footer"
                    x: root.isUser ? column.width - width : 0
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
                        id: copyButton
                        objectName: "copyMessageButton"
                        visible: root.hasText
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "doc.on.doc"
                        copiedSymbol: "checkmark.circle.fill"
                        word: "Copiar"
                        copiedWord: "¡Copiado!"
                        copied: root.copiedFull
                        symbolSize: 11
                        fontSize: 11
                        fontWeight: Font.Medium
                        horizontalInset: 8
                        verticalInset: 3
                        tip: "Copiar mensaje al portapapeles"
                        foreground: root.copiedFull ? Theme.systemGreen : Theme.textDim
                        onClicked: root.copyMessage(root.text)

                        Behavior on foreground {
                            ColorAnimation { duration: 200; easing.type: Easing.InOutQuad }
                        }

                        background: Rectangle {
                            objectName: "copyMessageBackground"
                            radius: height / 2
                            color: root.copiedFull ? Qt.rgba(Theme.systemGreen.r, Theme.systemGreen.g, Theme.systemGreen.b, 0.18)
                                                   : Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.85)
                            border.width: 0.5
                            border.color: root.copiedFull ? Qt.rgba(Theme.systemGreen.r, Theme.systemGreen.g, Theme.systemGreen.b, 0.5)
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
    }

    // ---- system messages

    Loader {
        id: badgeRow
        active: root.isSystem && !root.showsNothing
        width: root.width
        height: item ? item.implicitHeight : 0
        sourceComponent: Item {
            objectName: "systemBadgeRow"
            implicitHeight: badgeFrame.height + 8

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
                        symbol: root.badge.icon
                        color: root.badge.color
                        size: 11
                        readonly property bool turning: root.badge.animated && root.isSpinning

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

            Component.onCompleted: if (root.badge.animated) root.isSpinning = true
        }
    }
}
