#include "platform/FolderWalk.h"

#include <QDir>

#include <algorithm>
#include <vector>

namespace orvanta {

namespace {

void walkFolder(const QString &folder, const std::function<void(const QFileInfo &)> &visit,
                const std::function<bool(const QFileInfo &)> &enter)
{
    // System: fifos, sockets and dangling links are listed too, so the visitor sees every entry.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Each name is made once: a comparison that made both names anew would make a large folder
    // cost far more than its size.
    struct Named
    {
        QString name;
        qsizetype index;
    };
    std::vector<Named> order;
    order.reserve(std::size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QString name = entries.at(i).fileName();
        if (!name.startsWith(QLatin1Char('.')))
            order.push_back({std::move(name), i});
    }
    std::sort(order.begin(), order.end(), [](const Named &a, const Named &b) { return a.name < b.name; });
    for (const Named &named : order) {
        const QFileInfo &entry = entries.at(named.index);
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
