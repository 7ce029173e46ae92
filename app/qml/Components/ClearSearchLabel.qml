import QtQuick
import Orvanta

// The label of a search field's clear button: a filled cross in a circle, sized like the text
// around it (`pointSize`).
SymbolIcon {
    property real pointSize: 13

    symbol: "xmark.circle.fill"
    color: Theme.textDim
    size: pointSize
}
