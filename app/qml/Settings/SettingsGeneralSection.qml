import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvanta

// The settings' General tab: the interface language, spoken replies in chat mode, error
// reporting and software updates. Every control writes the model (or the language) at once;
// the section keeps nothing of its own.
ColumnLayout {
    id: section
    objectName: "generalSection"

    required property AppModel model

    spacing: 18

    // A hairline between two groups, 6 clear above and below.
    component GroupDivider: Divider {
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.bottomMargin: 6
    }

    // A labelled switch, the label first, tinted with the accent when on.
    component LabelledSwitch: Switch {
        id: control

        padding: 0
        spacing: 10
        font.pixelSize: 13
        Accessible.name: text

        indicator: Rectangle {
            objectName: control.objectName + "Track"
            x: control.leftPadding + label.contentWidth + control.spacing
            y: control.topPadding + (control.availableHeight - height) / 2
            implicitWidth: 32
            implicitHeight: 18
            radius: 9
            color: control.checked ? Theme.ice : Qt.alpha(Theme.text, 0.18)
            Behavior on color {
                ColorAnimation { duration: Theme.smooth.duration }
            }

            Rectangle {
                objectName: control.objectName + "Knob"
                width: 14
                height: 14
                radius: 7
                y: 2
                x: control.checked ? parent.width - width - 2 : 2
                color: "white"
                Behavior on x {
                    NumberAnimation { duration: Theme.smooth.duration; easing: Theme.smooth.easing }
                }
            }
        }

        contentItem: Text {
            id: label
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: Theme.text
            verticalAlignment: Text.AlignVCenter
            rightPadding: control.indicator.implicitWidth + control.spacing
        }
    }

    // ---- Language ----------------------------------------------------------------------------
    SettingsSectionHeader {
        objectName: "languageHeader"
        Layout.fillWidth: true
        title: L10n.isSpanish ? "Idioma" : "Language"
        subtitle: L10n.isSpanish ? "Por defecto inglés. En el primer arranque adoptamos el idioma del sistema si lo soportamos."
                                 : "English by default. On first launch we adopt the system language when supported."
    }

    // Two segments; only a user's pick changes anything.
    Rectangle {
        objectName: "languagePicker"
        Layout.fillWidth: true
        Layout.maximumWidth: 240
        implicitHeight: 24
        radius: 6
        color: Theme.surface2
        border.width: 1
        border.color: Theme.stroke

        Row {
            anchors.fill: parent
            anchors.margins: 2

            Repeater {
                model: [{label: "English", code: "en"}, {label: "Español", code: "es"}]

                AbstractButton {
                    id: segment

                    required property var modelData
                    required property int index
                    readonly property bool selected: L10n.code === modelData.code

                    objectName: "languageOption_" + modelData.code
                    width: parent.width / 2
                    height: parent.height
                    focusPolicy: Qt.NoFocus
                    checkable: false
                    Accessible.name: modelData.label
                    Accessible.role: Accessible.RadioButton
                    Accessible.checked: selected

                    contentItem: Text {
                        objectName: segment.objectName + "Label"
                        text: segment.modelData.label
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: segment.selected ? Font.DemiBold : Font.Normal
                        color: segment.selected ? Theme.text : Theme.textDim
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        objectName: segment.objectName + "Background"
                        radius: 4
                        color: segment.selected ? Qt.alpha(Theme.ice, 0.3) : "transparent"
                    }

                    onClicked: {
                        L10n.setManual(modelData.code)
                        section.model.refreshRecommendations()
                        section.model.stepLine = L10n.isSpanish ? "Listo" : "Ready"
                    }
                }
            }
        }
    }

    GroupDivider {}

    // ---- Spoken replies ----------------------------------------------------------------------
    SettingsSectionHeader {
        objectName: "voiceRepliesHeader"
        Layout.fillWidth: true
        title: L10n.isSpanish ? "Respuestas por Voz" : "Voice Replies"
        subtitle: L10n.isSpanish ? "Apagado por defecto. Actívalo solo si quieres voz en modo chat. El modo voz enciende TTS solo."
                                 : "Off by default. Turn on only when you want spoken replies in chat mode. Voice mode enables TTS automatically."
    }

    LabelledSwitch {
        objectName: "speakRepliesSwitch"
        text: L10n.isSpanish ? "Leer respuestas (TTS)" : "Speak replies (TTS)"
        checked: section.model.speakEnabled
        onToggled: section.model.speakEnabled = checked
    }

    GroupDivider {}

    // ---- Error reporting ---------------------------------------------------------------------
    SettingsSectionHeader {
        objectName: "telemetryHeader"
        Layout.fillWidth: true
        title: L10n.isSpanish ? "Telemetría y Diagnóstico de Errores" : "Telemetry & Error Diagnostics"
        subtitle: L10n.isSpanish ? "Envío anónimo de fallos técnicos para resolver problemas de estabilidad."
                                 : "Anonymous technical crash reports to ensure app stability."
    }

    Rectangle {
        objectName: "telemetryCard"
        Layout.fillWidth: true
        implicitHeight: telemetryColumn.implicitHeight + 28
        radius: 10
        color: Theme.surface2

        ColumnLayout {
            id: telemetryColumn
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 10

            Text {
                objectName: "telemetryExplanation"
                Layout.fillWidth: true
                text: L10n.isSpanish
                      ? "Usamos telemetría técnica anónima (Sentry) únicamente para registrar fallos técnicos y excepciones de la app. Jamás se envían nombres de archivos privados, rutas locales, datos personales (PII) ni el contenido de tus conversaciones o documentos. Puedes desactivar el reporte de errores bajo tu propio criterio."
                      : "We use anonymous technical telemetry (Sentry) strictly to record app errors and exceptions. Private filenames, local paths, personal data (PII), and the contents of your conversations or documents are never sent. You may disable error reporting at your own discretion."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Theme.textDim
            }

            LabelledSwitch {
                objectName: "telemetrySwitch"
                text: L10n.isSpanish ? "Enviar reportes anónimos de errores (Sentry)" : "Send anonymous error reports (Sentry)"
                checked: section.model.isTelemetryEnabled
                onToggled: section.model.isTelemetryEnabled = checked
            }

            RowLayout {
                objectName: "telemetryWarning"
                visible: !section.model.isTelemetryEnabled
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 6

                SymbolIcon {
                    objectName: "telemetryWarningSymbol"
                    symbol: "exclamationmark.triangle.fill"
                    size: 11
                    color: Theme.ember
                    Layout.alignment: Qt.AlignVCenter
                }
                Text {
                    objectName: "telemetryWarningText"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    text: L10n.isSpanish ? "Telemetría desactivada. Los errores técnicos o cuelgues no se reportarán automáticamente."
                                         : "Telemetry disabled. Technical errors or crashes will not be reported automatically."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 10
                    color: Theme.ember
                }
            }
        }
    }

    GroupDivider {}

    // ---- Software update ---------------------------------------------------------------------
    SettingsSectionHeader {
        objectName: "updateHeader"
        Layout.fillWidth: true
        title: L10n.isSpanish ? "Actualización de Software" : "Software Update"
        subtitle: L10n.isSpanish ? "Mantén Pelmora Orvanta al día con las últimas mejoras de seguridad e IA."
                                 : "Keep Pelmora Orvanta up to date with the latest AI and security enhancements."
    }

    SoftwareUpdateCard {
        id: updateState
        model: section.model
    }

    Rectangle {
        objectName: "updateCard"
        Layout.fillWidth: true
        implicitHeight: updateRow.implicitHeight + 28
        radius: 10
        color: Theme.surface2

        RowLayout {
            id: updateRow
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 14

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter

                Text {
                    objectName: "updateTitle"
                    text: updateState.title
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.text
                }
                Text {
                    id: updateStatus
                    objectName: "updateStatus"
                    Layout.fillWidth: true
                    text: updateState.statusText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: updateState.statusAnnouncesUpdate ? Theme.ice : Theme.textDim

                    // Each check ends with its outcome shown afresh, also when the line reads
                    // as it did before the press.
                    NumberAnimation {
                        id: statusShown
                        objectName: "updateStatusShown"
                        target: updateStatus
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: 450
                        easing.type: Easing.OutCubic
                    }
                    Connections {
                        target: updateState
                        function onCheckEnded() { statusShown.restart() }
                    }
                }
            }

            // Downloading: a spinner and nothing to press.
            BusyIndicator {
                objectName: "updateDownloadSpinner"
                visible: updateState.action === SoftwareUpdateCard.Downloading
                running: visible
                implicitWidth: 18
                implicitHeight: 18
                padding: 0
                palette.dark: Theme.textDim
                Layout.alignment: Qt.AlignVCenter
            }

            AbstractButton {
                id: updateAction
                objectName: "updateActionButton"

                readonly property bool checking: updateState.action === SoftwareUpdateCard.Check
                                                 && section.model.isCheckingUpdate
                readonly property color tint: updateState.action === SoftwareUpdateCard.Restart ? Theme.moss
                                            : updateState.action === SoftwareUpdateCard.Download ? Theme.ice
                                            : Theme.text

                visible: updateState.action !== SoftwareUpdateCard.Downloading
                enabled: !checking
                leftPadding: 12
                rightPadding: 12
                topPadding: 6
                bottomPadding: 6
                focusPolicy: Qt.NoFocus
                Layout.alignment: Qt.AlignVCenter
                Accessible.name: actionLabel.text

                contentItem: Item {
                    implicitWidth: updateAction.checking ? checkSpinner.implicitWidth : actionLabel.implicitWidth
                    implicitHeight: Math.max(actionLabel.implicitHeight, updateAction.checking ? checkSpinner.implicitHeight : 0)

                    Text {
                        id: actionLabel
                        objectName: "updateActionLabel"
                        anchors.centerIn: parent
                        visible: !updateAction.checking
                        text: {
                            switch (updateState.action) {
                            case SoftwareUpdateCard.Restart:
                                return L10n.isSpanish ? "Reiniciar para actualizar" : "Restart to update"
                            case SoftwareUpdateCard.Download:
                                return L10n.isSpanish ? "Descargar" : "Download"
                            default:
                                return L10n.isSpanish ? "Buscar actualizaciones" : "Check for updates"
                            }
                        }
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: updateState.action === SoftwareUpdateCard.Check ? Font.Medium : Font.DemiBold
                        color: updateAction.tint
                    }
                    BusyIndicator {
                        id: checkSpinner
                        objectName: "updateCheckSpinner"
                        anchors.centerIn: parent
                        visible: updateAction.checking
                        running: visible
                        implicitWidth: 16
                        implicitHeight: 16
                        padding: 0
                        palette.dark: Theme.textDim
                    }
                }

                background: Rectangle {
                    objectName: "updateActionBackground"
                    radius: 8
                    color: updateState.action === SoftwareUpdateCard.Restart ? Qt.alpha(Theme.moss, 0.15)
                         : updateState.action === SoftwareUpdateCard.Download ? Qt.alpha(Theme.ice, 0.15)
                         : Theme.surface2
                }

                onClicked: {
                    switch (updateState.action) {
                    case SoftwareUpdateCard.Restart:
                        section.model.restartToApplyUpdate()
                        break
                    case SoftwareUpdateCard.Download:
                        section.model.startUpdateDownload()
                        break
                    default:
                        section.model.checkForUpdates(false)
                    }
                }
            }
        }
    }
}
