#pragma once

#include "QmlValues.h"

#include "runtime/ModelCatalog.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// A catalog model as the settings, the onboarding and the boot screen read it, and hand back
// to selectModel(), downloadModel(), downloadAndLoad() and ModelRuntime's isOnDisk() and
// download(). Fields as the catalog's, camel case; optional ones undefined when absent;
// `displayName(spanish)` as the record's. C++ passes a plain CatalogModel wherever one is
// expected: it converts.
struct CatalogModelValue : ModelCatalog::CatalogModel
{
    Q_GADGET
    QML_VALUE_TYPE(catalogModel)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString role MEMBER role)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString file MEMBER file)
    Q_PROPERTY(double approxRamGb MEMBER approxRamGb)
    Q_PROPERTY(double minRamGb MEMBER minRamGb)
    Q_PROPERTY(QStringList tiers MEMBER tiers)
    Q_PROPERTY(qint64 quality MEMBER quality)
    Q_PROPERTY(qint64 speed MEMBER speed)
    Q_PROPERTY(QVariant notes READ notesValue)
    Q_PROPERTY(QVariant notesEs READ notesEsValue)
    Q_PROPERTY(QVariant nameEs READ nameEsValue)
    Q_PROPERTY(QVariant languages READ languagesValue)
    Q_PROPERTY(QVariant recommendedDefault READ recommendedDefaultValue)
    Q_PROPERTY(QVariant recommendedTier READ recommendedTierValue)
    Q_PROPERTY(QVariant hfRepo READ hfRepoValue)
    Q_PROPERTY(QVariant hfFile READ hfFileValue)
    Q_PROPERTY(QVariant alias READ aliasValue)
    Q_PROPERTY(QVariant sizeBytes READ sizeBytesValue)

public:
    CatalogModelValue() = default;
    CatalogModelValue(const ModelCatalog::CatalogModel &model)
        : ModelCatalog::CatalogModel(model)
    {
    }

    Q_INVOKABLE QString displayName(bool spanish) const { return ModelCatalog::CatalogModel::displayName(spanish); }

    QVariant notesValue() const { return qmlvalues::optional(notes); }
    QVariant notesEsValue() const { return qmlvalues::optional(notesEs); }
    QVariant nameEsValue() const { return qmlvalues::optional(nameEs); }
    QVariant languagesValue() const { return qmlvalues::optional(languages); }
    QVariant recommendedDefaultValue() const { return qmlvalues::optional(recommendedDefault); }
    QVariant recommendedTierValue() const { return qmlvalues::optional(recommendedTier); }
    QVariant hfRepoValue() const { return qmlvalues::optional(hfRepo); }
    QVariant hfFileValue() const { return qmlvalues::optional(hfFile); }
    QVariant aliasValue() const { return qmlvalues::optional(alias); }
    QVariant sizeBytesValue() const { return qmlvalues::optional(sizeBytes); }
};

} // namespace orvanta
