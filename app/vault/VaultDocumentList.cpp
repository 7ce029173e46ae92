/*
 * Serves the vault browser's rows to the views: the documents are swapped in as a whole list, and
 * each role's text, symbol or colour is worked out from the stored item when asked, with the
 * list's own locale and time zone.
 */
#include "VaultDocumentList.h"

#include "vault/VaultScanner.h"

namespace orvanta {

VaultDocumentList::VaultDocumentList(QLocale locale, QTimeZone timeZone, QObject *parent)
    : ReplacingListModel(parent)
    , m_locale(std::move(locale))
    , m_timeZone(std::move(timeZone))
{
}

void VaultDocumentList::setDocuments(QList<VaultDocumentItem> documents)
{
    // The count is taken before the swap so countChanged fires only when the number of rows
    // differs, not when rows only changed in place.
    const int before = count();
    replaceRows(m_documents, std::move(documents), std::equal_to<VaultDocumentItem>());
    if (count() != before)
        Q_EMIT countChanged();
}

int VaultDocumentList::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invisible root has rows, so any valid parent gets zero.
    return parent.isValid() ? 0 : count();
}

QVariant VaultDocumentList::data(const QModelIndex &index, int role) const
{
    // Turns away indexes of other models, rows out of range and indexes with a parent, so the at()
    // below stays inside the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const VaultDocumentItem &document = m_documents.at(index.row());
    switch (role) {
    case DocumentIdRole:
        return document.id;
    case NameRole:
        return document.name;
    case SizeTextRole:
        return VaultScanner::byteText(document.size, m_locale);
    case DateTextRole:
        return VaultScanner::dateText(document.modDate, m_locale, m_timeZone);
    case SymbolRole:
        return VaultScanner::fileIcon(document.ext).symbol;
    case IconColourRole:
        return VaultScanner::fileIcon(document.ext).colour;
    case IsIndexedRole:
        return document.isIndexed;
    default:
        return {};
    }
}

QHash<int, QByteArray> VaultDocumentList::roleNames() const
{
    return {
        {DocumentIdRole, "documentId"}, {NameRole, "name"},     {SizeTextRole, "sizeText"},      {DateTextRole, "dateText"},
        {SymbolRole, "symbol"},         {IconColourRole, "iconColour"}, {IsIndexedRole, "isIndexed"},
    };
}

} // namespace orvanta
