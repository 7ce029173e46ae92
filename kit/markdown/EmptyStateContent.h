#pragma once

#include <QString>
#include <QStringList>

namespace orvanta {

// The welcome card's texts in the interface language: Spanish when the language code begins
// with "es", English otherwise. Pressing a chip sends exactly its prompt.
class EmptyStateContent
{
public:
    EmptyStateContent() = delete;

    static QString title(const QString &languageCode);
    static QString note(const QString &languageCode);
    // The three suggestion chips, in order.
    static QStringList prompts(const QString &languageCode);
};

} // namespace orvanta
