import QtQuick
import Orvanta

// A fenced code block on its own: a header with the language label (upper-cased, "CODE"
// without a language) and a copy button, over the code in a monospaced font. Long lines scroll
// sideways instead of wrapping, with a scroll bar when they do not fit; dragging selects, as in
// any text. A long block comes as several pieces of whole lines (CodePieceModel) stacked without
// spacing, all scrolled together. The conversation shows the same header and lines as rows.
Item {
    id: root

    property alias code: codePieces.code
    // The label as shown ("CODE", "JSON").
    required property string languageLabel
    // How long "Copiado" shows after a copy.
    property alias copiedDuration: header.copiedDuration
    readonly property bool copied: header.copied

    // How far the lines are scrolled sideways, and the widest of them.
    property real scrollX: 0
    property real widest: 0

    implicitWidth: Math.max(header.implicitWidth, widest + 20)
    implicitHeight: column.height

    // Its pieces are placed at once, not at the next frame: an owner being made reads its height.
    Component.onCompleted: column.forceLayout()

    function copyCode() {
        ChatText.copy(code)
        header.showCopied()
    }

    function measureWidest() {
        let most = 0
        for (let i = 0; i < pieces.count; ++i) {
            const piece = pieces.itemAt(i)
            if (piece)
                most = Math.max(most, piece.textItem.contentWidth)
        }
        widest = most
    }

    CodePieceModel {
        id: codePieces
        onRowsRemoved: Qt.callLater(root.measureWidest)
    }

    Column {
        id: column
        width: root.width

        CodeBlockHeader {
            id: header
            width: parent.width
            languageLabel: root.languageLabel
            onCopyRequested: root.copyCode()
        }

        Repeater {
            id: pieces
            model: codePieces

            CodeBlockLines {
                required property int index

                objectName: index === 0 ? "codeLines" : "codeLines" + index
                width: column.width
                rows: codePieces
                row: index
                pieceIndex: index
                lastPiece: index === pieces.count - 1
                codeWidth: root.widest
                scrollX: root.scrollX
                onScrolled: x => root.scrollX = x

                Connections {
                    target: textItem
                    function onContentWidthChanged() { root.measureWidest() }
                }
                Component.onCompleted: root.measureWidest()
            }
        }
    }
}
