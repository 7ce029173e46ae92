#pragma once

#include "runtime/EngineProbe.h"

#include <QString>
#include <QStringList>

namespace orvanta {

// Why the engine cannot be reached, in words a user can act on: the first failing engine step
// of a probe, told in the interface language with the folders that were searched or the address
// that was asked. The boot screen shows it as its error line once a boot has ended with the
// engine offline (AppModel::engineProblem).
class EngineProblem
{
public:
    EngineProblem() = delete;

    // Where the engine was looked for and where it should answer.
    struct Search
    {
        QStringList folders;
        QStringList names;
        QString address;
        // Folders inside it are written with "~".
        QString home;
        // The user's engine folder (~/.pelmora/bin), named in the install hint unless the
        // folders were given (ORVANTA_ENGINE_DIRS), which are then the only ones searched.
        QString userFolder;
        bool foldersGiven = false;
    };

    // "" when the probe's "binary" and "health" steps passed (or are missing); otherwise, for
    // the first that failed:
    //   binary  "The AI engine program (kavrin-orvanta or kavrin) was not found in ~/.pelmora/bin, …"
    //   health  "The AI engine does not answer on 127.0.0.1:8787."
    // Spanish for `spanish`.
    static QString describe(const EngineProbe &probe, const Search &search, bool spanish);

    // Where to put the engine, for a user who has none:
    //   "Put the Kavrin engine program at ~/.pelmora/bin/kavrin, or in a folder listed in
    //    ORVANTA_ENGINE_DIRS. The README explains how."
    // or, while ORVANTA_ENGINE_DIRS is set, "… in one of the folders of ORVANTA_ENGINE_DIRS:
    // <folders>. …". Spanish for `spanish`; paths as breakablePath() writes them.
    static QString installHint(const Search &search, bool spanish);

    // The folder with the home folder written as "~".
    static QString shortFolder(const QString &folder, const QString &home);

    // `path` for a wrapped text line: a line may end after a "/" and nowhere else inside it (a
    // zero-width space after each "/", a word joiner where the text would otherwise allow a
    // break: after "-", around "."). The characters shown are those of `path`.
    static QString breakablePath(const QString &path);
    // The text without the marks breakablePath() adds.
    static QString withoutBreakMarks(QString text);
};

} // namespace orvanta
