import QtQuick
import Orvanta

// The text of one Markdown block: the safe rich text of MarkdownInlineRenderer, selectable,
// wrapping within its width. A click on a link opens it through ChatText, which hands only
// http, https and mailto addresses to the desktop.
TextEdit {
    id: root

    // The block's rich text (a MarkdownBlockModel row's "richText").
    property string richText
    // Extra space between lines.
    property real lineSpacing: 3
    property color linkColor: Theme.ice
    // The unwrapped width, which the owner compares with the room it has.
    readonly property real naturalWidth: implicitWidth

    text: ChatText.textEditHtml(richText, linkColor, lineSpacing)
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

    HoverHandler {
        cursorShape: root.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
