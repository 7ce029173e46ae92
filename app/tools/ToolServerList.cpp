/*
 * Filters the built-in tool servers out of the engine's list, for C++ lists and the views'
 * QVariant lists alike, by the same exact-name check, and turns snake_case server names into
 * title-cased words.
 */
#include "ToolServerList.h"

#include "MCPPluginValue.h"

namespace orvanta {

bool ToolServerList::isBuiltIn(const QString &name)
{
    return name == QLatin1String("web_search") || name == QLatin1String("system_auditor");
}

QList<MCPPluginDTO> ToolServerList::visible(const QList<MCPPluginDTO> &servers)
{
    QList<MCPPluginDTO> shown;
    for (const MCPPluginDTO &server : servers) {
        if (!isBuiltIn(server.name))
            shown.append(server);
    }
    return shown;
}

QString ToolServerList::displayName(const QString &name)
{
    QString words = name;
    words.replace(QLatin1Char('_'), QLatin1Char(' '));
    QString out;
    out.reserve(words.size());
    bool wordStart = true;
    // Walks one code point at a time; a single-unit blank sets wordStart so the next character is
    // capitalised, e.g. "web__search" keeps both blanks and gives "Web  Search"; a lone high
    // surrogate at the end is taken by itself.
    for (qsizetype i = 0; i < words.size();) {
        // One character, a surrogate pair included; upper-casing may lengthen it ("ß" → "SS").
        const qsizetype length = words.at(i).isHighSurrogate() && i + 1 < words.size() ? 2 : 1;
        const QString character = words.mid(i, length);
        const bool blank = length == 1 && words.at(i).isSpace();
        out += blank ? character : wordStart ? character.toUpper() : character.toLower();
        wordStart = blank;
        i += length;
    }
    return out;
}

QVariantList ToolServerList::visibleServers(const QVariantList &servers) const
{
    QVariantList shown;
    for (const QVariant &server : servers) {
        if (!isBuiltIn(server.value<MCPPluginValue>().name))
            shown.append(server);
    }
    return shown;
}

} // namespace orvanta
