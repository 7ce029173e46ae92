import QtQuick
import QtQuick.Layouts
import Orvanta

// The input area at the foot of the chat: in one rounded panel, a warning while the microphone
// is refused, a hint while the engine is not ready, and the row of the attach button, the
// growing text input with its counter, and one round button that listens while there is
// nothing to send and sends otherwise. Sending, listening, attaching and leaving voice mode are
// the model's; the bar keeps only what it shows.
Item {
    id: root

    required property AppModel model

    // The file importer is up.
    property bool showImporter: false
    // The text input's height, as it asks for it.
    property real inputHeight: 34
    readonly property bool isEditorFocused: input.isFocused
    // How long the limit warning stays after the input reported the limit.
    property int limitWarningDuration: 4000
    // What the importer is made of while it is up: opened once made, it reports the files
    // chosen (accepted, with selectedFiles) or that the user gave up (rejected). The desktop's
    // file chooser (systemImporterFile, read when first needed: the portal's, else a file
    // dialog) unless something else is put in its place.
    property Component importerComponent: null
    readonly property url systemImporterFile: Qt.resolvedUrl("DesktopFileImporter.qml")

    readonly property bool spanish: L10n.isSpanish
    readonly property bool canSend: model.engineReady && !model.booting
    readonly property string draft: model.draft
    readonly property int draftCount: ComposerContent.count(draft)
    readonly property bool sends: !ComposerContent.isBlank(draft)
    readonly property bool showLimitWarning: draftCount >= ComposerContent.maxCharacters || limitToast.active

    implicitHeight: panel.implicitHeight + 24

    function importerChose(urls) {
        showImporter = false
        model.attachDocuments(urls)
    }

    function importerClosed() {
        showImporter = false
    }

    function send() {
        if (!ComposerContent.isBlank(model.draft))
            model.sendDraft()
    }

    // Esc leaves voice mode; otherwise it goes on to whoever else wants it.
    Keys.onEscapePressed: (event) => {
        if (model.voiceMode)
            model.exitVoiceMode()
        else
            event.accepted = false
    }

    TimedFlag {
        id: limitToast
        objectName: "composerLimitToast"
        duration: root.limitWarningDuration
    }

    Rectangle {
        objectName: "composerPanel"
        anchors.fill: parent
        radius: 22
        color: Qt.alpha(Theme.surface, 0.92)
        border.width: 1
        border.color: Theme.stroke
    }

    ColumnLayout {
        id: panel

        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        // ---- The refused microphone -----------------------------------------------------------
        // Made while the microphone is refused, which few ever see.
        Loader {
            active: root.model.media.micPermissionDenied
            visible: active
            Layout.fillWidth: true
            sourceComponent: Rectangle {
                objectName: "composerMicWarning"
                implicitHeight: micRow.implicitHeight + 8
                radius: 8
                color: Qt.alpha(Theme.ember, 0.12)

                RowLayout {
                    id: micRow
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    anchors.topMargin: 4
                    anchors.bottomMargin: 4
                    spacing: 6

                    SymbolIcon {
                        objectName: "composerMicSymbol"
                        symbol: "mic.slash.fill"
                        size: 10
                        color: Theme.ember
                    }

                    Text {
                        objectName: "composerMicText"
                        text: root.spanish ? "Permiso de micrófono denegado." : "Microphone permission denied."
                        textFormat: Text.PlainText
                        color: Theme.ember
                        font.pixelSize: 10
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }

                    PlainButton {
                        id: settingsButton
                        objectName: "composerMicSettings"
                        text: root.spanish ? "Abrir Ajustes" : "Open Settings"
                        opacity: pressed ? 0.7 : 1
                        Accessible.name: text
                        onClicked: root.model.media.openSystemSettings(MediaController.Audio)

                        contentItem: Text {
                            text: settingsButton.text
                            textFormat: Text.PlainText
                            color: Theme.ice
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                        }
                        background: Item {}
                    }
                }
            }
        }

        // ---- The engine is not ready ----------------------------------------------------------
        Text {
            objectName: "composerEngineHint"
            visible: !root.canSend
            text: ComposerContent.engineHint(root.model.engineInstall, root.model.booting,
                                             root.model.answersUnreadable, L10n.code)
            textFormat: Text.PlainText
            color: Theme.textDim
            font.pixelSize: 10
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
        }

        // ---- Attach, write, send or speak -----------------------------------------------------
        RowLayout {
            objectName: "composerInputRow"
            Layout.fillWidth: true
            spacing: 8

            PlainButton {
                id: attachButton
                objectName: "composerAttachButton"
                readonly property string tip: root.spanish ? "Adjuntar archivo o documento" : "Attach file or document"
                Layout.alignment: Qt.AlignBottom
                Layout.bottomMargin: 2
                implicitWidth: 32
                implicitHeight: 32
                opacity: pressed ? 0.7 : 1
                Accessible.name: tip
                HoverTip {
                    text: attachButton.tip
                    shown: attachButton.hovered
                }
                onClicked: root.showImporter = true

                contentItem: SymbolIcon {
                    objectName: "composerAttachSymbol"
                    symbol: "paperclip"
                    size: 15
                    color: Theme.text
                }
                background: Rectangle {
                    objectName: "composerAttachCircle"
                    radius: 16
                    color: Theme.surface2
                    border.width: 1
                    border.color: Theme.stroke
                }

                // Takes the secondary button from the button, which would count it as a click.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: (mouse) => {
                        if (!attachButton.attachMenu) {
                            attachButton.attachMenu = Qt.createComponent(Qt.resolvedUrl("AttachMenu.qml"))
                                                        .createObject(attachButton, {
                                                            spanish: Qt.binding(() => root.spanish)
                                                        })
                            attachButton.attachMenu.attachRequested.connect(() => root.showImporter = true)
                        }
                        attachButton.attachMenu.popup(attachButton, mouse.x, mouse.y)
                    }
                }

                // The menu is made on the first secondary click, from its own file, not with the
                // window: few ever ask for it, and the first frame would wait for it and for the
                // controls module it needs.
                property var attachMenu: null
            }

            Rectangle {
                objectName: "composerInputColumn"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                implicitHeight: inputColumn.implicitHeight + 12
                radius: 18
                color: Theme.inputBg
                border.width: 1
                border.color: root.isEditorFocused ? Qt.alpha(Theme.ice, 0.7) : Theme.stroke

                ColumnLayout {
                    id: inputColumn
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    anchors.topMargin: 6
                    anchors.bottomMargin: 6
                    spacing: 4

                    ScrollableChatInputView {
                        id: input
                        objectName: "composerInput"
                        Layout.fillWidth: true
                        Layout.preferredHeight: root.inputHeight
                        text: root.model.draft
                        placeholder: root.spanish ? "Escribe a Orvanta…" : "Message Orvanta…"
                        maxCharacters: ComposerContent.maxCharacters
                        minHeight: 34
                        maxHeight: 160
                        isEnabled: root.canSend
                        dynamicHeight: root.inputHeight
                        onEdited: (newText) => root.model.draft = newText
                        onHeightReported: (height) => root.inputHeight = height
                        onCommit: root.send()
                        onLimitReached: limitToast.raise()
                    }

                    // Made while there is a draft, and while it fades out after.
                    Loader {
                        readonly property bool present: root.draft !== ""
                        active: present || opacity > 0
                        visible: opacity > 0
                        opacity: present ? 1 : 0
                        Layout.fillWidth: true
                        Layout.leftMargin: 4
                        Layout.rightMargin: 4
                        Layout.bottomMargin: 2

                        Behavior on opacity {
                            enabled: !Theme.reduceMotion
                            NumberAnimation { duration: Theme.smooth.duration; easing: Theme.smooth.easing }
                        }

                        sourceComponent: RowLayout {
                            objectName: "composerCounterRow"
                            spacing: 4

                            SymbolIcon {
                                objectName: "composerLimitSymbol"
                                visible: root.showLimitWarning
                                symbol: "exclamationmark.triangle.fill"
                                size: 9
                                color: Theme.ember
                            }

                            Text {
                                objectName: "composerLimitWarning"
                                visible: root.showLimitWarning
                                // Laid out only when shown: its clip is drawn from the emoji font,
                                // which the window would otherwise open before its first frame.
                                text: !root.showLimitWarning ? ""
                                    : root.spanish ? "Límite de 12k car. alcanzado (usa 📎 para archivos grandes)"
                                                   : "12k char limit reached (use 📎 for larger files)"
                                textFormat: Text.PlainText
                                color: Theme.ember
                                font.pixelSize: 10
                                font.weight: Font.Medium
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                // Whole pixels, as the layout gives them: cut only when there is no room.
                                Layout.fillWidth: true
                                Layout.preferredWidth: Math.ceil(implicitWidth)
                                Layout.maximumWidth: Math.ceil(implicitWidth)
                            }

                            Item { Layout.fillWidth: true }

                            Text {
                                objectName: "composerCounter"
                                text: ComposerContent.counterText(root.draftCount)
                                textFormat: Text.PlainText
                                color: ComposerContent.counterColor(root.draftCount)
                                font.family: Theme.monoFamily
                                font.pixelSize: 10
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
            }

            PlainButton {
                id: actionButton
                objectName: "composerActionButton"
                readonly property bool sends: root.sends
                readonly property string symbol: ComposerContent.actionSymbol(sends, root.model.voiceMode,
                                                                              root.model.state)
                readonly property string tip: sends ? "" : (root.spanish ? "Hablar — modo solo voz"
                                                                         : "Speak — switches to voice-only mode")
                Layout.alignment: Qt.AlignBottom
                Layout.bottomMargin: 2
                implicitWidth: 32
                implicitHeight: 32
                // The voice button always works; the send button waits for the engine.
                enabled: !sends || root.canSend
                opacity: !enabled ? 0.4 : (pressed ? 0.7 : 1)
                Accessible.name: tip
                HoverTip {
                    text: actionButton.tip
                    shown: actionButton.hovered
                }
                onClicked: {
                    if (sends)
                        root.model.sendDraft()
                    else
                        root.model.toggleListen()
                }

                contentItem: Item {
                    SymbolIcon {
                        id: actionSymbol
                        objectName: "composerActionSymbol"
                        anchors.centerIn: parent
                        symbol: actionButton.symbol
                        size: 14
                        color: actionButton.sends ? "black" : "white"
                    }
                }
                background: Rectangle {
                    objectName: "composerActionCircle"
                    radius: 16
                    color: actionButton.sends ? Theme.ice : (root.model.voiceMode ? Theme.ember : Theme.primary)
                }

                // The symbol bounces each time voice mode comes or goes.
                SequentialAnimation {
                    id: bounce
                    objectName: "composerActionBounce"
                    NumberAnimation { target: actionSymbol; property: "scale"; to: 1.25; duration: 140; easing.type: Easing.OutQuad }
                    NumberAnimation { target: actionSymbol; property: "scale"; to: 1; duration: 260; easing: Theme.snappy.easing }
                }

                Connections {
                    target: root.model
                    function onVoiceModeChanged() {
                        if (!Theme.reduceMotion)
                            bounce.restart()
                    }
                }
            }
        }
    }

    Loader {
        id: importer
        objectName: "composerImporter"
        active: root.showImporter
        onActiveChanged: {
            if (!active)
                return
            if (root.importerComponent)
                sourceComponent = root.importerComponent
            else
                source = root.systemImporterFile
        }
        onLoaded: item.open()

        Connections {
            target: importer.item
            ignoreUnknownSignals: true
            function onAccepted() { root.importerChose(importer.item.selectedFiles) }
            function onRejected() { root.importerClosed() }
        }
    }
}
