#pragma once

#include <QDateTime>
#include <QString>

namespace orvanta {

// One file of the vault as the vault browser lists it. Its identity is `id`.
struct VaultDocumentItem
{
    QString id;          // the file's full path, links resolved: the catalog's key
    QString url;         // the same path: what retry and delete are handed
    QString name;        // last path component
    QString ext;         // extension as written, without the dot; empty when there is none
    qint64 size = 0;     // bytes; 0 when it cannot be read
    QDateTime modDate;   // content modification time (UTC); the scan's time when it cannot be read
    bool isIndexed = false;   // the catalog holds a record under `id` whose status is "indexed"

    friend bool operator==(const VaultDocumentItem &, const VaultDocumentItem &) = default;
};

} // namespace orvanta
