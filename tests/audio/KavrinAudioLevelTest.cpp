#include "audio/KavrinAudioLevel.h"

#include "FakeSpeaker.h"
#include "OrvantaTest.h"
#include "WavReader.h"
#include "audio/AudioPlaybackError.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace orvanta;
using namespace std::chrono_literals;
using orvanta::test::FakeSpeaker;
using orvanta::test::FakeVoice;
using orvanta::test::makeWav;
using orvanta::test::OrvantaTest;
using orvanta::test::waitUntil;

namespace {

struct Level
{
    float microphone;
    float reply;
    bool operator==(const Level &) const = default;
};

class KavrinAudioLevelTest : public OrvantaTest
{
protected:
    KavrinAudioLevelTest()
        : audio(std::make_unique<FakeSpeaker>(speaker), FakeVoice::factory(voice, speaker))
    {
        audio.setOnChange([this](float microphone, float reply) { levels.push_back({microphone, reply}); });
    }

    static QByteArray floatWav(qint64 frames, double value, quint32 rate = 48000)
    {
        return makeWav(3, 32, 1, rate, frames, value);
    }

    std::shared_ptr<FakeSpeaker::State> speaker = std::make_shared<FakeSpeaker::State>();
    std::shared_ptr<FakeVoice::State> voice = std::make_shared<FakeVoice::State>();
    KavrinAudioLevel audio;
    std::vector<Level> levels;
};

TEST_F(KavrinAudioLevelTest, PlaybackEndsJustAfterTheAudioAndNeverBeforeAFifthOfASecond)
{
    struct Case
    {
        double seconds;
        std::chrono::milliseconds end;
    };
    for (const Case c : {Case{0.0, 200ms}, Case{0.1, 200ms}, Case{0.15, 200ms}, Case{0.16, 210ms},
                         Case{3.0, 3050ms}, Case{12.5, 12550ms}})
        EXPECT_EQ(KavrinAudioLevel::endDelay(c.seconds), c.end) << c.seconds << " s";
}

TEST_F(KavrinAudioLevelTest, TheEndTimerIsArmedForTheLengthOfThePlayedFile)
{
    struct Case
    {
        qint64 frames;
        quint32 rate;
        std::chrono::milliseconds end;
    };
    for (const Case c : {Case{4800, 48000, 200ms}, Case{144000, 48000, 3050ms}, Case{24000, 16000, 1550ms}}) {
        audio.playTTS(floatWav(c.frames, 0.1, c.rate));
        EXPECT_EQ(audio.pendingEnd(), c.end) << c.frames << " frames at " << c.rate;
        EXPECT_TRUE(audio.isPlaying());
    }
    audio.stopTTS();
    EXPECT_FALSE(audio.pendingEnd().has_value());
}

TEST_F(KavrinAudioLevelTest, TheEndTimerStopsThePlaybackByItself)
{
    audio.playTTS(floatWav(4800, 0.1));   // 0.1 s: ends after 0.2 s
    levels.clear();

    ASSERT_TRUE(waitUntil([this] { return !audio.isPlaying(); }, 5s));

    EXPECT_EQ(speaker->source, nullptr);
    EXPECT_EQ(levels, (std::vector<Level>{{0, 0}}));
    EXPECT_EQ(audio.ttsLevel(), 0.0f);
}

// The playback is ended by its timer no earlier than its audio's end plus 0.05 s, however
// long the audio (a coarse timer would fire up to 5 % early and cut the last words off).
class PlaybackEndTest : public KavrinAudioLevelTest, public ::testing::WithParamInterface<double>
{
};

TEST_P(PlaybackEndTest, NeverComesBeforeTheAudioHasPlayed)
{
    const double seconds = GetParam();
    QElapsedTimer clock;
    bool playing = false;
    std::optional<qint64> stoppedAt;
    audio.setOnChange([&](float, float reply) {
        if (reply == 0 && playing && !stoppedAt)
            stoppedAt = clock.nsecsElapsed();
    });
    const QByteArray wav = floatWav(qint64(std::llround(seconds * 48000)), 0.1);
    clock.start();
    audio.playTTS(wav);
    playing = true;
    ASSERT_TRUE(waitUntil([&] { return stoppedAt.has_value(); }, 30s));
    const qint64 expected = std::chrono::nanoseconds(KavrinAudioLevel::endDelay(seconds)).count();
    EXPECT_GE(*stoppedAt, expected) << seconds << " s of audio ended " << double(expected - *stoppedAt) / 1e6
                                    << " ms early";
}

INSTANTIATE_TEST_SUITE_P(Lengths, PlaybackEndTest, ::testing::Values(0.1, 1.0, 3.0, 4.13),
                         [](const ::testing::TestParamInfo<double> &info) {
                             return "Ms" + std::to_string(std::llround(info.param * 1000));
                         });

TEST_F(KavrinAudioLevelTest, TheLevelIsSixTimesTheRmsOfWhatIsPlayedUpToOne)
{
    struct Case
    {
        double amplitude;
        float level;
    };
    for (const Case c : {Case{0.1, 0.6f}, Case{0.05, 0.3f}, Case{1.0 / 6.0, 1.0f}, Case{1.0, 1.0f}, Case{0.0, 0.0f}}) {
        audio.playTTS(floatWav(4096, c.amplitude));
        levels.clear();

        const QByteArray played = FakeSpeaker::pull(*speaker, 1024 * 4);
        ASSERT_EQ(played.size(), 1024 * 4);
        ASSERT_TRUE(waitUntil([this] { return !levels.empty(); }, 5s));

        EXPECT_EQ(levels.back().microphone, 0.0f);
        EXPECT_NEAR(levels.back().reply, c.level, 1e-5) << "amplitude " << c.amplitude;
        EXPECT_NEAR(audio.ttsLevel(), c.level, 1e-5);
    }
}

TEST_F(KavrinAudioLevelTest, OnlyTheFirstChannelIsMeasuredWhateverTheEncoding)
{
    struct Case
    {
        quint16 encoding;
        quint16 bits;
        quint16 channels;
        bool extensible;
    };
    for (const Case c : {Case{1, 16, 1, false}, Case{1, 16, 2, false}, Case{1, 24, 1, false}, Case{1, 32, 2, true},
                         Case{3, 32, 2, true}, Case{1, 8, 1, false}}) {
        audio.playTTS(makeWav(c.encoding, c.bits, c.channels, 22050, 2048, 0.1, c.extensible));
        levels.clear();
        FakeSpeaker::pull(*speaker, 512 * speaker->format.bytesPerFrame());
        ASSERT_TRUE(waitUntil([this] { return !levels.empty(); }, 5s));
        EXPECT_EQ(speaker->format.sampleRate(), 22050);
        EXPECT_EQ(speaker->format.channelCount(), c.channels);
        // 8-bit audio has steps of 1/128: 0.1 is stored as 13/128.
        EXPECT_NEAR(levels.back().reply, 0.6f, c.bits == 8 ? 0.02 : 1e-3)
            << c.encoding << "/" << c.bits << "/" << c.channels;
    }
}

TEST_F(KavrinAudioLevelTest, TheAudioIsPlayedFromMemoryAndNoFileIsLeftBehind)
{
    const QByteArray wav = makeWav(1, 16, 1, 16000, 3200, 0.25);
    const QStringList before = QDir(QDir::tempPath()).entryList(QDir::Files | QDir::NoDotAndDotDot);

    audio.playTTS(wav);
    const QByteArray played = FakeSpeaker::pull(*speaker, 1 << 20);
    audio.stopTTS();

    EXPECT_EQ(played, wav.right(3200 * 2));
    EXPECT_EQ(QDir(QDir::tempPath()).entryList(QDir::Files | QDir::NoDotAndDotDot), before);
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QStringLiteral("orvanta-tts-*")}).isEmpty());
}

