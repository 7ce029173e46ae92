import QtQuick
import Orvanta

// A piece of Markdown prose as a vertical stack of blocks, 6 apart, in order: three levels of
// heading, bullet and numbered items, quotes, dividers and paragraphs, each with its inline marks
// styled and its text selectable (MarkdownBlockRow). The blocks come from MarkdownBlockModel, so
// a growing `content` changes the last block instead of rebuilding the stack. A very long block
// comes as several rows, its pieces, stacked without spacing: they read as one block.
//
// Give it a width; its implicit width is that of its widest block unwrapped (more than any room
// once a block wraps), so an owner can take `Math.min(implicitWidth, room)`.
Item {
    id: root

    // The Markdown text.
    property alias content: blockModel.content
    // Body text colour (paragraphs and items).
    property color fg: Theme.text
    // The width the blocks lay their text out at: the view's own, or the room an owner that
    // sizes the view by its implicit width has (the text then never depends on that size).
    property real layoutWidth: width

    readonly property int blockCount: blockModel.blockCount
    // Whether every block of `content` is on screen yet (a long text comes in over a few frames).
    readonly property bool complete: !blockModel.revealing

    // The widest row, kept up to date as rows report their widths: a growing last block does
    // not walk every other block.
    property real widest: 0

    implicitWidth: Math.ceil(widest)
    implicitHeight: stack.height

    // Its blocks are placed at once, not at the next frame: an owner being made reads its height.
    Component.onCompleted: stack.forceLayout()

    function rowWidthChanged(before, now) {
        if (now >= widest)
            widest = now
        else if (before >= widest)
            measureWidest()
    }

    function measureWidest() {
        let most = 0
        for (let i = 0; i < repeater.count; ++i) {
            const row = repeater.itemAt(i)
            if (row)
                most = Math.max(most, row.reportedWidth)
        }
        widest = most
    }

    MarkdownBlockModel {
        id: blockModel
        // Once the repeater has let the rows go.
        onRowsRemoved: Qt.callLater(root.measureWidest)
    }

    Column {
        id: stack
        // Until an owner gives the view its width (from the implicit width the rows report),
        // the rows take the room their text is laid out in: a column leaves rows of no width
        // out, and the view would have no height to report meanwhile.
        width: root.width > 0 ? root.width : root.layoutWidth
        spacing: 6

        Repeater {
            id: repeater
            model: blockModel

            // One item per row whatever its kind, so a block that changes kind while a reply
            // streams only restyles, and a long reply holds few objects.
            delegate: MarkdownBlockRow {
                id: block

                // The row's other roles are the row's own required properties.
                required property int index
                required property int blockIndex

                // What the view last heard of this row's width.
                property real reportedWidth: 0

                function reportWidth() {
                    const before = reportedWidth
                    reportedWidth = naturalWidth
                    root.rowWidthChanged(before, reportedWidth)
                }

                objectName: firstPiece ? "markdownBlock" + blockIndex : "markdownBlock" + blockIndex + "." + pieceIndex
                width: stack.width
                layoutWidth: root.layoutWidth
                rows: blockModel
                row: index
                fg: root.fg
                // A piece with more of its block below overlaps the stack's spacing, so the
                // next piece starts right under it.
                implicitHeight: lastPiece ? shownHeight : shownHeight - stack.spacing

                onNaturalWidthChanged: reportWidth()
                Component.onCompleted: reportWidth()
            }
        }
    }
}
