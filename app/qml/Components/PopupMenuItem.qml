import QtQuick
import QtQuick.Controls.Basic
import Orvanta

// An entry of a PopupMenu: its text, after a symbol when it has one, dimmed while disabled.
MenuItem {
    id: entry

    property string symbol

    background: Rectangle {
        radius: 4
        color: entry.highlighted && entry.enabled ? Theme.surface2 : "transparent"
    }

    contentItem: Row {
        spacing: 6
        opacity: entry.enabled ? 1 : 0.4

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.symbol !== ""
            symbol: entry.symbol
            size: 13
            color: Theme.text
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: 13
        }
    }
}
