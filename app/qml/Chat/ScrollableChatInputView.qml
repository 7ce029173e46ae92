import QtQuick
import Orvanta

// The composer's text input: plain text over several lines that sends on Return (Shift- or
// Alt-Return break the line), keeps to `maxCharacters` characters however the text arrives
// (typed, pasted, dropped, committed by an input method) and grows with its content between
// `minHeight` and `maxHeight`, scrolling inside beyond that. It knows nothing of the assistant:
// the owner binds `text`, stores what `edited` reports, sizes the view to the height `heightReported`
// asks for and decides what `commit` and `limitReached` do.
//
//     ScrollableChatInputView {
//         text: model.draft
//         onEdited: (newText) => model.draft = newText
//         Layout.preferredHeight: inputHeight
//         dynamicHeight: inputHeight
//         onHeightReported: (height) => inputHeight = height
//     }
Item {
    id: root

    // What the input shows; a change from outside replaces the text, edits come back in `edited`.
    property string text
    property string placeholder
    property int maxCharacters: 12000
    property real minHeight: 34
    property real maxHeight: 160
    // The text can be changed; it can be selected and copied either way.
    property bool isEnabled: true
    // The height the owner gives the view.
    property real dynamicHeight: minHeight
    readonly property bool isFocused: area.activeFocus

    // The user changed the text (already within the limit).
    signal edited(string newText)
    // The content wants this height (within the bounds); sent only when it differs from
    // `dynamicHeight` by more than half a point.
    signal heightReported(real height)
    // Return without Shift or Alt.
    signal commit()
    // Typing or pasting ran over the limit and was cut.
    signal limitReached()

    // The text's lines (top and bottom) and the caret (sides) keep this far from the edges.
    readonly property real verticalInset: 6

    // Pastes the clipboard's text at the selection, no more of it than the limit leaves room
    // for; what is not text (a picture, a file) is left to the text area.
    function paste() {
        if (area.readOnly)
            return
        const pasted = ComposerContent.clipboardText()
        if (pasted === undefined) {
            area.paste()
            return
        }
        const piece = ComposerContent.clampPaste(pasted, area.text, area.selectionStart, area.selectionEnd,
                                                 root.maxCharacters)
        if (piece === undefined) {
            area.paste()
            return
        }
        const start = area.selectionStart
        area.remove(start, area.selectionEnd)
        area.insert(start, piece)
        root.limitReached()
    }

    function insertLineBreak() {
        const start = area.selectionStart
        if (area.selectionEnd > start)
            area.remove(start, area.selectionEnd)
        area.insert(start, "\n")
    }

    function updateHeight() {
        const wanted = Math.ceil(area.contentHeight) + 2 * root.verticalInset
        const target = Math.min(Math.max(wanted, root.minHeight), root.maxHeight)
        if (Math.abs(target - root.dynamicHeight) > 0.5)
            root.heightReported(target)
        flickable.showCaret()
    }

    // The text area's text changed: a user's edit is cut to the limit and reported; the text
    // set from outside is shown as it is.
    function areaChanged() {
        if (!applyingText) {
            const cut = ComposerContent.cutPosition(area.text, root.maxCharacters)
            if (cut >= 0) {
                // A composition in progress is left whole; the cut comes when it is committed.
                if (area.inputMethodComposing)
                    return
                // Taking the tail off keeps the caret where it is and the edit undoable; the
                // shorter text comes back through here and is reported.
                area.remove(cut, area.length)
                root.limitReached()
                return
            }
            if (area.text !== root.text)
                root.edited(area.text)
        }
        updateHeight()
    }

    property bool applyingText: false

    onTextChanged: {
        if (area.text === root.text)
            return
        applyingText = true
        area.text = root.text
        applyingText = false
        updateHeight()
    }
    onDynamicHeightChanged: flickable.showCaret()

    Component.onCompleted: {
        applyingText = true
        area.text = root.text
        applyingText = false
        // The first measurement waits for the first layout.
        Qt.callLater(updateHeight)
    }

    // A press in the band above or under the lines puts the caret at the nearest place.
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        onPressed: (mouse) => {
            const at = mapToItem(area, mouse.x, mouse.y)
            area.forceActiveFocus()
            area.cursorPosition = area.positionAt(at.x, at.y)
        }
    }

    // The view keeps the lines `verticalInset` from the top and bottom edges: what scrolls past
    // is cut there, not at the edges.
    Flickable {
        id: flickable
        objectName: "chatInputScroller"

        anchors.fill: parent
        anchors.topMargin: root.verticalInset
        anchors.bottomMargin: root.verticalInset
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        // Keeps the view within its content (after it grew or shrank) and the caret in sight.
        function showCaret() {
            const bottom = Math.max(0, contentHeight - height)
            if (contentY > bottom)
                contentY = bottom
            const caret = area.cursorRectangle
            if (caret.y < contentY)
                contentY = Math.max(0, caret.y)
            else if (caret.y + caret.height > contentY + height)
                contentY = Math.min(bottom, caret.y + caret.height - height)
        }

        onHeightChanged: showCaret()

        // The text's own size, and the area at least as high as the view, so that a press
        // anywhere in the view reaches it.
        contentWidth: width
        contentHeight: area.contentHeight

        TextEdit {
            id: area
            objectName: "chatInputArea"

            // What it shows while it is empty.
            property string placeholderText: root.placeholder
            property color placeholderTextColor: ComposerContent.placeholderColor

            width: flickable.width
            height: Math.max(flickable.height, flickable.contentHeight)

            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            readOnly: !root.isEnabled
            selectByMouse: true
            persistentSelection: true
            // Reached with Tab like any field; inside it, Tab is typed as text.
            activeFocusOnTab: true

            font.pixelSize: 15
            color: Theme.text
            selectionColor: Qt.alpha(Theme.accent, 0.35)
            selectedTextColor: Theme.text
            // 2 points of inset and 2 of line padding at the sides.
            leftPadding: 4
            rightPadding: 4

            Text {
                objectName: "chatInputPlaceholder"
                x: area.leftPadding
                y: area.topPadding
                width: area.width - area.leftPadding - area.rightPadding
                visible: area.length === 0 && area.preeditText === ""
                text: area.placeholderText
                textFormat: Text.PlainText
                font: area.font
                color: area.placeholderTextColor
                elide: Text.ElideRight
            }

            cursorDelegate: Rectangle {
                id: caret
                objectName: "chatInputCaret"
                width: 1
                color: Theme.accent
                visible: area.cursorVisible && blink.shown

                QtObject {
                    id: blink
                    property bool shown: true
                }

                // Steady while the caret moves, blinking once it rests.
                SequentialAnimation {
                    id: blinking
                    running: area.cursorVisible
                    loops: Animation.Infinite
                    PropertyAction { target: blink; property: "shown"; value: true }
                    PauseAnimation { duration: Qt.styleHints.cursorFlashTime / 2 }
                    PropertyAction { target: blink; property: "shown"; value: false }
                    PauseAnimation { duration: Qt.styleHints.cursorFlashTime / 2 }
                }

                Connections {
                    target: area
                    function onCursorPositionChanged() {
                        if (blinking.running)
                            blinking.restart()
                    }
                }
            }

            onTextChanged: root.areaChanged()
            onContentHeightChanged: root.updateHeight()
            onCursorRectangleChanged: flickable.showCaret()
            onInputMethodComposingChanged: {
                if (!inputMethodComposing)
                    root.areaChanged()
            }

            Keys.onPressed: (event) => {
                // An input method composing takes its keys itself.
                if (area.inputMethodComposing)
                    return
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true
                    if (!root.isEnabled)
                        return
                    if (event.modifiers & (Qt.ShiftModifier | Qt.AltModifier))
                        root.insertLineBreak()
                    else
                        root.commit()
                } else if (event.matches(StandardKey.Paste)) {
                    event.accepted = true
                    root.paste()
                }
            }

            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: (eventPoint, button) => {
                    if (!area.editMenu) {
                        area.editMenu = Qt.createComponent(Qt.resolvedUrl("ChatInputMenu.qml"))
                                          .createObject(area, {area: area})
                        area.editMenu.pasteRequested.connect(root.paste)
                    }
                    area.editMenu.popup(area, eventPoint.position.x, eventPoint.position.y)
                }
            }

            // The menu is made on the first secondary click, from its own file, not with the
            // window: few ever ask for it, and the first frame would wait for it and for the
            // controls module it needs.
            property var editMenu: null
        }
    }

    PlainScrollBar {
        objectName: "chatInputScrollBar"
        view: flickable
    }
}
