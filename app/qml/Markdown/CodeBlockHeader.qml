import QtQuick
import Orvanta

// The top of a code block: the language label (upper-cased, "CODE" without a language) and a
// copy button, on a band a little lighter than the code, with the block's rounded top, its
// outline and the 2 of space above the block. The code below it comes as CodeBlockLines.
Item {
    id: root

    // The label as shown ("CODE", "JSON").
    property string languageLabel
    // How long "Copiado" shows after a copy.
    property int copiedDuration: 1500
    readonly property bool copied: copiedFlag.active

    // The code was asked for: the owner puts it on the clipboard and calls showCopied().
    signal copyRequested()

    function showCopied() {
        copiedFlag.raise()
    }

    implicitWidth: 10 + languageText.implicitWidth + 12 + copyButton.implicitWidth + 10
    implicitHeight: 2 + band.naturalHeight

    TimedFlag {
        id: copiedFlag
        duration: root.copiedDuration
    }

    Item {
        id: band
        objectName: "codeHeader"
        readonly property real naturalHeight: Math.max(languageText.implicitHeight, copyButton.implicitHeight) + 12
        y: 2
        width: parent.width
        // What the owner gives beyond its own height is taken at the bottom, so that it meets
        // the lines below in rows of whole pixels.
        height: Math.max(naturalHeight, root.height - 2)
        // The frame's rounded top; the code below goes on square.
        clip: true

        Rectangle {
            width: parent.width
            height: parent.height + radius
            radius: 8
            color: Theme.inputBg
        }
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
            onClicked: root.copyRequested()
        }

        // The outline's top and sides.
        Rectangle {
            width: parent.width
            height: parent.height + radius
            radius: 8
            color: "transparent"
            border.color: Theme.stroke
            border.width: 0.5
        }
    }
}
