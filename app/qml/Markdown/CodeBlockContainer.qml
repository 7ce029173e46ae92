import QtQuick
import Orvanta

// A fenced code block of a message: a header with the language label (upper-cased, "CODE"
// without a language) and a copy button, over the code in a monospaced font. Long lines
// scroll sideways instead of wrapping; dragging selects, as in any text. A long block comes
// as several pieces of whole lines (CodePieceModel) stacked without spacing.
Item {
    id: root

    // The code, or the content of one segment of a message (`segments`, a MessageSegmentModel,
    // and `segmentIndex`), which then never passes through QML.
    property alias code: codePieces.code
    property alias segments: codePieces.segments
    property alias segmentIndex: codePieces.segmentIndex
    // The label as shown ("CODE", "JSON").
    required property string languageLabel
    // How long "Copiado" shows after a copy.
    property int copiedDuration: 1500
    readonly property bool copied: copiedFlag.active

    implicitWidth: Math.max(header.implicitWidth, codeColumn.implicitWidth + 20)
    implicitHeight: frame.height + 4

    // Its pieces are placed at once, not at the next frame: an owner being made reads its height.
    Component.onCompleted: codeColumn.forceLayout()

    function copyCode() {
        ChatText.copy(code)
        copiedFlag.raise()
    }

    TimedFlag {
        id: copiedFlag
        duration: root.copiedDuration
    }

    Rectangle {
        id: frame
        y: 2
        width: root.width
        height: header.height + body.height
        radius: 8
        color: Theme.inputBg

        Item {
            id: header
            objectName: "codeHeader"
            width: parent.width
            implicitWidth: 10 + languageText.implicitWidth + 12 + copyButton.implicitWidth + 10
            height: Math.max(languageText.implicitHeight, copyButton.implicitHeight) + 12
            // Rounded above like the frame, square below.
            clip: true

            Rectangle {
                width: parent.width
                height: parent.height + radius
                radius: 8
                color: Qt.rgba(Theme.inputBg.r, Theme.inputBg.g, Theme.inputBg.b, 0.8)
            }

            Text {
                id: languageText
                objectName: "codeLanguage"
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                text: root.languageLabel
                textFormat: Text.PlainText
                color: Theme.ice
                font.family: Theme.monoFamily
                font.pixelSize: 10
                font.bold: true
            }

            CopyFeedbackButton {
                id: copyButton
                objectName: "codeCopyButton"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                symbol: "doc.on.doc"
                copiedSymbol: "checkmark"
                word: "Copiar"
                copiedWord: "Copiado"
                copied: root.copied
                onClicked: root.copyCode()
            }
        }

        Flickable {
            id: body
            objectName: "codeScroll"
            y: header.height
            width: parent.width
            height: codeColumn.implicitHeight + 20
            contentWidth: codeColumn.implicitWidth + 20
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            // A drag selects text; the wheel scrolls.
            interactive: false
            clip: true

            WheelHandler {
                orientation: Qt.Horizontal
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: event => {
                    const delta = event.pixelDelta.x !== 0 ? event.pixelDelta.x : event.angleDelta.x / 3
                    const room = Math.max(0, body.contentWidth - body.width)
                    body.contentX = Math.min(room, Math.max(0, body.contentX - delta))
                }
            }

            CodePieceModel {
                id: codePieces
            }

            Column {
                id: codeColumn
                x: 10
                y: 10

                Repeater {
                    model: codePieces

                    TextEdit {
                        id: pieceEdit
                        required property int index

                        objectName: index === 0 ? "codeText" : "codeText" + index
                        // The text is put in the document by the fill, straight from the model:
                        // a growing piece gets its new lines appended instead of being set whole.
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.NoWrap
                        color: Theme.inputFg
                        selectionColor: Qt.rgba(Theme.ice.r, Theme.ice.g, Theme.ice.b, 0.4)
                        selectedTextColor: color
                        font.family: Theme.monoFamily
                        font.pixelSize: 12

                        CodeTextFill {
                            id: pieceFill
                            document: pieceEdit.textDocument
                            pieces: codePieces
                            row: pieceEdit.index
                        }
                        Component.onCompleted: pieceFill.complete()
                    }
                }
            }
        }

        // The outline over everything inside.
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.color: Theme.stroke
            border.width: 0.5
        }
    }
}
