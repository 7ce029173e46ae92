import QtQuick
import Orvanta

// The model downloads: a row per system model with its state, the running download's progress,
// the ready line (which sets off the language test), and a retry when the chat model is
// missing with nothing on its way.
Column {
    id: root
    objectName: "downloadModelsView"
    spacing: 14

    required property OnboardingCoordinator coordinator
    required property AppModel model

    readonly property onboardingDownloads downloads: OnboardingContent.downloads(
        root.model, root.model.models.downloading, root.model.models.downloadProgress,
        root.model.models.downloadLabel, root.model.models.modelOnDisk, root.model.models.lastError,
        root.model.models.activeFile, root.coordinator.preparing, root.model.health, root.model.engineInstall,
        L10n.code)
    readonly property bool readyShown: downloads.showsReady

    // Each time the ready line comes into view, the language test is due a moment later.
    onReadyShownChanged: if (readyShown) root.coordinator.readyLineShown(root.model)
    Component.onCompleted: if (readyShown) root.coordinator.readyLineShown(root.model)

    Text {
        objectName: "downloadsTitle"
        width: parent.width
        text: root.downloads.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.text
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }

    Column {
        width: parent.width
        spacing: 8

        ModelCheckRow {
            objectName: "chatRow"
            width: parent.width
            title: root.downloads.chatTitle
            detail: root.downloads.chatDetail
            done: root.downloads.chatDone
            busy: root.downloads.chatBusy
        }

        ModelCheckRow {
            objectName: "memoryRow"
            width: parent.width
            title: root.downloads.memoryTitle
            detail: root.downloads.memoryDetail
            done: root.downloads.memoryDone
            busy: root.downloads.memoryBusy
        }

        ModelCheckRow {
            objectName: "mediaRow"
            width: parent.width
            title: root.downloads.mediaTitle
            detail: root.downloads.mediaDetail
            done: root.downloads.mediaDone
            // Nothing here fetches them: the engine brings its own.
            busy: false
            restSymbol: "minus.circle.fill"
        }
    }

    Column {
        objectName: "downloadProgress"
        width: parent.width
        visible: root.downloads.showsProgress
        spacing: 6

        DownloadProgressBar {
            objectName: "downloadProgressBar"
            width: parent.width
            value: root.downloads.progress
            Accessible.name: root.downloads.progressLabel
        }

        Text {
            objectName: "downloadLabel"
            width: parent.width
            text: root.downloads.progressLabel
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textDim
            font.pixelSize: 10
        }
    }

    Row {
        objectName: "readyLine"
        visible: root.downloads.showsReady
        spacing: 8

        SymbolIcon {
            objectName: "readySymbol"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "checkmark.circle.fill"
            size: 15
            color: Theme.ok
        }

        Text {
            objectName: "readyText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.width - 23)
            text: root.downloads.readyText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.text
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }

    // The chat model is still missing and nothing is on its way: say why, and offer to
    // try again rather than leave the user waiting behind the card.
    Column {
        objectName: "retryGroup"
        width: parent.width
        visible: root.downloads.showsRetry
        spacing: 10

        Text {
            objectName: "downloadError"
            width: parent.width
            visible: root.downloads.showsError
            text: root.downloads.errorLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.ember
            font.pixelSize: 10
        }

        OnboardingCapsuleButton {
            objectName: "retryButton"
            text: root.downloads.retryTitle
            symbol: "arrow.clockwise"
            onClicked: root.coordinator.prepareSystemModels(root.model)
        }
    }
}
