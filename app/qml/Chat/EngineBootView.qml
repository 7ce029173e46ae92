import QtQuick
import Orvanta

// The card the conversation shows while the assistant cannot chat yet: the engine is starting,
// missing, silent or answering what cannot be read, or the chat model's file is missing,
// downloading or loading into memory. Everything it shows comes from EngineBootContent's table
// over the boot flag, the engine's state and the model files; it draws no background of its
// own and changes state at once, without animation. It centres itself, at most 480 wide, in
// whatever room it is given.
Item {
    id: root

    required property AppModel model

    readonly property engineBootState boot: EngineBootContent.state(model.booting, model.models.downloading,
                                                                     model.models.downloadProgress,
                                                                     model.models.downloadLabel,
                                                                     model.models.modelOnDisk, model.models.modelInRAM,
                                                                     model.models.lastError, model.engineProblem,
                                                                     model.answersUnreadable, model.engineInstall,
                                                                     model.engineInstallHint,
                                                                     L10n.code)
    // The room inside the card's padding.
    readonly property real contentWidth: card.width - card.leftPadding - card.rightPadding

    implicitWidth: 480
    implicitHeight: card.implicitHeight

    Column {
        id: card
        objectName: "bootCard"
        anchors.centerIn: parent
        width: Math.min(480, root.width)
        padding: 28
        spacing: 16

        BrandMark {
            objectName: "bootMark"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 36
        }

        Text {
            objectName: "bootTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, root.contentWidth)
            text: root.boot.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.text
            font: Theme.display(20, Font.DemiBold)
        }

        Text {
            objectName: "bootCopy"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(420, root.contentWidth)
            text: root.boot.copy
            textFormat: Text.PlainText
            // Lines end between words, and inside a path only after a "/" (the texts mark
            // where): never inside a word.
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textDim
            font.pixelSize: 13
        }

        // The spinner, the progress and the loading group are made only while the state shows
        // them: a boot shows few of them at once, and the others would be built for nothing.
        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            active: root.boot.showsSpinner
            visible: active
            sourceComponent: Item {
                objectName: "bootSpinnerArea"
                width: spinner.width
                height: spinner.height + 2 * 12

                ActivitySpinner {
                    id: spinner
                    objectName: "bootSpinner"
                    anchors.centerIn: parent
                    size: 32
                }
            }
        }

        // While a download runs: its progress and label, leading-aligned.
        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            active: root.boot.showsProgress
            visible: active
            sourceComponent: Column {
                objectName: "downloadProgress"
                width: Math.min(360, root.contentWidth)
                spacing: 8

                DownloadProgressBar {
                    objectName: "downloadProgressBar"
                    width: parent.width
                    value: root.boot.progress
                    Accessible.name: root.boot.progressCaption
                }

                Text {
                    objectName: "downloadCaption"
                    width: parent.width
                    text: root.boot.progressCaption
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textDim
                    font.pixelSize: 10
                }
            }
        }

        PlainButton {
            id: downloadButton
            objectName: "downloadButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.boot.showsDownloadButton
            text: root.boot.downloadTitle
            leftPadding: 16
            rightPadding: 16
            topPadding: 8
            bottomPadding: 8
            activeFocusOnTab: true
            implicitWidth: leftPadding + downloadLabel.implicitWidth + rightPadding
            implicitHeight: topPadding + downloadLabel.implicitHeight + bottomPadding
            Accessible.name: text
            // Every press starts the suite once more; the button goes as soon as it downloads.
            onClicked: root.model.downloadEssentialModelsSuite()

            contentItem: Text {
                id: downloadLabel
                text: downloadButton.text
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }

            background: Rectangle {
                objectName: "downloadButtonFill"
                radius: 6
                color: downloadButton.pressed ? Qt.darker(Theme.ice, 1.2)
                                              : downloadButton.hovered ? Qt.lighter(Theme.ice, 1.08) : Theme.ice
            }
        }

        // The model is on disk but not in memory: say so once more beside a small spinner, and
        // offer to restart the engine. While the engine cannot be reached or read only the offer
        // stays.
        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            active: root.boot.showsRetry
            visible: active
            sourceComponent: Column {
                objectName: "loadingGroup"
                topPadding: 4
                spacing: 10

                Row {
                    objectName: "loadingRow"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.boot.showsLoadingRow
                    spacing: 8

                    ActivitySpinner {
                        objectName: "loadingSpinner"
                        anchors.verticalCenter: parent.verticalCenter
                        size: 16
                        running: root.boot.showsLoadingRow
                    }

                    Text {
                        objectName: "loadingText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.boot.loadingText
                        textFormat: Text.PlainText
                        color: Theme.textDim
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                }

                PlainButton {
                    id: retryButton
                    objectName: "retryButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.boot.retryTitle
                    implicitWidth: retryRow.implicitWidth
                    implicitHeight: retryRow.implicitHeight
                    opacity: pressed ? 0.6 : 1
                    Accessible.name: text
                    // Never disabled: the model ignores a press while a restart or a boot is under
                    // way. Without an engine program it looks for one again.
                    onClicked: {
                        if (root.boot.retryChecksEngine)
                            root.model.checkEngine()
                        else
                            root.model.retryEngineLoad()
                    }

                    contentItem: Row {
                        id: retryRow
                        spacing: 5

                        SymbolIcon {
                            objectName: "retrySymbol"
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "arrow.clockwise"
                            size: 12
                            color: Theme.textDim
                        }

                        Text {
                            objectName: "retryTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            text: retryButton.text
                            textFormat: Text.PlainText
                            color: Theme.textDim
                            font.pixelSize: 12
                            font.weight: Font.Medium
                        }
                    }

                    background: Item {}
                }
            }
        }

        Text {
            objectName: "bootError"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.boot.showsError
            width: Math.min(implicitWidth, root.contentWidth)
            text: root.boot.errorLine
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.ember
            font.pixelSize: 10
        }
    }
}
