import QtQuick
import Orvanta

// The text of one Markdown block: the safe rich text of MarkdownInlineRenderer, selectable,
// wrapping within its width. A click on a link opens it through ChatText, which hands only
// http, https and mailto addresses to the desktop.
TextEdit {
    id: root

    // The model (ConversationRows) and the row whose rich text it
    // shows, the link colour and the extra space between lines: set on the fill itself, which
    // reads a streamed block's text from the model.
    property alias rows: fill.model
    property alias row: fill.row
    property alias lineSpacing: fill.lineSpacing
    property alias linkColor: fill.linkColor
    // The direction the text is laid out in (a Qt.LayoutDirection; Qt.LayoutDirectionAuto: as
    // the text tells).
    property alias direction: fill.direction
    // How many lines the text has before any wrapping (its line breaks plus one).
    property int hardLines: 1
    // Whether the text had to wrap at its width: it has more lines than it was written with.
    readonly property bool wraps: lineCount > hardLines
    // The width the text needs without wrapping, which the owner compares with the room it
    // has: the laid-out width while it does not wrap, and more than any room once it does. Read
    // from the one layout the text gets anyway: asking for implicitWidth would make every
    // change lay the text out twice more (unwrapped, then wrapped again).
    readonly property real naturalWidth: wraps ? Number.MAX_VALUE : Math.ceil(contentWidth) + 1

    // The document is filled directly, not through `text`: setting `text` would first turn the
    // current document back into HTML to compare, at every change of a streamed block.
    RichTextFill {
        id: fill
        document: root.textDocument
        linkColor: Theme.ice
        lineSpacing: 3
    }
    Component.onCompleted: fill.complete()

    textFormat: TextEdit.RichText
    readOnly: true
    selectByMouse: true
    // Read-only text selects by keyboard only when asked: Ctrl+A and Shift+arrows, then Ctrl+C.
    selectByKeyboard: true
    wrapMode: TextEdit.Wrap
    color: Theme.text
    selectionColor: Qt.rgba(Theme.ice.r, Theme.ice.g, Theme.ice.b, 0.4)
    selectedTextColor: color
    font.pixelSize: 14

    onLinkActivated: link => ChatText.openLink(link)

}
