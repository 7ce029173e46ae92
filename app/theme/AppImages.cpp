/*
 * Looks up the application's images by bare name in two folders: compiled-in resources and an
 * installed share folder. Each folder can be overridden through a file-scope setting that starts
 * empty, and empty means the default. A lookup tries PNG before SVG and accepts a file only when
 * QImageReader can read it. urlOf turns a found path into a URL the views can load, and appIcon
 * prefers the desktop icon theme over the compiled-in file.
 */
#include "AppImages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace orvanta {

namespace {

// An empty value means the default folder or file; these change only through the setters below.
QString namedFolderSetting;
QString bundleFolderSetting;
QString appIconFileSetting;

QString findImage(const QString &folder, const QString &name)
{
    // PNG is tried first, so when both "x.png" and "x.svg" exist the PNG wins.
    for (const char *extension : {"png", "svg"}) {
        const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + QLatin1String(extension);
        if (QFileInfo(path).isFile() && QImageReader(path).canRead())
            return path;
    }
    return {};
}

} // namespace

AppImages::AppImages(QObject *parent)
    : QObject(parent)
{
}

QUrl AppImages::brandMark() const
{
    QString path = named(QStringLiteral("pelmora-icon"));
    if (path.isEmpty())
        path = bundled(QStringLiteral("pelmora-icon"));
    if (path.isEmpty())
        path = bundled(QStringLiteral("pelmora-logo"));
    return urlOf(path);
}

QString AppImages::named(const QString &name)
{
    return findImage(namedFolder(), name);
}

QString AppImages::bundled(const QString &name)
{
    return findImage(bundleFolder(), name);
}

QUrl AppImages::urlOf(const QString &path)
{
    if (path.isEmpty())
        return {};
    // A resource path such as ":/images/x.png" becomes "qrc:/images/x.png"; any other path is
    // treated as a local file.
    if (path.startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}

QString AppImages::namedFolder()
{
    return namedFolderSetting.isEmpty() ? QStringLiteral(":/images") : namedFolderSetting;
}

QString AppImages::bundleFolder()
{
    if (!bundleFolderSetting.isEmpty())
        return bundleFolderSetting;
    // With the executable in "/usr/bin" this gives "/usr/share/orvanta/images".
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orvanta/images"));
}

void AppImages::setNamedFolder(const QString &folder)
{
    namedFolderSetting = folder;
}

void AppImages::setBundleFolder(const QString &folder)
{
    bundleFolderSetting = folder;
}

QString AppImages::appIconName()
{
    return QStringLiteral("com.pelmora.orvanta");
}

QString AppImages::appIconFile()
{
    return appIconFileSetting.isEmpty() ? QStringLiteral(":/icons/com.pelmora.orvanta.svg") : appIconFileSetting;
}

void AppImages::setAppIconFile(const QString &path)
{
    appIconFileSetting = path;
}

QIcon AppImages::appIcon()
{
    // An installed theme (or the user's) may draw it its own way; the compiled-in one is the
    // fallback, so a build that was never installed still shows it.
    QIcon fallback;
    // When the file cannot be read, the fallback stays a null icon, so the result is the theme's
    // icon or nothing.
    if (QImageReader(appIconFile()).canRead())
        fallback = QIcon(appIconFile());
    return QIcon::fromTheme(appIconName(), fallback);
}

} // namespace orvanta
