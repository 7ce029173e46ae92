#pragma once

#include <QByteArray>
#include <QString>

namespace orvanta {

// Files only their user may read (the personality and the user profile hold what the user
// told the assistant about themselves), replaced atomically so that a crash mid-write leaves
// the previous file whole.
class PrivateFile
{
public:
    PrivateFile() = delete;

    // Creates `folder` and its missing parents with mode 0700; existing folders keep theirs.
    static bool makeFolder(const QString &folder);

    // Writes `bytes` to a temporary file beside `path` and renames it over `path`. A new file
    // gets mode 0600, a replaced one keeps its mode; a missing folder is made as above. On any
    // failure the file on disk is untouched and false comes back.
    static bool write(const QString &path, const QByteArray &bytes);
};

} // namespace orvanta
