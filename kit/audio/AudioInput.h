#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <span>

namespace orvanta {

// The microphone, as the media controller sees it. The system's is QtAudioInput; tests put
// an in-memory one in its place.
class AudioInput
{
public:
    // One run of the microphone: opened for every start, stopped by its destruction.
    class Stream
    {
    public:
        enum class StartResult {
            Started,
            Refused,   // the system would not open the microphone: counts as access denied
            NoDevice,  // no microphone is connected
            Failed,    // anything else; errorString() says what
        };

        // Every buffer's first-channel samples as floats, on whatever thread delivers them.
        using Tap = std::function<void(std::span<const float> samples)>;

        // Stops the microphone; once it returns, the tap is never called again.
        virtual ~Stream() = default;

        // The input's own rate in Hz; 0 when the system does not say.
        virtual double sampleRate() const = 0;
        virtual StartResult start(Tap tap) = 0;
        virtual QString errorString() const = 0;
    };

    virtual ~AudioInput() = default;

    // Whether the user lets the app use the microphone. Where the system has no such question
    // the answer is yes, and a refusal shows when the stream starts.
    virtual QCoro::Task<bool> requestAccess() = 0;
    virtual std::unique_ptr<Stream> open() = 0;

    static std::unique_ptr<AudioInput> system();
};

} // namespace orvanta
