#pragma once

#include <QString>

namespace orvanta {

// A document copied into the vault folder as the file manager would copy it, without ever
// leaving a half-written document where the vault's watcher would see it.
class VaultFileCopy
{
public:
    struct Outcome
    {
        bool copied = false;
        QString error;   // names no file
    };

    // Blocking: runs on a worker, so large documents copy without holding up the window. The
    // copy is written to a hidden file beside `destination` (".orvanta-copy-<token>.part") and
    // renamed over it only once complete, so a failed copy leaves the file of that name as it
    // was, and the watcher, which passes hidden files over, never offers a half-written
    // document. `source` is a path with every link resolved: it is opened without following a
    // link put in its place since, and anything but a regular file is refused. The copy gets
    // the source's permissions once it is in place. Partial copies that a killed copy left in
    // the destination's folder are removed first.
    static Outcome copyIntoVault(QString source, QString destination);
};

} // namespace orvanta