TEST_F(KavrinAudioLevelTest, StoppingWithNothingPlayingReportsSilence)
{
    audio.stopTTS();

    EXPECT_EQ(audio.ttsLevel(), 0.0f);
    EXPECT_EQ(levels, (std::vector<Level>{{0, 0}}));

    audio.setOnChange({});
    audio.stopTTS();   // without a handler nothing is called
    EXPECT_EQ(levels.size(), 1u);
}

TEST_F(KavrinAudioLevelTest, ALevelPostedJustBeforeAStopIsDropped)
{
    audio.playTTS(floatWav(4096, 0.5));
    FakeSpeaker::pull(*speaker, 4096);   // the level is on its way to the GUI thread
    audio.stopTTS();
    levels.clear();

    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_TRUE(levels.empty());
    EXPECT_EQ(audio.ttsLevel(), 0.0f);
}

TEST_F(KavrinAudioLevelTest, PlayingWhileTheSystemVoiceSpeaksCutsItOffFirst)
{
    audio.speakLocal(QStringLiteral("Hola"));
    ASSERT_TRUE(voice->speaking);

    audio.playTTS(floatWav(4800, 0.1));

    EXPECT_FALSE(voice->speaking);
    EXPECT_FALSE(audio.isSpeaking());
    EXPECT_TRUE(audio.isPlaying());
    EXPECT_EQ(speaker->events, (QStringList{"say Hola", "speech stopped", "playback started"}));
}

