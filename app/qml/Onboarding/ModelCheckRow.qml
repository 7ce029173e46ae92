import QtQuick
import QtQuick.Layouts
import Orvanta

// One component of the local engine in the downloads stage (and the engine itself in the
// hardware check): a check mark once it is in place, a small spinner while it is on its way, a
// dim mark while nothing fetches it (`restSymbol`: by default the download mark), a failed mark
// when it cannot be had, its title and a detail line, across the whole width.
Rectangle {
    id: row

    property string title
    property string detail
    property bool done: false
    // Something is at work on it (only read while it is not done).
    property bool busy: true
    // It is not there and nothing here can fetch it (only read while it is not done).
    property bool failed: false
    property string restSymbol: "arrow.down.circle.fill"

    implicitHeight: content.implicitHeight + 16
    radius: 8
    color: Qt.alpha(Theme.surface2, 0.6)

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 8
        spacing: 10

        Item {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            Layout.alignment: Qt.AlignVCenter

            SymbolIcon {
                objectName: row.objectName + "Check"
                anchors.centerIn: parent
                visible: row.done
                symbol: "checkmark.circle.fill"
                size: 16
                color: Theme.ok
            }

            SymbolIcon {
                objectName: row.objectName + "Failed"
                anchors.centerIn: parent
                visible: !row.done && row.failed
                symbol: "xmark.circle.fill"
                size: 16
                color: Theme.ember
            }

            ActivitySpinner {
                objectName: row.objectName + "Spinner"
                anchors.centerIn: parent
                visible: !row.done && !row.failed && row.busy
                running: visible
                size: 16
            }

            SymbolIcon {
                objectName: row.objectName + "Idle"
                anchors.centerIn: parent
                visible: !row.done && !row.failed && !row.busy
                symbol: row.restSymbol
                size: 16
                color: Theme.textDim
            }
        }

        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 1

            Text {
                objectName: row.objectName + "Title"
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: 13
                font.weight: Font.Medium
            }

            Text {
                objectName: row.objectName + "Detail"
                width: parent.width
                text: row.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textDim
                font.pixelSize: 10
            }
        }
    }
}
