import QtQuick
import QtQuick.Layouts
import Orvanta

// The models of one role in the settings' catalog, left out entirely when the catalog recommends
// none.
ColumnLayout {
    id: group

    required property AppModel appModel
    required property string title
    required property string role
    // Asked again when the language changes, which reorders the recommendations.
    readonly property var models: L10n.code !== "" ? appModel.catalogModels(role) : []

    objectName: "modelGroup"
    visible: models.length > 0
    spacing: 8

    Text {
        objectName: "modelGroupTitle"
        text: group.title
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Theme.ice
        textFormat: Text.PlainText
    }
    Repeater {
        model: group.models
        delegate: ModelRow {
            required property var modelData
            appModel: group.appModel
            entry: modelData
            Layout.fillWidth: true
        }
    }
}
