#pragma once

#include "ReplacingListModel.h"

#include "vault/VaultDocumentItem.h"

#include <QList>
#include <QLocale>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The rows of the vault browser: the documents the search leaves, newest first, with what each
// row shows. A rescan that finds the same files changes nothing; one document indexed since
// changes that row only. GUI thread only.
class VaultDocumentList : public ReplacingListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The rows belong to a VaultBrowser.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles {
        DocumentIdRole = Qt::UserRole + 1,   // "documentId": the resolved path, the catalog's key
        NameRole,                            // "name": the file name, verbatim
        SizeTextRole,                        // "sizeText": "12 KB", in the regional format
        DateTextRole,                        // "dateText": medium date, short time, regional format
        SymbolRole,                          // "symbol": the file icon's symbol
        IconColourRole,                      // "iconColour": the name of its Theme colour
        IsIndexedRole,                       // "isIndexed": the catalog holds it as indexed
    };
    Q_ENUM(Roles)

    // `locale` and `timeZone` write sizes and dates; the defaults are the desktop's.
    explicit VaultDocumentList(QLocale locale = QLocale::system(), QTimeZone timeZone = QTimeZone::systemTimeZone(),
                               QObject *parent = nullptr);

    int count() const { return int(m_documents.size()); }
    const QList<VaultDocumentItem> &documents() const { return m_documents; }
    void setDocuments(QList<VaultDocumentItem> documents);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QLocale m_locale;
    QTimeZone m_timeZone;
    QList<VaultDocumentItem> m_documents;
};

} // namespace orvanta
