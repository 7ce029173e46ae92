#include "EngineProblem.h"

#include <QDir>

namespace orvanta {

namespace {

bool failed(const EngineProbe &probe, const QString &id)
{
    for (const EngineStep &step : probe.steps()) {
        if (step.id() == id)
            return !step.ok();
    }
    return false;
}

} // namespace

QString EngineProblem::shortFolder(const QString &folder, const QString &home)
{
    const QString clean = QDir::cleanPath(folder);
    const QString root = QDir::cleanPath(home);
    if (root.isEmpty() || root == QLatin1String("/"))
        return clean;
    if (clean == root)
        return QStringLiteral("~");
    if (clean.startsWith(root + QLatin1Char('/')))
        return QStringLiteral("~") + clean.mid(root.size());
    return clean;
}

QString EngineProblem::describe(const EngineProbe &probe, const Search &search, bool spanish)
{
    if (failed(probe, QStringLiteral("binary"))) {
        QStringList folders;
        for (const QString &folder : search.folders)
            folders.append(shortFolder(folder, search.home));
        const QString names = search.names.join(spanish ? QStringLiteral(" o ") : QStringLiteral(" or "));
        const QString where = folders.isEmpty() ? (spanish ? QStringLiteral("ninguna carpeta") : QStringLiteral("no folder"))
                                                : folders.join(QStringLiteral(", "));
        return spanish ? QStringLiteral("No se encontró el programa del motor de IA (%1) en %2.").arg(names, where)
                       : QStringLiteral("The AI engine program (%1) was not found in %2.").arg(names, where);
    }
    if (failed(probe, QStringLiteral("health"))) {
        return spanish ? QStringLiteral("El motor de IA no responde en %1.").arg(search.address)
                       : QStringLiteral("The AI engine does not answer on %1.").arg(search.address);
    }
    return {};
}

} // namespace orvanta
