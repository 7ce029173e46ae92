#include "ModelRowState.h"

namespace orvanta {

ModelRowState::Element ModelRowState::element(const ModelCatalog::CatalogModel &model, bool onDisk, bool downloading,
                                              const QString &activeFile, const QString &selectedModelId, bool usedForRole)
{
    // The file being written is on disk only in part.
    if (downloading && (activeFile == model.file || activeFile == model.hfFile.value_or(QString())))
        return Element::progressColumn;
    if (onDisk) {
        if (model.role == QLatin1String("embedding") || model.role == QLatin1String("vision"))
            return usedForRole ? Element::readyPill : Element::onDiskPill;
        return model.id == selectedModelId ? Element::inUsePill : Element::useButton;
    }
    return Element::downloadButton;
}

ModelRowState::Element ModelRowState::elementOf(const CatalogModelValue &model, bool onDisk, bool downloading,
                                                const QString &activeFile, const QString &selectedModelId,
                                                bool usedForRole) const
{
    return element(model, onDisk, downloading, activeFile, selectedModelId, usedForRole);
}

} // namespace orvanta
