import QtQuick
import Orvanta

// A horizontal hairline in the stroke colour; its width is the user's.
Rectangle {
    implicitHeight: 1
    color: Theme.stroke
}
