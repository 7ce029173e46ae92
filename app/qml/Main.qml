import QtQuick
import QtQuick.Controls
import Orvanta

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 960
    height: 680
    minimumWidth: 560
    minimumHeight: 420
    visible: true
    title: AppInfo.name
}
