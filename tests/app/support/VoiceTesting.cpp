/*
 * Feeds scripted voice input into the model through its sleep option: every pause the model asks
 * for passes through scriptedSleep before the wrapped sleep runs. An 80 ms pause counts as one
 * look of the end-of-speech watch and plays the next scripted level into the fake microphone. Any
 * other pause is logged and, while holding is on, waits for releasePauses or for the turn's
 * cancellation. voiceModel also logs every state change and records the look count and fake clock
 * on entering thinking, so tests can check event order and how long the watch ran.
 */
#include "VoiceTesting.h"

#include "RunTask.h"

#include "audio/PCMRecorder.h"

#include <QFuture>
#include <QJsonDocument>

#include <QCoro/QCoroFuture>

#include <vector>

namespace orvanta::test {

namespace {

using namespace std::chrono_literals;

QCoro::Task<> scriptedSleep(AppModel::Options::Sleep inner, std::shared_ptr<VoiceScript> voice,
                            std::shared_ptr<FakeMicrophone::State> microphone, std::chrono::milliseconds duration,
                            std::shared_ptr<KavrinCancellation> cancellation)
{
    // Only exactly 80 ms counts as a look; any other length, however close, takes the pause
    // branch.
    if (duration == 80ms) {
        ++voice->looks;
        if (!voice->levels.empty()) {
            // A constant sample of level / 8 has the level itself (min(rms × 8, 1)).
            const std::vector<float> samples(std::size_t(voice->samplesPerLook), voice->levels.front() / 8);
            voice->levels.pop_front();
            FakeMicrophone::play(*microphone, samples);
        }
    } else {
        voice->events.append(QStringLiteral("pause %1").arg(duration.count()));
        // A pause whose turn is already cancelled is not held and goes straight to the wrapped
        // sleep.
        if (voice->holding && !(cancellation && cancellation->isCancelled())) {
            // All held pauses share one promise, created by the first of them; releasePauses
            // finishes it and frees them all at once.
            if (!voice->held) {
                voice->held = std::make_shared<QPromise<void>>();
                voice->held->start();
            }
            // As a real pause does, a held one ends early when its turn cancels it (a stop, a
            // new conversation).
            auto ended = std::make_shared<QPromise<void>>();
            ended->start();
            // Either the release or the cancellation may finish `ended` first; the check stops the
            // other from finishing it again.
            const auto end = [ended] {
                if (!ended->future().isFinished())
                    ended->finish();
            };
            voice->held->future().then(end);
            if (cancellation)
                QObject::connect(cancellation.get(), &KavrinCancellation::cancelled, cancellation.get(), end);
            QFuture<void> released = ended->future();
            co_await released;
        }
    }
    // Runs after the scripted part in both branches, so the wrapped sleep still gets the full
    // duration and the cancellation.
    auto sleeping = inner(duration, std::move(cancellation));
    co_await sleeping;
}

} // namespace

void VoiceTest::SetUp()
{
    TurnsTest::SetUp();
    recognizers->installed = QStringList{QStringLiteral("en-US"), QStringLiteral("es-ES")};
}

AppModel::Options VoiceTest::voiceOptions()
{
    AppModel::Options options = readinessOptions();
    // The script and microphone state are captured as shared pointers, so later edits to the
    // script reach pauses taken after them.
    options.sleep = [inner = options.sleep, script = scripted, mic = microphone](std::chrono::milliseconds duration,
                                                                            std::shared_ptr<KavrinCancellation> cancellation) {
        return scriptedSleep(inner, script, mic, duration, std::move(cancellation));
    };
    return options;
}

std::unique_ptr<AppModel> VoiceTest::voiceModel()
{
    auto model = readyModel(voiceOptions());
    AppModel *raw = model.get();
    // Both values are overwritten at each entry to thinking, so they describe the latest turn.
    QObject::connect(raw, &AppModel::stateChanged, raw, [raw, script = scripted, fake = clock] {
        script->events.append(QStringLiteral("state ") + stateName(raw->state()));
        if (raw->state() == KavrinState::thinking) {
            script->looksAtThinking = script->looks;
            script->clockAtThinking = fake->elapsedMs;
        }
    });
    return model;
}

void VoiceTest::listen(AppModel &model)
{
    runTask(model.toggleListenTask());
    EXPECT_EQ(model.state(), KavrinState::listening);
    EXPECT_TRUE(model.voiceMode());
    EXPECT_TRUE(model.media()->micOn());
}

void VoiceTest::script(std::initializer_list<float> levels)
{
    scripted->levels.insert(scripted->levels.end(), levels);
}

void VoiceTest::script(float level, int looks)
{
    // script(0.4f, 3) appends three looks at 0.4 after whatever is already queued.
    scripted->levels.insert(scripted->levels.end(), std::size_t(looks), level);
}

void VoiceTest::hear(const QString &text)
{
    FakeRecognizers::say(*recognizers, text);
}

void VoiceTest::holdPauses()
{
    scripted->holding = true;
}

void VoiceTest::releasePauses()
{
    scripted->holding = false;
    // Moving `held` out clears it, so the next held pause creates a fresh promise; if nothing was
    // held, only the flag changes.
    if (const std::shared_ptr<QPromise<void>> held = std::move(scripted->held))
        held->finish();
}

void VoiceTest::answerVoiceTurns(const QJsonObject &reply)
{
    engine().route("POST", QStringLiteral("/v1/voice/turn"),
                   ScriptedReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
}

QString VoiceTest::replyAudio(double seconds)
{
    // 8000 samples per second times `seconds`, truncated: 1.5 s gives 12000 samples at a constant
    // 0.25.
    const std::vector<float> samples(std::size_t(8000 * seconds), 0.25f);
    return QString::fromLatin1(PCMRecorder::wav(samples, 8000).toBase64());
}

QString VoiceTest::stateName(KavrinState state)
{
    switch (state) {
    case KavrinState::idle:
        return QStringLiteral("idle");
    case KavrinState::listening:
        return QStringLiteral("listening");
    case KavrinState::thinking:
        return QStringLiteral("thinking");
    case KavrinState::speaking:
        return QStringLiteral("speaking");
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

} // namespace orvanta::test
