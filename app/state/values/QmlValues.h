#pragma once

#include <QList>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace orvanta::qmlvalues {

// What the views read for a kit record's optional field: the value, or undefined when absent.
template<typename T>
QVariant optional(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// A list of kit records as a JavaScript array of their value types.
template<typename Value, typename Record>
QVariantList list(const QList<Record> &records)
{
    QVariantList values;
    values.reserve(records.size());
    for (const Record &record : records)
        values.append(QVariant::fromValue(Value(record)));
    return values;
}

} // namespace orvanta::qmlvalues
