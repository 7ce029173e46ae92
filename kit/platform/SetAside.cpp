#include "platform/SetAside.h"
#include "platform/StoreGate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace orvanta {

namespace {

// "<path>.<kind>-<UTC time>", with "-2", "-3", … when that name is taken.
QString freeName(const QString &path, const QString &kind, const QDateTime &now)
{
    const QString base = path + QLatin1Char('.') + kind + QLatin1Char('-')
        + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

} // namespace

QString SetAside::moveAside(const QString &path, const QDateTime &now)
{
    if (!QFileInfo::exists(path) || !StoreGate::allows(path))
        return {};
    const QString target = freeName(path, QStringLiteral("corrupt"), now);
    return QFile::rename(path, target) ? target : QString();
}

QString SetAside::keep(const QString &path, const QString &kind, const QDateTime &now)
{
    struct stat file{};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0 || !S_ISREG(file.st_mode) || !StoreGate::allows(path))
        return {};
    const QFileInfo info(path);
    const QStringList earlier = info.dir().entryList({info.fileName() + QLatin1Char('.') + kind + QStringLiteral("-*")},
                                                     QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : earlier) {
        const QString candidate = info.dir().filePath(name);
        struct stat kept{};
        if (::lstat(QFile::encodeName(candidate).constData(), &kept) == 0 && S_ISREG(kept.st_mode)
            && kept.st_dev == file.st_dev && kept.st_ino == file.st_ino)
            return candidate;
    }
    const QString target = freeName(path, kind, now);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0)
        return target;
    return QFile::copy(path, target) ? target : QString();
}

} // namespace orvanta
