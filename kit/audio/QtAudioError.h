#pragma once

#include <QAudio>
#include <QString>

namespace orvanta {

// Qt's audio errors are bare codes; the log wants a sentence.
class QtAudioError
{
public:
    QtAudioError() = delete;

    static QString describe(QAudio::Error error);
};

} // namespace orvanta
