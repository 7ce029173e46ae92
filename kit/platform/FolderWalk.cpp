#include "platform/FolderWalk.h"

#include <QDir>

#include <algorithm>

namespace orvanta {

namespace {

void walkFolder(const QString &folder, const std::function<void(const QFileInfo &)> &visit,
                const std::function<bool(const QFileInfo &)> &enter)
{
    // System: fifos, sockets and dangling links are listed too, so the visitor sees every entry.
    QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
    for (const QFileInfo &entry : std::as_const(entries)) {
        if (entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        visit(entry);
        // The link test comes first: isDir() would answer for the link's target.
        if (!entry.isSymLink() && entry.isDir() && (!enter || enter(entry)))
            walkFolder(entry.filePath(), visit, enter);
    }
}

} // namespace

bool FolderWalk::walk(const QString &root, const std::function<void(const QFileInfo &)> &visit,
                      const std::function<bool(const QFileInfo &)> &enter)
{
    const QFileInfo info(root);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        return false;
    walkFolder(QDir::cleanPath(info.absoluteFilePath()), visit, enter);
    return true;
}

} // namespace orvanta