TEST_F(KavrinAudioLevelTest, SpeakingWhileAudioPlaysStopsItReportsSilenceThenSpeaks)
{
    audio.playTTS(floatWav(48000, 0.1));
    levels.clear();

    audio.speakLocal(QStringLiteral("Listo"));

    EXPECT_FALSE(audio.isPlaying());
    EXPECT_FALSE(audio.pendingEnd().has_value());
    EXPECT_TRUE(audio.isSpeaking());
    EXPECT_EQ(levels, (std::vector<Level>{{0, 0}}));
    EXPECT_EQ(speaker->events, (QStringList{"playback started", "playback stopped", "say Listo"}));
    EXPECT_EQ(voice->spoken, QStringList{"Listo"});

    audio.stopTTS();
    EXPECT_FALSE(voice->speaking);
    EXPECT_FALSE(audio.isSpeaking());
}

TEST_F(KavrinAudioLevelTest, TheSystemVoicePrefersMexicanThenCastilianSpanishThenAmericanEnglish)
{
    const QLocale mx(QLocale::Spanish, QLocale::Mexico);
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
    const QLocale ar(QLocale::Spanish, QLocale::Argentina);
    const QLocale fr(QLocale::French, QLocale::France);
    struct Case
    {
        QList<QLocale> available;
        std::optional<QLocale> chosen;
    };
    const std::vector<Case> cases = {
        {{us, es, mx}, mx}, {{us, es}, es},          {{fr, us, gb}, us},
        {{gb, ar, fr}, {}}, {{}, {}},                {{QLocale(QStringLiteral("es"))}, es},
    };
    for (const Case &c : cases) {
        voice->locales = c.available;
        voice->chosen.reset();
        audio.speakLocal(QStringLiteral("¿Qué tal?"));
        EXPECT_EQ(voice->chosen, c.chosen) << c.available.size() << " voices";
        EXPECT_EQ(voice->spoken.last(), QStringLiteral("¿Qué tal?"));
        EXPECT_EQ(KavrinAudioLevel::preferredVoiceLocale(c.available), c.chosen);
    }
    EXPECT_EQ(voice->created, int(cases.size()));
}

TEST_F(KavrinAudioLevelTest, BytesThatAreNoWavFailAfterTheOldSoundIsStopped)
{
    audio.playTTS(floatWav(48000, 0.1));
    levels.clear();

    for (const QByteArray &bad : {QByteArray("not audio at all"), QByteArray(),
                                  makeWav(1, 16, 1, 16000, 100, 0.1).left(40), QByteArray("RIFF\0\0\0\0WAVE", 12)}) {
        EXPECT_THROW(audio.playTTS(bad), AudioPlaybackError);
        EXPECT_FALSE(audio.isPlaying());
        EXPECT_FALSE(audio.pendingEnd().has_value());
    }
    EXPECT_EQ(levels.front(), (Level{0, 0}));
    EXPECT_EQ(speaker->plays, 1);
}

TEST_F(KavrinAudioLevelTest, AnOutputThatWillNotStartFailsAndLeavesTheObjectIdle)
{
    speaker->refusal = QStringLiteral("No audio output is connected");

    try {
        audio.playTTS(floatWav(4800, 0.1));
        FAIL() << "no error";
    } catch (const AudioPlaybackError &error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("No audio output is connected")));
    }
    EXPECT_FALSE(audio.isPlaying());
    EXPECT_FALSE(audio.pendingEnd().has_value());
    EXPECT_EQ(levels, (std::vector<Level>{{0, 0}}));
}

TEST_F(KavrinAudioLevelTest, TheSystemSpeakerAndVoiceFailCleanlyOrPlayWhereThereAreNone)
{
    KavrinAudioLevel system;
    std::vector<Level> heard;
    system.setOnChange([&heard](float m, float r) { heard.push_back({m, r}); });

    try {
        system.playTTS(floatWav(4800, 0.1));
    } catch (const AudioPlaybackError &) {
        EXPECT_FALSE(system.isPlaying());
    }
    system.speakLocal(QStringLiteral("Hola"));
    system.stopTTS();

    EXPECT_FALSE(system.isPlaying());
    EXPECT_FALSE(system.isSpeaking());
    EXPECT_EQ(heard.back(), (Level{0, 0}));
}

} // namespace
