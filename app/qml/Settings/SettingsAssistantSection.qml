import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// The settings' Assistant tab: the assistant's name, its system prompt (held to 1000
// characters, counted as a reader counts them), the preferred response style, and saving or
// restoring the default prompt. The fields edit the model's personality as the user types; only
// a save, a reset or a style choice writes the file. The save notice belongs to the settings
// screen, which passes it in and hears of every save's outcome.
ColumnLayout {
    id: section
    objectName: "assistantSection"

    required property AppModel model
    // The settings screen's notice after a save: written, or not.
    property bool savedNotice: false
    property bool saveFailedNotice: false

    // A save ended; `succeeded` tells whether the personality reached its file.
    signal saveFinished(bool succeeded)

    // Style labels are Spanish in both languages: they are also the text put into the prompt.
    readonly property var responseStyles: ["Directo y al grano sin rodeos", "Socrático y analítico para retar ideas",
                                           "Estructurado con viñetas y pasos", "Conciso y técnico"]

    spacing: 16

    component GroupLabel: Text {
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Theme.textDim
    }

    SystemPromptLimit {
        id: limit
        model: section.model
        composing: promptEditor.inputMethodComposing
    }

    // The editor follows the model: a cut takes the tail off (the caret and the undo history
    // stay), any other change replaces the text with the caret kept where it was.
    function showPrompt() {
        const prompt = model.personality.systemPrompt
        const update = limit.editorUpdateForQml(promptEditor.text, promptEditor.cursorPosition, prompt)
        if (update.kind === "removeTail") {
            promptEditor.remove(update.position, promptEditor.text.length)
        } else if (update.kind === "replace") {
            promptEditor.text = prompt
            promptEditor.cursorPosition = update.position
        }
    }

    Connections {
        target: section.model
        function onPersonalityChanged() { section.showPrompt() }
    }

    SettingsSectionHeader {
        objectName: "personalityHeader"
        Layout.fillWidth: true
        title: L10n.isSpanish ? "Personalidad" : "Personality"
        subtitle: L10n.isSpanish ? "Personaliza el nombre y las directivas del asistente" : "Customize name and instructions"
    }

    Card {
        objectName: "personalityCard"
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 32

        ColumnLayout {
            id: card
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 14

            // ---- Name ------------------------------------------------------------------------
            ColumnLayout {
                spacing: 6
                Layout.fillWidth: true

                GroupLabel {
                    objectName: "nameLabel"
                    text: L10n.isSpanish ? "Nombre" : "Name"
                }
                TextField {
                    objectName: "assistantNameField"
                    Layout.fillWidth: true
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 8
                    bottomPadding: 8
                    font.pixelSize: 14
                    color: Theme.text
                    placeholderText: L10n.isSpanish ? "Nombre" : "Name"
                    placeholderTextColor: Theme.textMute
                    selectionColor: Qt.alpha(Theme.ice, 0.5)
                    selectedTextColor: Theme.text
                    background: Rectangle {
                        radius: 10
                        color: Theme.surface2
                    }
                    text: section.model.personality.name
                    onTextEdited: section.model.personality.name = text
                }
            }

            // ---- System prompt ---------------------------------------------------------------
            ColumnLayout {
                spacing: 6
                Layout.fillWidth: true

                RowLayout {
                    Layout.fillWidth: true

                    GroupLabel {
                        objectName: "promptLabel"
                        text: "System prompt"
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "promptCounter"
                        Layout.alignment: Qt.AlignVCenter
                        text: limit.counterText
                        textFormat: Text.PlainText
                        font.family: Theme.monoFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: limit.nearLimit ? Theme.systemOrange : Theme.textDim
                    }
                }

                TextArea {
                    id: promptEditor
                    objectName: "systemPromptEditor"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 120
                    padding: 8
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 13
                    color: Theme.text
                    selectionColor: Qt.alpha(Theme.ice, 0.5)
                    selectedTextColor: Theme.text
                    background: Rectangle {
                        radius: 10
                        color: Theme.surface2
                    }

                    // Filled once; from then on the editor writes the model and showPrompt()
                    // brings the model's own changes back.
                    Component.onCompleted: text = section.model.personality.systemPrompt
                    onTextChanged: {
                        if (text !== section.model.personality.systemPrompt)
                            section.model.personality.systemPrompt = text
                    }
                }
            }

            // ---- Response style --------------------------------------------------------------
            ColumnLayout {
                spacing: 6
                Layout.fillWidth: true

                GroupLabel {
                    objectName: "styleLabel"
                    text: L10n.isSpanish ? "Estilo de respuesta preferido" : "Preferred response style"
                }

                AbstractButton {
                    id: styleButton
                    objectName: "responseStyleButton"

                    readonly property string current: section.model.userProfile.responseStyle

                    Layout.fillWidth: true
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 8
                    bottomPadding: 8
                    focusPolicy: Qt.NoFocus
                    Accessible.name: styleText.text

                    contentItem: RowLayout {
                        Text {
                            id: styleText
                            objectName: "responseStyleText"
                            Layout.fillWidth: true
                            text: styleButton.current !== "" ? styleButton.current
                                : L10n.isSpanish ? "Seleccionar estilo de respuesta…" : "Select response style…"
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: styleButton.current !== "" ? Theme.text : Theme.textDim
                        }
                        SymbolIcon {
                            symbol: "chevron.up.chevron.down"
                            size: 11
                            color: Theme.textDim
                        }
                    }
                    background: Rectangle {
                        radius: 10
                        color: Theme.surface2
                    }

                    onClicked: styleMenu.open()

                    Menu {
                        id: styleMenu
                        objectName: "responseStyleMenu"
                        y: styleButton.height + 4
                        padding: 4

                        background: Rectangle {
                            implicitWidth: 300
                            radius: 8
                            color: Theme.surface2
                            border.width: 1
                            border.color: Theme.stroke
                        }

                        Repeater {
                            model: section.responseStyles

                            MenuItem {
                                id: styleItem

                                required property string modelData
                                required property int index

                                objectName: "responseStyleItem" + index
                                text: modelData
                                font.pixelSize: 13
                                contentItem: Text {
                                    text: styleItem.text
                                    textFormat: Text.PlainText
                                    font: styleItem.font
                                    color: Theme.text
                                    leftPadding: 8
                                    rightPadding: 8
                                    verticalAlignment: Text.AlignVCenter
                                }
                                background: Rectangle {
                                    radius: 5
                                    color: styleItem.highlighted ? Qt.alpha(Theme.ice, 0.3) : "transparent"
                                }
                                onTriggered: section.model.applyResponseStyle(modelData)
                            }
                        }
                    }
                }
            }

            // ---- Save and reset --------------------------------------------------------------
            RowLayout {
                spacing: 12
                Layout.fillWidth: true

                AbstractButton {
                    id: saveButton
                    objectName: "savePersonalityButton"
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 8
                    bottomPadding: 8
                    focusPolicy: Qt.NoFocus
                    Accessible.name: saveText.text

                    contentItem: Row {
                        spacing: 6
                        SymbolIcon {
                            objectName: "saveNoticeSymbol"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: section.savedNotice || section.saveFailedNotice
                            symbol: section.saveFailedNotice ? "exclamationmark.triangle.fill" : "checkmark"
                            size: 13
                            color: section.saveFailedNotice ? Theme.ember : Theme.moss
                        }
                        Text {
                            id: saveText
                            objectName: "savePersonalityText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: section.savedNotice ? (L10n.isSpanish ? "¡Guardado!" : "Saved!")
                                : section.saveFailedNotice ? (L10n.isSpanish ? "No se pudo guardar" : "Could not save")
                                : (L10n.isSpanish ? "Guardar personalidad" : "Save personality")
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: section.saveFailedNotice ? Theme.ember : "black"
                        }
                    }
                    background: Rectangle {
                        objectName: "savePersonalityBackground"
                        radius: 10
                        color: section.savedNotice ? Theme.moss
                             : section.saveFailedNotice ? Qt.alpha(Theme.ember, 0.15)
                             : Theme.ice
                        Behavior on color {
                            ColorAnimation { duration: Theme.smooth.duration }
                        }
                    }

                    onClicked: {
                        const saved = section.model.savePersonality()
                        section.model.stepLine = L10n.isSpanish ? "Listo" : "Ready"
                        section.saveFinished(saved)
                    }
                }

                AbstractButton {
                    objectName: "resetPromptButton"
                    focusPolicy: Qt.NoFocus
                    Accessible.name: resetText.text

                    contentItem: Text {
                        id: resetText
                        text: L10n.isSpanish ? "Restablecer predeterminado" : "Reset default"
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Theme.textDim
                    }
                    background: null

                    // The default prompt for the current name and language, saved; a notice only
                    // when it could not be written.
                    onClicked: {
                        section.model.personality.systemPrompt = L10n.defaultSystemPrompt(section.model.personality.name)
                        if (!section.model.savePersonality())
                            section.saveFinished(false)
                    }
                }

                Item { Layout.fillWidth: true }
            }
        }
    }
}
