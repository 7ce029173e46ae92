import QtQuick
import Orvanta

// The brand logo in a size × size square: the application's image when it has one, otherwise
// a hexagon symbol filling the square.
Item {
    id: root

    property real size: 24
    property color fallbackColor: "white"

    // Looked up each time a mark is built: an image installed later shows in the next mark.
    readonly property url imageSource: AppImages.brandMark()
    readonly property bool showsImage: imageSource.toString() !== ""

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Image {
        objectName: "brandMarkImage"
        anchors.fill: parent
        visible: root.showsImage
        source: root.imageSource
        sourceSize: Qt.size(root.width, root.height)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        cache: false
    }

    SymbolIcon {
        objectName: "brandMarkSymbol"
        anchors.fill: parent
        visible: !root.showsImage
        symbol: "hexagon"
        size: root.size
        color: root.fallbackColor
        fill: true
    }
}
