import QtQuick
import Orvanta

// One symbol by its name ("waveform", "gearshape.fill") in a size × size square. A name the
// symbol table does not know draws nothing.
Item {
    id: root

    property string symbol
    property color color: "white"
    property real size: 16
    // Scale the drawn shape itself (not the font's em square) to fit the square.
    property bool fill: false

    readonly property string glyph: SymbolTable.glyph(symbol)
    readonly property rect ink: fill ? SymbolTable.inkRect(symbol) : Qt.rect(0, 0, 0, 0)

    implicitWidth: size
    implicitHeight: size

    Text {
        id: shape

        readonly property bool fitted: root.fill && root.ink.width > 0 && root.ink.height > 0
        readonly property real scaled: fitted ? Math.min(root.width / root.ink.width, root.height / root.ink.height)
                                              : root.size

        visible: root.glyph !== ""
        text: root.glyph
        color: root.color
        textFormat: Text.PlainText
        font.family: SymbolTable.fontFamily
        font.pixelSize: Math.max(1, scaled)
        x: fitted ? root.width / 2 - (root.ink.x + root.ink.width / 2) * scaled : (root.width - implicitWidth) / 2
        y: fitted ? root.height / 2 - (root.ink.y + root.ink.height / 2) * scaled : (root.height - implicitHeight) / 2
    }
}
