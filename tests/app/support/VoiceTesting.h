#pragma once

#include "TurnsTesting.h"

#include "AppModel.h"

#include <QJsonObject>
#include <QPromise>
#include <QStringList>

#include <deque>
#include <initializer_list>
#include <memory>

namespace orvanta::test {

// What the microphone will say, and what the test saw of the pauses.
struct VoiceScript
{
    // The levels the watch sees at its coming looks, one each.
    std::deque<float> levels;
    qsizetype samplesPerLook = 1024;
    // The watch's pauses so far.
    int looks = 0;
    // While set, a pause other than the watch's waits for `held` to finish.
    bool holding = false;
    std::shared_ptr<QPromise<void>> held;
    // Every other pause and every state change, in order: "pause 2000", "state listening"…
    QStringList events;
    // The watch's looks and the fake clock when a turn last began thinking.
    int looksAtThinking = -1;
    qint64 clockAtThinking = -1;
};

// Spoken turns against the test engine. The fake clock's pauses drive the microphone: before
// each 80 ms pause of the end-of-speech watch the next scripted level is played into the fake
// microphone (a buffer of samples whose level is that value), so the watch's next look sees
// it; once the script runs out nothing more is played. Longer pauses (a reply's hold) can be
// held until the test lets them go.
class VoiceTest : public TurnsTest
{
protected:
    void SetUp() override;

    // A state object ready to chat, on the scripted microphone and pauses.
    std::unique_ptr<AppModel> voiceModel();
    AppModel::Options voiceOptions();

    // Enters voice mode and fails the test unless the model then listens.
    static void listen(AppModel &model);
    void script(std::initializer_list<float> levels);
    void script(float level, int looks);
    bool scriptDone() const { return scripted->levels.empty(); }
    // The recogniser reports `text` as what it has heard so far.
    void hear(const QString &text);

    void holdPauses();
    void releasePauses();

    QList<QJsonObject> voiceTurns() { return bodies(QStringLiteral("/v1/voice/turn")); }
    // The engine answers every voice turn with `reply`.
    void answerVoiceTurns(const QJsonObject &reply);

    // `seconds` of a tone as a WAV in Base64, as the engine sends reply audio.
    static QString replyAudio(double seconds);
    static QString stateName(KavrinState state);

    std::shared_ptr<VoiceScript> scripted = std::make_shared<VoiceScript>();
};

} // namespace orvanta::test
