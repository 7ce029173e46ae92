#pragma once

#include "QmlValues.h"

#include "update/AppUpdateInfo.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The update on offer as the update pill and the settings read it: `version`, `downloadUrl`,
// and `build`, `releaseDate`, `sha256`, `notes` (an object of texts by key) undefined when
// the manifest left them out.
struct AppUpdateInfoValue : AppUpdateInfo
{
    Q_GADGET
    QML_VALUE_TYPE(appUpdateInfo)
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(QVariant build READ buildValue)
    Q_PROPERTY(QVariant releaseDate READ releaseDateValue)
    Q_PROPERTY(QString downloadUrl MEMBER downloadUrl)
    Q_PROPERTY(QVariant sha256 READ sha256Value)
    Q_PROPERTY(QVariant notes READ notesValue)

public:
    AppUpdateInfoValue() = default;
    AppUpdateInfoValue(const AppUpdateInfo &record)
        : AppUpdateInfo(record)
    {
    }

    QVariant buildValue() const { return qmlvalues::optional(build); }
    QVariant releaseDateValue() const { return qmlvalues::optional(releaseDate); }
    QVariant sha256Value() const { return qmlvalues::optional(sha256); }
    QVariant notesValue() const
    {
        if (!notes)
            return {};
        QVariantMap map;
        for (auto it = notes->cbegin(); it != notes->cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
};

} // namespace orvanta
