import QtQuick
import QtQuick.Layouts
import Orvanta

// One of the vault tab's three metric cards: a tinted symbol, a title and a value, both shown
// as given.
Rectangle {
    id: card

    property string symbol
    property color tint
    property string title
    property string value

    implicitHeight: content.implicitHeight + 28
    radius: 12
    color: Qt.alpha(Theme.surface, 0.65)
    border.width: 1
    border.color: Theme.stroke

    RowLayout {
        id: content
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 12

        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 10
            color: Qt.alpha(card.tint, 0.12)

            SymbolIcon {
                objectName: "metricSymbol"
                anchors.centerIn: parent
                symbol: card.symbol
                size: 20
                color: card.tint
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "metricTitle"
                Layout.fillWidth: true
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Theme.textDim
            }

            Text {
                objectName: "metricValue"
                Layout.fillWidth: true
                text: card.value
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: Theme.text
            }
        }
    }
}
