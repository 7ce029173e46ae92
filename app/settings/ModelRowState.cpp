/*
 * Decides a settings catalog row's trailing element from its model and the download state.
 * element() holds the rules, and elementOf() lets the views run them with a catalog value.
 */
#include "ModelRowState.h"

namespace orvanta {

ModelRowState::Element ModelRowState::element(const ModelCatalog::CatalogModel &model, bool onDisk, bool downloading,
                                              const QString &activeFile, const QString &selectedModelId)
{
    // A file that is on disk while any download runs falls through, so it can only become a
    // progress column or a Download button.
    if (onDisk && !downloading) {
        if (model.role == QLatin1String("embedding") || model.role == QLatin1String("vision"))
            return Element::readyPill;
        return model.id == selectedModelId ? Element::inUsePill : Element::useButton;
    }
    // A row shows progress if the transfer's file matches either the model's file or its hub file.
    if (downloading && (activeFile == model.file || activeFile == model.hfFile.value_or(QString())))
        return Element::progressColumn;
    return Element::downloadButton;
}

ModelRowState::Element ModelRowState::elementOf(const CatalogModelValue &model, bool onDisk, bool downloading,
                                                const QString &activeFile, const QString &selectedModelId) const
{
    return element(model, onDisk, downloading, activeFile, selectedModelId);
}

} // namespace orvanta
