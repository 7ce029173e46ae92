/*
 * Turns a probe of the engine into user-facing text and prepares file paths so that wrapped text
 * breaks only after a slash. describe looks at the "binary" step first and the "health" step
 * second, and names either the folders that were searched or the address. installHint names either
 * the given folders or the user's folder with the program's name. Every folder passes through
 * shortFolder and then breakablePath, and withoutBreakMarks removes the marks again.
 */
#include "EngineProblem.h"

#include <QDir>
#include <QTextBoundaryFinder>

namespace orvanta {

namespace {

// A zero-width space gives the line breaker a place to break.
constexpr QChar zeroWidthSpace(0x200B);
// A word joiner forbids a break where the text's rules would allow one.
constexpr QChar wordJoiner(0x2060);

// Only the first step with the id counts, and a step that is missing counts as passed.
bool failed(const EngineProbe &probe, const QString &id)
{
    for (const EngineStep &step : probe.steps()) {
        if (step.id() == id)
            return !step.ok();
    }
    return false;
}

} // namespace

// For example, "/home/u/.pelmora/bin/" with home "/home/u" is cleaned to "/home/u/.pelmora/bin"
// and becomes "~/.pelmora/bin".
QString EngineProblem::shortFolder(const QString &folder, const QString &home)
{
    const QString clean = QDir::cleanPath(folder);
    const QString root = QDir::cleanPath(home);
    // An empty home, or a home of "/", would match every absolute path, so the path is returned
    // only cleaned.
    if (root.isEmpty() || root == QLatin1String("/"))
        return clean;
    if (clean == root)
        return QStringLiteral("~");
    // The appended "/" keeps "/home/ux" from being taken as inside "/home/u".
    if (clean.startsWith(root + QLatin1Char('/')))
        return QStringLiteral("~") + clean.mid(root.size());
    return clean;
}

QString EngineProblem::describe(const EngineProbe &probe, const Search &search, bool spanish)
{
    // A missing program is reported before a failed health check.
    if (failed(probe, QStringLiteral("binary"))) {
        QStringList folders;
        for (const QString &folder : search.folders)
            folders.append(shortFolder(folder, search.home));
        const QString names = search.names.join(spanish ? QStringLiteral(" o ") : QStringLiteral(" or "));
        for (QString &folder : folders)
            folder = breakablePath(folder);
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

QString EngineProblem::installHint(const Search &search, bool spanish)
{
    // Uses the last name searched, or "kavrin" when no names were given.
    const QString name = search.names.isEmpty() ? QStringLiteral("kavrin") : search.names.last();
    const QString variable = QStringLiteral("ORVANTA_ENGINE_DIRS");
    if (search.foldersGiven) {
        QStringList folders;
        for (const QString &folder : search.folders)
            folders.append(breakablePath(shortFolder(folder, search.home)));
        const QString where = folders.isEmpty() ? (spanish ? QStringLiteral("(ninguna)") : QStringLiteral("(none)"))
                                                : folders.join(QStringLiteral(", "));
        return spanish ? QStringLiteral("Pon el programa del motor Kavrin (%1) en una de las carpetas de %2: %3. "
                                        "El README explica cómo.")
                             .arg(name, variable, where)
                       : QStringLiteral("Put the Kavrin engine program (%1) in one of the folders of %2: %3. "
                                        "The README explains how.")
                             .arg(name, variable, where);
    }
    const QString place = breakablePath(shortFolder(search.userFolder, search.home) + QLatin1Char('/') + name);
    return spanish ? QStringLiteral("Pon el programa del motor Kavrin en %1, o en una carpeta de %2. "
                                    "El README explica cómo.")
                         .arg(place, variable)
                   : QStringLiteral("Put the Kavrin engine program at %1, or in a folder listed in %2. "
                                    "The README explains how.")
                         .arg(place, variable);
}

QString EngineProblem::breakablePath(const QString &path)
{
    // Where the text's own line breaking would allow a break inside the path.
    QList<qsizetype> opportunities;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, path);
    // Collects only interior boundaries; the start and the end of the path are never marked.
    for (qsizetype at = lines.toNextBoundary(); at > 0 && at < path.size(); at = lines.toNextBoundary())
        opportunities.append(at);
    QString marked;
    marked.reserve(path.size() * 2);
    for (qsizetype i = 0; i < path.size(); ++i) {
        // After a "/" the zero-width space already offers the break, so no joiner is added there.
        if (i > 0 && path.at(i - 1) != QLatin1Char('/') && opportunities.contains(i))
            marked.append(wordJoiner);
        marked.append(path.at(i));
        // A trailing "/" gets no zero-width space. For example, "~/bin" becomes "~/", a zero-width
        // space, then "bin".
        if (path.at(i) == QLatin1Char('/') && i + 1 < path.size())
            marked.append(zeroWidthSpace);
    }
    return marked;
}

// Removes every zero-width space and word joiner, including any the text held before breakablePath
// ran.
QString EngineProblem::withoutBreakMarks(QString text)
{
    text.remove(zeroWidthSpace);
    text.remove(wordJoiner);
    return text;
}

} // namespace orvanta
