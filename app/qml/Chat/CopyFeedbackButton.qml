import QtQuick
import Orvanta

// A small plain button of a symbol and a word that shows a second symbol and word while
// `copied` holds: the copy buttons of the message footer and of code blocks.
PlainButton {
    id: root

    property string symbol: "doc.on.doc"
    property string copiedSymbol: "checkmark"
    property string word: "Copiar"
    property string copiedWord: "Copiado"
    property bool copied: false
    property color foreground: Theme.textDim
    property int symbolSize: 10
    property int fontSize: 10
    property int fontWeight: Font.Normal
    property real horizontalInset: 0
    property real verticalInset: 0
    property string tip

    readonly property string shownSymbol: copied ? copiedSymbol : symbol
    readonly property string shownWord: copied ? copiedWord : word

    leftPadding: horizontalInset
    rightPadding: horizontalInset
    topPadding: verticalInset
    bottomPadding: verticalInset
    implicitWidth: leftPadding + label.implicitWidth + rightPadding
    implicitHeight: topPadding + label.implicitHeight + bottomPadding
    Accessible.name: shownWord

    HoverTip {
        text: root.tip
        shown: root.hovered
    }

    contentItem: Row {
        id: label
        spacing: 4
        SymbolIcon {
            objectName: root.objectName + "Symbol"
            anchors.verticalCenter: parent.verticalCenter
            symbol: root.shownSymbol
            size: root.symbolSize
            color: root.foreground
        }
        Text {
            objectName: root.objectName + "Label"
            anchors.verticalCenter: parent.verticalCenter
            text: root.shownWord
            textFormat: Text.PlainText
            color: root.foreground
            font.pixelSize: root.fontSize
            font.weight: root.fontWeight
        }
    }
}
