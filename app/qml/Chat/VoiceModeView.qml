import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes
import Orvanta

// The full-window screen of a spoken conversation, shown instead of the chat while voice mode
// is on: the assistant's state large and centred (orb, name, status line, waveform), what the
// user is saying and the last reply, and three controls: back to the chat, stop, and the
// microphone. It keeps nothing of its own; what it shows per state comes from
// VoiceModeContent, and it shows failures only through the model's status line.
Item {
    id: root

    required property AppModel model

    readonly property int assistantState: model.state
    readonly property bool spanish: L10n.isSpanish
    readonly property bool motion: !Theme.reduceMotion

    // A diagonal from the top-left to the bottom-right corner: the window background, the
    // brand's colour in the middle, the background again. Drawn in a square and stretched to
    // the window, so the bands run parallel to the other diagonal whatever the window's shape.
    Rectangle {
        objectName: "voiceBackground"
        anchors.fill: parent
        color: Theme.bg

        Shape {
            width: 100
            height: 100
            transform: Scale {
                xScale: root.width / 100
                yScale: root.height / 100
            }

            ShapePath {
                strokeWidth: -1
                fillGradient: LinearGradient {
                    x1: 0
                    y1: 0
                    x2: 100
                    y2: 100
                    GradientStop { position: 0; color: Theme.bg }
                    GradientStop { position: 0.5; color: Qt.alpha(Theme.primary, 0.55) }
                    GradientStop { position: 1; color: Theme.bg }
                }
                startX: 0
                startY: 0
                PathLine { x: 100; y: 0 }
                PathLine { x: 100; y: 100 }
                PathLine { x: 0; y: 100 }
                PathLine { x: 0; y: 0 }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 28

        RowLayout {
            objectName: "voiceTopBar"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 16

            AbstractButton {
                id: backButton
                objectName: "voiceBackButton"
                text: root.spanish ? "Volver al chat" : "Back to chat"
                leftPadding: 12
                rightPadding: 12
                topPadding: 8
                bottomPadding: 8
                implicitWidth: leftPadding + backRow.implicitWidth + rightPadding
                implicitHeight: topPadding + backRow.implicitHeight + bottomPadding
                opacity: pressed ? 0.7 : 1
                Accessible.name: text
                onClicked: root.model.exitVoiceMode()

                contentItem: Row {
                    id: backRow
                    spacing: 6

                    SymbolIcon {
                        objectName: "voiceBackSymbol"
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "chevron.left"
                        size: 14
                        color: Theme.text
                    }

                    Text {
                        objectName: "voiceBackTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: backButton.text
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                }

                background: Rectangle {
                    objectName: "voiceBackFill"
                    radius: height / 2
                    color: Qt.alpha(Theme.surface, 0.8)
                }
            }

            Item { Layout.fillWidth: true }

            StatusPill {
                objectName: "voicePill"
                online: root.model.kavrinOnline
                modelName: root.model.modelName
            }
        }

        // The two spacers share what the middle leaves.
        Item { Layout.fillHeight: true }

        StatusOrb {
            objectName: "voiceOrb"
            Layout.alignment: Qt.AlignHCenter
            state: root.assistantState
            level: root.model.audioLevel
            size: 52
        }

        Text {
            objectName: "voiceStateLabel"
            Layout.alignment: Qt.AlignHCenter
            // The language is read where the result depends on it (see L10n).
            text: L10n.code !== "" ? L10n.stateLabel(root.assistantState) : ""
            textFormat: Text.PlainText
            color: Theme.text
            font: Theme.display(28, Font.DemiBold)
        }

        Text {
            objectName: "voiceStepLine"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: root.width - 48
            text: root.model.stepLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textDim
            font.pixelSize: 14
            font.weight: Font.Medium
        }

        Item {
            objectName: "voiceWaveformArea"
            Layout.fillWidth: true
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            Layout.preferredHeight: 72

            VoiceWaveform {
                objectName: "voiceWaveform"
                anchors.fill: parent
                level: root.model.audioLevel
                bars: 28
                active: VoiceModeContent.waveformActive(root.assistantState)
            }
        }

        // What the user is saying; blanks count as something said.
        FadingText {
            objectName: "voiceTranscription"
            Layout.leftMargin: 36
            Layout.rightMargin: 36
            source: root.model.media.liveTranscription
            maximumLineCount: 3
            color: Theme.ice
            font.pixelSize: 17
            font.weight: Font.Medium
        }

        FadingText {
            objectName: "voiceLastReply"
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            source: root.model.lastReply
            maximumLineCount: 4
            color: Theme.textMute
            font.pixelSize: 16
        }

        Item { Layout.fillHeight: true }

        Row {
            objectName: "voiceControls"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 40
            spacing: 28

            AbstractButton {
                id: stopButton
                objectName: "voiceStopButton"
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 44
                implicitHeight: 44
                opacity: pressed ? 0.7 : 1
                // The same words in both languages.
                readonly property string tip: "Stop listening / speaking"
                Accessible.name: tip
                ToolTip.text: tip
                ToolTip.visible: hovered
                ToolTip.delay: 600
                onClicked: root.model.stop()

                contentItem: SymbolIcon {
                    objectName: "voiceStopSymbol"
                    symbol: "stop.circle.fill"
                    size: 44
                    color: Theme.ember
                }
                background: Item {}
            }

            AbstractButton {
                id: micButton
                objectName: "voiceMicButton"
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 36
                implicitHeight: 36
                opacity: pressed ? 0.7 : 1
                readonly property string tip: root.spanish ? "Hablar — modo solo voz" : "Speak — switches to voice-only mode"
                Accessible.name: tip
                ToolTip.text: tip
                ToolTip.visible: hovered
                ToolTip.delay: 600
                // Never disabled: every press is one more call, which the model sorts out.
                onClicked: root.model.toggleListen()

                contentItem: SymbolIcon {
                    id: micSymbol
                    objectName: "voiceMicSymbol"
                    symbol: VoiceModeContent.micSymbol(root.assistantState)
                    size: 36
                    color: Theme.ice
                    opacity: glow

                    property real glow: 1

                    OnScreen {
                        id: micOnScreen
                    }

                    // The open microphone lights up, dims and lights up again while it listens.
                    SequentialAnimation on glow {
                        objectName: "voiceMicEffect"
                        running: VoiceModeContent.micEffect(root.assistantState, Theme.reduceMotion) && micOnScreen.shown
                        loops: Animation.Infinite
                        NumberAnimation { to: 0.35; duration: 450; easing.type: Easing.InOutSine }
                        NumberAnimation { to: 1; duration: 450; easing.type: Easing.InOutSine }
                        onStopped: micSymbol.glow = 1
                    }
                }
                background: Item {}
            }
        }
    }

    // A centred text of a few lines at most that comes and goes with a fade; it is there
    // exactly while `source` is not empty, and keeps its last words while it fades out.
    component FadingText: Text {
        id: fading

        required property string source
        readonly property bool present: source !== ""
        property string lastShown: source

        Layout.fillWidth: true
        visible: opacity > 0
        opacity: present ? 1 : 0
        text: present ? source : lastShown
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter

        onSourceChanged: {
            if (source !== "")
                lastShown = source
        }

        Behavior on opacity {
            enabled: root.motion
            NumberAnimation { duration: Theme.voice.duration; easing: Theme.voice.easing }
        }
    }
}
