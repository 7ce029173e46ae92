#pragma once

#include <QUrl>

namespace orvanta {

// Opens addresses with the desktop: a web page in the browser, a file in its application, a
// folder in the file manager. Everything that leaves the app this way goes through `shared()`,
// so tests can put a recording opener in its place. GUI thread only.
class DesktopOpener
{
public:
    virtual ~DesktopOpener();

    // Whether the desktop took the request; callers are free to ignore it.
    virtual bool openUrl(const QUrl &url) = 0;

    // The opener in use: the desktop's own unless another has been set.
    static DesktopOpener &shared();
    // Puts `opener` in place (not owned); nullptr puts the desktop's own back.
    static void setShared(DesktopOpener *opener);
};

} // namespace orvanta
