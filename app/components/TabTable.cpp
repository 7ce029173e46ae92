/*
 * Looks up a screen's tabs in a borrowed array of rows and turns their Latin-1 and UTF-8 strings
 * into QStrings for QML.
 */
#include "TabTable.h"

namespace orvanta {

TabTable::TabTable(std::span<const Row> rows, QObject *parent)
    : QObject(parent)
    , m_rows(rows)
{
}

QString TabTable::rawValue(int tab) const
{
    return QString::fromLatin1(row(tab).raw);
}

QString TabTable::symbol(int tab) const
{
    return QString::fromLatin1(row(tab).symbol);
}

QString TabTable::titleIn(int tab, bool spanish) const
{
    return QString::fromUtf8(spanish ? row(tab).spanish : row(tab).english);
}

const TabTable::Row &TabTable::row(int tab) const
{
    // A linear scan, so when two rows share a tab value the first one wins.
    for (const Row &entry : m_rows) {
        if (entry.tab == tab)
            return entry;
    }
    // This needs at least one row; an empty span has no front.
    return m_rows.front();
}

QVariantList TabTable::allCasesForQml() const
{
    QVariantList all;
    for (const Row &entry : m_rows)
        all.append(QVariant::fromValue(entry.tab));
    return all;
}

} // namespace orvanta
