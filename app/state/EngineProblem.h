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
    };

    // "" when the probe's "binary" and "health" steps passed (or are missing); otherwise, for
    // the first that failed:
    //   binary  "The AI engine program (kavrin-orvanta or kavrin) was not found in ~/.pelmora/bin, …"
    //   health  "The AI engine does not answer on 127.0.0.1:8787."
    // Spanish for `spanish`.
    static QString describe(const EngineProbe &probe, const Search &search, bool spanish);

    // The folder with the home folder written as "~".
    static QString shortFolder(const QString &folder, const QString &home);
};

} // namespace orvanta
