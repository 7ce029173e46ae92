import QtQuick

// Compiles `files` in the background once its window's next frame is out, so that a view made
// from one of them later is quick to show and the frame never waits for them. The components
// are kept so that the engine keeps them.
Item {
    id: root

    // Read when the frame is out.
    property var files: []
    property var components: []

    Connections {
        id: nextFrame
        target: root.Window.window
        function onFrameSwapped() {
            nextFrame.enabled = false
            Qt.callLater(root.compile)
        }
    }

    function compile() {
        components = files.map(file => Qt.createComponent(file, Component.Asynchronous))
    }
}
