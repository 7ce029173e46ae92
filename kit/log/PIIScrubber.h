#pragma once

#include <QString>

namespace orvanta {

// The one redaction function: local file URIs and paths, document file names, e-mail and IPv4
// addresses, access tokens and the detail of the engine's PDF panic message are replaced by
// markers. The patterns are ICU's and mean what ICU's engine makes of them (IcuRegex); the
// time taken grows with the text's length only, whatever its shape. Pure and re-entrant; the
// patterns are compiled once for the whole process.
class PIIScrubber
{
public:
    PIIScrubber() = delete;

    static QString scrub(const QString &text);
};

} // namespace orvanta
