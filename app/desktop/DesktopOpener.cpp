/*
 * Picks the opener that every outgoing address uses: one replaced through setShared, or else the
 * system opener.
 */
#include "DesktopOpener.h"

#include "SystemDesktopOpener.h"

namespace orvanta {

namespace {

DesktopOpener *&replacement()
{
    static DesktopOpener *opener = nullptr;
    return opener;
}

} // namespace

DesktopOpener::~DesktopOpener() = default;

DesktopOpener &DesktopOpener::shared()
{
    // Built on the first call. The replacement pointer starts as null, so until setShared is
    // called this is the opener returned.
    static SystemDesktopOpener system;
    return replacement() ? *replacement() : system;
}

void DesktopOpener::setShared(DesktopOpener *opener)
{
    replacement() = opener;
}

} // namespace orvanta
