#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The document vault's folder for the views (QML singleton `VaultFolder`).
class VaultFolder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit VaultFolder(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    // Shows the folder in the file manager, making it first when it is missing; whether the
    // desktop obliged is not reported.
    Q_INVOKABLE void open() const;
};

} // namespace orvanta
