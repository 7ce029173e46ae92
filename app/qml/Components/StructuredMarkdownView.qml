import QtQuick
import Orvanta

// A reply's prose as a vertical stack of blocks, 6 apart, in order: three levels of heading,
// bullet and numbered items, quotes, dividers and paragraphs, each with its inline marks
// styled and its text selectable. The blocks come from MarkdownBlockModel, so a growing
// `content` changes the last block instead of rebuilding the stack.
//
// Give it a width; its implicit width is that of its widest block unwrapped, so an owner can
// take `Math.min(implicitWidth, room)`.
Item {
    id: root

    property string content
    // Body text colour (paragraphs and items).
    property color fg: Theme.text

    readonly property int blockCount: repeater.count

    implicitWidth: naturalWidth()
    implicitHeight: stack.height

    function naturalWidth() {
        let widest = 0
        for (let i = 0; i < repeater.count; ++i) {
            const block = repeater.itemAt(i)
            if (block)
                widest = Math.max(widest, block.naturalWidth)
        }
        return Math.ceil(widest)
    }

    MarkdownBlockModel {
        id: blocks
        content: root.content
    }

    Column {
        id: stack
        width: root.width
        spacing: 6

        Repeater {
            id: repeater
            model: blocks

            delegate: Loader {
                id: block

                required property int index
                required property string kind
                required property string marker
                required property string richText

                readonly property real naturalWidth: item ? item.naturalWidth : 0

                objectName: "markdownBlock" + index
                width: stack.width
                sourceComponent: {
                    switch (kind) {
                    case "h1": case "h2": case "h3": return heading
                    case "bullet": return bullet
                    case "numbered": return numbered
                    case "quote": return quote
                    case "divider": return divider
                    default: return paragraph
                    }
                }

                Component {
                    id: heading
                    Item {
                        readonly property real naturalWidth: text.naturalWidth
                        implicitHeight: text.height + text.y
                        MarkdownText {
                            id: text
                            objectName: "blockText"
                            y: block.kind === "h1" ? 4 : block.kind === "h2" ? 3 : 2
                            width: parent.width
                            richText: block.richText
                            lineSpacing: 0
                            color: block.kind === "h3" ? Theme.ice : Theme.text
                            font.pixelSize: block.kind === "h1" ? 16 : block.kind === "h2" ? 15 : 14
                            font.weight: block.kind === "h1" ? Font.Bold : Font.DemiBold
                        }
                    }
                }

                Component {
                    id: paragraph
                    MarkdownText {
                        objectName: "blockText"
                        richText: block.richText
                        color: root.fg
                    }
                }

                Component {
                    id: bullet
                    Item {
                        readonly property real naturalWidth: text.x + text.naturalWidth
                        implicitHeight: Math.max(text.height, dot.y + dot.height)
                        Rectangle {
                            id: dot
                            objectName: "bulletDot"
                            x: 4
                            y: 6
                            width: 4.5
                            height: 4.5
                            radius: width / 2
                            color: Theme.ice
                        }
                        MarkdownText {
                            id: text
                            objectName: "blockText"
                            x: dot.x + dot.width + 8
                            width: parent.width - x
                            richText: block.richText
                            color: root.fg
                        }
                    }
                }

                Component {
                    id: numbered
                    Item {
                        readonly property real naturalWidth: text.x + text.naturalWidth
                        implicitHeight: Math.max(text.height, number.height)
                        Text {
                            id: number
                            objectName: "numberMarker"
                            x: 2
                            // Markers of different widths line up on their right edge.
                            width: Math.max(18, implicitWidth)
                            horizontalAlignment: Text.AlignRight
                            text: block.marker
                            textFormat: Text.PlainText
                            color: Theme.ice
                            font.pixelSize: 13
                            font.bold: true
                        }
                        MarkdownText {
                            id: text
                            objectName: "blockText"
                            x: number.x + number.width + 6
                            width: parent.width - x
                            richText: block.richText
                            color: root.fg
                        }
                    }
                }

                Component {
                    id: quote
                    Item {
                        readonly property real naturalWidth: text.x + text.naturalWidth
                        implicitHeight: text.height + 4
                        Rectangle {
                            objectName: "quoteBar"
                            x: 4
                            y: 2
                            width: 3
                            height: text.height
                            radius: 1.5
                            color: Theme.ice
                            opacity: 0.7
                        }
                        MarkdownText {
                            id: text
                            objectName: "blockText"
                            x: 4 + 3 + 10
                            y: 2
                            width: parent.width - x
                            richText: block.richText
                            color: Theme.textDim
                            font.pixelSize: 13
                            font.italic: true
                        }
                    }
                }

                Component {
                    id: divider
                    Item {
                        readonly property real naturalWidth: 0
                        implicitHeight: 9
                        Rectangle {
                            objectName: "dividerLine"
                            y: 4
                            width: parent.width
                            height: 1
                            color: Theme.stroke
                            Rectangle {
                                anchors.fill: parent
                                color: Theme.stroke
                                opacity: 0.8
                            }
                        }
                    }
                }
            }
        }
    }
}
