#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The application's own images, found by name without extension ("pelmora-icon"):
// - `named`: images compiled into the application (resources under ":/images");
// - `bundled`: image files installed beside it (<prefix>/share/orvanta/images, the executable
//   being <prefix>/bin/orvanta).
// A file counts only when it can be read as an image (PNG or SVG). No artwork ships today, so
// every lookup comes back empty and the views draw their symbol fallbacks; only the
// application's own icon ships (appIcon()). GUI thread only.
class AppImages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit AppImages(QObject *parent = nullptr);

    // The brand logo: "pelmora-icon" compiled in, else installed, else the installed
    // "pelmora-logo"; an empty URL when there is none.
    Q_INVOKABLE QUrl brandMark() const;

    // The path of the image, or empty.
    static QString named(const QString &name);
    static QString bundled(const QString &name);
    static QUrl urlOf(const QString &path);   // "qrc:" for resources, "file:" otherwise

    // The folders searched; an empty folder restores the default. For tests.
    static QString namedFolder();
    static QString bundleFolder();
    static void setNamedFolder(const QString &folder);
    static void setBundleFolder(const QString &folder);

    // The application's icon, as the desktop entry names it ("com.pelmora.orvanta") and as
    // `cmake --install` puts it into the hicolor icon theme.
    static QString appIconName();
    // The icon compiled into the application (":/icons/com.pelmora.orvanta.svg"); a test may
    // point it elsewhere, an empty path restores it.
    static QString appIconFile();
    static void setAppIconFile(const QString &path);
    // The window's and the tray's icon: the icon theme's, else the compiled-in one.
    static QIcon appIcon();
};

} // namespace orvanta
