/*
 * Hands a URL to QDesktopServices and reports whether the desktop accepted it.
 */
#include "SystemDesktopOpener.h"

#include <QDesktopServices>

namespace orvanta {

bool SystemDesktopOpener::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace orvanta
