#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <span>

namespace orvanta {

// A screen's row of tabs, in order, each with its raw value, its title in either language and
// its symbol. A screen's QML singleton derives from it and adds its own enum of tabs (`NavTab`,
// `SettingsTabs`); QML reads `allCases` and calls `rawValue(tab)` and `symbol(tab)` on it.
class TabTable : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QVariantList allCases READ allCasesForQml CONSTANT)

public:
    struct Row
    {
        int tab;
        const char *raw;
        const char *spanish;
        const char *english;
        const char *symbol;
    };

    // The tab's raw value ("chat", "general", …).
    Q_INVOKABLE QString rawValue(int tab) const;
    // The symbol its button shows.
    Q_INVOKABLE QString symbol(int tab) const;

protected:
    // `rows` lists every tab once, in order, and outlives the table.
    TabTable(std::span<const Row> rows, QObject *parent);

    // The tabs in order, as the derived table's own enum.
    template<typename Tab>
    QList<Tab> casesAs() const
    {
        QList<Tab> all;
        for (const Row &row : m_rows)
            all.append(Tab(row.tab));
        return all;
    }
    QString titleIn(int tab, bool spanish) const;

private:
    // A value that names no tab reads as the first.
    const Row &row(int tab) const;
    QVariantList allCasesForQml() const;

    std::span<const Row> m_rows;
};

} // namespace orvanta
