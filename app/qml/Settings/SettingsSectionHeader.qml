import QtQuick
import QtQuick.Layouts
import Orvanta

// The header that opens every settings section: a title and, when there is one, a subtitle
// wrapping over as many lines as it needs. Both are shown as given, in the caller's language.
ColumnLayout {
    id: header

    property string title
    property string subtitle

    spacing: 4

    Text {
        objectName: header.objectName + "Title"
        text: header.title
        textFormat: Text.PlainText
        font: Theme.display(18, Font.DemiBold)
        color: Theme.text
    }

    Text {
        objectName: header.objectName + "Subtitle"
        visible: header.subtitle !== ""
        text: header.subtitle
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        // The caption text style.
        font.pixelSize: 10
        color: Theme.textDim
        Layout.fillWidth: true
    }
}
