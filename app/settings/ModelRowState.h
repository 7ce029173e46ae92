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
// | a download running                | its file is the model's file   | progressColumn |
// |                                   | or hub file (absent counts "") |                |
// | file on disk                      | "embedding" or "vision" role,  | readyPill      |
// |                                   | the model the app uses for it  |                |
// |                                   | any other of those roles       | onDiskPill     |
// |                                   | the selected model             | inUsePill      |
// |                                   | any other                      | useButton      |
// | otherwise                         |                                | downloadButton |
//
// Only one model of a kind is "Active": the memory and vision models the app uses are the first
// the catalog recommends for their role (the one it downloads), and another of that role on
// disk is only that. A model on disk keeps its state while another downloads. The Download
// button is disabled while any download runs. Texts compare exactly.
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
        onDiskPill,       // "On disk": a memory or vision model that is there but not used
        ReadyPill = readyPill,
        InUsePill = inUsePill,
        UseButton = useButton,
        ProgressColumn = progressColumn,
        DownloadButton = downloadButton,
        OnDiskPill = onDiskPill,
    };
    Q_ENUM(Element)

    // `activeFile` is the file in transfer while `downloading` holds; `usedForRole` says the
    // model is the one the app uses for its (memory or vision) role.
    static Element element(const ModelCatalog::CatalogModel &model, bool onDisk, bool downloading,
                           const QString &activeFile, const QString &selectedModelId, bool usedForRole);

    // For the views, which pass every observed value they decide on so that their binding
    // follows each of them; `onDisk` is the file check made at that moment.
    Q_INVOKABLE orvanta::ModelRowState::Element elementOf(const orvanta::CatalogModelValue &model, bool onDisk,
                                                          bool downloading, const QString &activeFile,
                                                          const QString &selectedModelId, bool usedForRole) const;
};

} // namespace orvanta
