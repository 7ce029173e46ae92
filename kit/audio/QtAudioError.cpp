/*
 * Maps each QAudio::Error code to a readable sentence for logs and error strings; any value
 * outside the listed codes falls out of the switch and gets a generic text.
 */
#include "audio/QtAudioError.h"

namespace orvanta {

QString QtAudioError::describe(QAudio::Error error)
{
    switch (error) {
    case QAudio::NoError:
        return QStringLiteral("No error");
    case QAudio::OpenError:
        return QStringLiteral("The audio device could not be opened");
    case QAudio::IOError:
        return QStringLiteral("The audio device stopped delivering data");
    case QAudio::UnderrunError:
        return QStringLiteral("The audio device was not fed fast enough");
    case QAudio::FatalError:
        return QStringLiteral("The audio device is not usable");
    }
    return QStringLiteral("Unknown audio error");
}

} // namespace orvanta
