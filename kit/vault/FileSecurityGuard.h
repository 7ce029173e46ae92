#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orvanta {

// Decides whether a file may be read for indexing at all: a document, image or audio file, not
// in a credential store or a system folder, inside one of the user's own folders. Keeps no
// state, logs nothing and may run on any thread.
class FileSecurityGuard
{
public:
    FileSecurityGuard() = delete;

    // The folders the decision rests on, every one with its symbolic links resolved, so that a
    // file reached through a link is judged where it really is.
    struct Rules
    {
        QString home;                   // the home folder, resolved
        QStringList deniedPrefixes;     // credential stores and shell files in the home folder, system folders
        QStringList allowedPrefixes;    // user folders, each ending in "/"
    };

    // Rules for `home`: the user folders, the vault folder and the maker's per-user folder are
    // allowed; a folder that is the home folder itself, or holds it, allows nothing.
    static Rules rulesFor(const QString &home, const QStringList &allowedFolders, const QString &configHome,
                          const QString &dataHome);
    // The rules of the user running the app (resolved once per process).
    static const Rules &currentRules();

    // The file's location with "." and ".." removed and every symbolic link resolved, when it
    // passes every test; nothing otherwise. Callers key what they record by the returned path.
    static std::optional<QString> validate(const QString &url);
    static std::optional<QString> validate(const QString &url, const Rules &rules);
    // The same tests for a path already standardised with its links resolved: a walk that
    // resolved its folder once and enters no link knows every path below it this way.
    static std::optional<QString> validateResolved(const QString &resolvedPath, const Rules &rules);

    // Every symbolic link in an absolute path resolved; a part that does not exist yet is kept
    // as written. Empty for a dangling link, whose target cannot be judged.
    static QString resolveLinks(const QString &cleanAbsolutePath);
};

} // namespace orvanta
