#pragma once

#include "CatalogModelValue.h"

#include "runtime/ModelCatalog.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// What a model row of the settings' catalog shows at its trailing edge (QML singleton
// `ModelRowState`), from the row's model and the download state. The first rule that holds:
//
// | file on disk, no download running | "embedding" or "vision" role  | readyPill      |
// |                                   | the selected model            | inUsePill      |
// |                                   | any other                     | useButton      |
// | a download running                | its file is the model's file  | progressColumn |
// |                                   | or hub file (absent counts "")|                |
// | otherwise                         |                               | downloadButton |
//
// So while any download runs no row offers Use or shows a pill: choosing another chat model
// then would restart the engine under the download and move the progress to the wrong row.
// The Download button is disabled while any download runs. Texts compare exactly.
class ModelRowState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ModelRowState(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    // C++ uses the lower-case cases; QML reads the capitalised aliases
    // (`row.element === ModelRowState.InUsePill`).
    enum class Element {
        readyPill,        // "Active": a memory or vision model that is there
        inUsePill,        // "In use": the chat model in use
        useButton,        // "Use": a chat model that is there
        progressColumn,   // the running download's progress and label
        downloadButton,   // "Download"
        ReadyPill = readyPill,
        InUsePill = inUsePill,
        UseButton = useButton,
        ProgressColumn = progressColumn,
        DownloadButton = downloadButton,
    };
    Q_ENUM(Element)

    // `activeFile` is the file in transfer while `downloading` holds.
    static Element element(const ModelCatalog::CatalogModel &model, bool onDisk, bool downloading,
                           const QString &activeFile, const QString &selectedModelId);

    // For the views, which pass every observed value they decide on so that their binding
    // follows each of them; `onDisk` is the file check made at that moment.
    Q_INVOKABLE orvanta::ModelRowState::Element elementOf(const orvanta::CatalogModelValue &model, bool onDisk,
                                                          bool downloading, const QString &activeFile,
                                                          const QString &selectedModelId) const;
};

} // namespace orvanta
