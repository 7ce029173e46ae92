import QtQuick
import QtQuick.Layouts
import Orvanta

// A capsule saying whether the engine is running, followed by the model's name. Given less
// width than it asks for, the model name is cut to fit one line.
Item {
    id: root

    required property bool online
    required property string modelName

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 10

    Rectangle {
        objectName: "pillCapsule"
        anchors.fill: parent
        radius: height / 2
        color: Theme.surface2
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 5
        anchors.bottomMargin: 5
        spacing: 6

        Rectangle {
            objectName: "pillDot"
            Layout.preferredWidth: 7
            Layout.preferredHeight: 7
            radius: 3.5
            color: root.online ? Theme.moss : Theme.danger
        }

        Text {
            objectName: "pillStatus"
            text: root.online ? (L10n.isSpanish ? "Motor activo" : "Engine active")
                              : (L10n.isSpanish ? "Motor en reposo" : "Engine idle")
            color: Theme.text
            font.pixelSize: 10
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }

        Text {
            objectName: "pillSeparator"
            text: "·"
            color: Theme.text
            textFormat: Text.PlainText
        }

        Text {
            objectName: "pillModelName"
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            text: root.modelName
            color: Theme.text
            font.pixelSize: 10
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
