#pragma once

#include <QFileInfo>
#include <QString>

#include <functional>

namespace orvanta {

// Walks a folder tree the way the vault and memory browsers read it: depth first, the entries of
// each folder in the order of their names, so that equal sort keys later keep a stable order.
// Hidden entries (a name beginning with a dot) are passed over with everything inside them, and
// a symbolic link is never entered: a link inside the vault can point anywhere. Links are still
// handed to `visit`, which must check `isSymLink()` before asking whether an entry is a file,
// because QFileInfo's file and folder checks follow links.
//
// Keeps no state and may run on any thread.
class FolderWalk
{
public:
    FolderWalk() = delete;

    // Hands every entry that is not hidden to `visit`, in walk order, and enters each folder that
    // is not a link and that `enter` (when given) accepts. A folder below the root that cannot be
    // listed is passed over. False, with nothing visited, when `root` is not a folder that can be
    // listed; a link given as the root itself is followed, since the caller chose it.
    static bool walk(const QString &root, const std::function<void(const QFileInfo &)> &visit,
                     const std::function<bool(const QFileInfo &)> &enter = {});
};

} // namespace orvanta
