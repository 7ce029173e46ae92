import QtQuick
import QtQuick.Shapes
import Orvanta

// The chat screen's drop highlight while files are dragged over the window: the screen dimmed,
// a dashed frame and a word on what happens to the files. It takes no input, fades in when it
// is made and fades out when the drag leaves; the screen drops it once it has faded out.
Item {
    id: root
    objectName: "dropOverlay"

    // A drag hovers over the window.
    property bool targeted: false
    property bool spanish: false
    // Set once made, so that the first appearance fades in too.
    property bool entered: false

    enabled: false
    visible: opacity > 0
    opacity: targeted && entered ? 1 : 0
    Behavior on opacity {
        NumberAnimation { duration: Theme.snappy.duration; easing: Theme.smooth.easing }
    }
    Component.onCompleted: entered = true

    Rectangle {
        anchors.fill: parent
        color: Qt.alpha(Theme.bg, 0.88)
    }

    // A dashed rounded frame, 24 in from every edge: 8 on, 6 off, 2 wide.
    Shape {
        id: dropFrame
        objectName: "dropFrame"
        anchors.fill: parent
        anchors.margins: 24

        readonly property real r: 16

        ShapePath {
            strokeColor: Theme.ice
            strokeWidth: 2
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            dashPattern: [4, 3]
            startX: dropFrame.r
            startY: 0
            PathLine { x: dropFrame.width - dropFrame.r; y: 0 }
            PathArc { x: dropFrame.width; y: dropFrame.r; radiusX: dropFrame.r; radiusY: dropFrame.r }
            PathLine { x: dropFrame.width; y: dropFrame.height - dropFrame.r }
            PathArc { x: dropFrame.width - dropFrame.r; y: dropFrame.height; radiusX: dropFrame.r; radiusY: dropFrame.r }
            PathLine { x: dropFrame.r; y: dropFrame.height }
            PathArc { x: 0; y: dropFrame.height - dropFrame.r; radiusX: dropFrame.r; radiusY: dropFrame.r }
            PathLine { x: 0; y: dropFrame.r }
            PathArc { x: dropFrame.r; y: 0; radiusX: dropFrame.r; radiusY: dropFrame.r }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 12

        SymbolIcon {
            objectName: "dropSymbol"
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: "arrow.down.doc.fill"
            size: 42
            color: Theme.ice
        }
        Text {
            objectName: "dropTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.spanish ? "Suelta tus archivos aquí" : "Drop your files here"
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "dropNote"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.spanish ? "Indexación automática 100% privada en la memoria de tu equipo"
                               : "Automatic 100% private indexing in this computer's memory"
            textFormat: Text.PlainText
            color: Theme.textDim
            font.pixelSize: 10
        }
    }
}
