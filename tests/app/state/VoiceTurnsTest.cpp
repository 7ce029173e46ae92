// Spoken turns against the test engine, with a scripted microphone and the fake clock: when the
// watch ends an utterance, what the turn sends and shows, the reply's hold before listening
// resumes, each failure class, entering and leaving voice mode, stopping, and the camera switch.
#include "AppModel.h"
#include "OrvantaL10n.h"

#include "VoiceTesting.h"
#include "QtPrinters.h"

#include "TestFrames.h"
#include "WavReader.h"

#include "audio/PCMRecorder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using namespace orvanta;
using namespace std::chrono_literals;
using test::FakeCamera;
using test::FakeMicrophone;
using test::runTask;
using test::ScriptedReply;
using test::TestEngine;
using test::waitUntil;

namespace {

class VoiceTurnsTest : public test::VoiceTest
{
protected:
    static QJsonObject reply(const QString &answer)
    {
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                           {QStringLiteral("answer"), answer},
                           {QStringLiteral("sources"), QJsonArray{QStringLiteral("agenda.md")}},
                           {QStringLiteral("spoken"), true},
                           {QStringLiteral("latency_ms"), 812.7}};
    }

    // Speech, then silence until the watch ends the utterance.
    // The last quiet look ends the utterance: nothing is played after it.
    void speakThenPause() { script({0.5f, 0.6f}); script(0.02f, 23); }

    // Waits for a turn to end and the model to listen again.
    bool turnEnded(AppModel &model, qsizetype requests = 1)
    {
        return waitUntil([&] {
            return voiceTurns().size() == requests && model.state() == KavrinState::listening
                && !model.media()->recorder().paused();
        });
    }
};

// ---- End of speech --------------------------------------------------------------------------

struct WatchCase
{
    const char *name;
    std::vector<float> levels;
    int ending;   // the index of the level whose look ends the utterance; -1: none does
};

class EndOfSpeechTest : public VoiceTurnsTest, public ::testing::WithParamInterface<WatchCase>
{
};

TEST_P(EndOfSpeechTest, TheFirstQuietLookMoreThanOnePointEightSecondsAfterTheLastLoudOneEndsTheUtterance)
{
    const WatchCase &c = GetParam();
    const auto model = voiceModel();
    listen(*model);
    // The watch may have looked once already; the script starts with its next pause.
    const qint64 start = clock->elapsedMs;
    const int looks = scripted->looks;
    scripted->levels.assign(c.levels.begin(), c.levels.end());

    if (c.ending < 0) {
        ASSERT_TRUE(waitUntil([&] { return scriptDone() && scripted->looks > int(c.levels.size()) + 3; }));
        EXPECT_TRUE(engine().requests().isEmpty());
        EXPECT_EQ(model->state(), KavrinState::listening);
        EXPECT_TRUE(records(QStringLiteral("voice.flush")).isEmpty());
        return;
    }
    ASSERT_TRUE(turnEnded(*model));
    // Look k comes after k pauses of 80 ms and sees the k-th level played.
    EXPECT_EQ(scripted->looksAtThinking, looks + c.ending + 1);
    EXPECT_EQ(scripted->clockAtThinking - start, 80 * (c.ending + 1));
    // What was recorded up to that look, and nothing after it.
    const QJsonObject sent = voiceTurns().first();
    const QByteArray wav = QByteArray::fromBase64(sent.value(QStringLiteral("audio_base64")).toString().toLatin1());
    const std::optional<test::WavFile> decoded = test::readWav(wav);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->samples.size(), std::size_t(c.ending + 1) * 1024);
    EXPECT_EQ(decoded->sampleRate, 48000u);
    EXPECT_EQ(records(QStringLiteral("voice.flush")),
              QStringList{QStringLiteral("CRUMB voice.flush stt= wav=%1").arg(wav.size())});
}

std::vector<float> levels(std::initializer_list<std::pair<float, int>> runs)
{
    std::vector<float> out;
    for (const auto &[level, count] : runs)
        out.insert(out.end(), std::size_t(count), level);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Levels, EndOfSpeechTest,
    ::testing::Values(
        // 22 quiet looks are 1.76 s after the loud one; the 23rd (1.84 s) ends it.
        WatchCase{"LoudThenQuiet", levels({{0.5f, 1}, {0.05f, 30}}), 23},
        // Between the thresholds: no speech, no end; the first quiet look after 1.8 s ends it.
        WatchCase{"BetweenThresholdsThenQuiet", levels({{0.5f, 1}, {0.1f, 30}, {0.05f, 5}}), 31},
        // Speech again refreshes the last loud moment.
        WatchCase{"SpeechResumes", levels({{0.5f, 1}, {0.05f, 20}, {0.3f, 1}, {0.05f, 30}}), 44},
        WatchCase{"QuietOnly", levels({{0.05f, 40}}), -1},
        WatchCase{"BetweenThresholdsOnly", levels({{0.1f, 40}}), -1},
        WatchCase{"StillLoud", levels({{0.5f, 1}, {0.1f, 40}}), -1}),
    [](const ::testing::TestParamInfo<WatchCase> &info) { return std::string(info.param.name); });

// ---- One turn -------------------------------------------------------------------------------

TEST_F(VoiceTurnsTest, ASpokenTurnReachesTheEngineOnceShowsBothMessagesPlaysTheReplyForTwoSecondsAndListensAgain)
{
    const auto model = voiceModel();
    QJsonObject answer = reply(QStringLiteral("Son las tres."));
    answer.insert(QStringLiteral("audio_base64"), replyAudio(5));
    answerVoiceTurns(answer);
    // The camera's frames never go with a spoken turn.
    runTask(model->media()->startCamera());
    FakeCamera::deliver(*camera, test::makeBgraFrame(QSize(40, 30), Qt::red, Qt::blue));
    QStringList stepLines;
    QObject::connect(model.get(), &AppModel::stepLineChanged, [&] { stepLines.append(model->stepLine()); });
    // The level as the model listens again after speaking: the watch shows the microphone's own
    // level from its next look on, which a busy machine may reach before the checks below.
    std::optional<double> levelListeningAgain;
    bool spoke = false;
    QObject::connect(model.get(), &AppModel::stateChanged, [&] {
        if (model->state() == KavrinState::speaking)
            spoke = true;
        else if (spoke && model->state() == KavrinState::listening && !levelListeningAgain)
            levelListeningAgain = model->audioLevel();
    });
    listen(*model);
    hear(QStringLiteral("  ¿Qué hora es? "));
    const QString prompt = model->wrapForKavrin(QStringLiteral("¿Qué hora es?"));
    speakThenPause();

    ASSERT_TRUE(turnEnded(*model));
    const QList<QJsonObject> sent = voiceTurns();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value(QStringLiteral("session_id")).toString(), model->sessionId());
    EXPECT_EQ(sent.first().value(QStringLiteral("text_fallback")).toString(), prompt);
    EXPECT_EQ(sent.first().value(QStringLiteral("speak")), QJsonValue(true));
    EXPECT_FALSE(sent.first().contains(QStringLiteral("frame_base64")));
    EXPECT_FALSE(sent.first().contains(QStringLiteral("speed")));
    EXPECT_TRUE(sent.first().value(QStringLiteral("audio_base64")).toString().startsWith(QLatin1String("UklGR")));
    EXPECT_TRUE(engine().requests(QStringLiteral("/api/stream")).isEmpty());

    const QList<ChatMessage> messages = model->messages()->messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.at(0).role, ChatMessage::Role::user);
    EXPECT_EQ(messages.at(0).text, QStringLiteral("¿Qué hora es?"));
    EXPECT_FALSE(messages.at(0).latencyMs);
    EXPECT_EQ(messages.at(1).role, ChatMessage::Role::robot);
    EXPECT_EQ(messages.at(1).text, QStringLiteral("Son las tres."));
    EXPECT_EQ(messages.at(1).latencyMs, std::optional<qint64>(812));
    EXPECT_EQ(messages.at(1).sources, std::optional<QStringList>(QStringList{QStringLiteral("agenda.md")}));
    EXPECT_EQ(model->lastReply(), QStringLiteral("Son las tres."));
    EXPECT_EQ(QJsonDocument::fromJson(readFile(historyPath())).array().size(), 2);

    // Thinking, speaking while the reply plays for its two seconds, then listening again.
    EXPECT_EQ(scripted->events.mid(scripted->events.indexOf(QStringLiteral("state thinking"))),
              (QStringList{QStringLiteral("state thinking"), QStringLiteral("state speaking"), QStringLiteral("pause 2000"),
                           QStringLiteral("state listening")}));
    EXPECT_EQ(stepLines.mid(stepLines.indexOf(QStringLiteral("Thinking…"))),
              (QStringList{QStringLiteral("Thinking…"), QStringLiteral("Speaking"), QStringLiteral("Listening")}));
    EXPECT_EQ(speaker->plays, 1);
    EXPECT_EQ(speaker->events.last(), QStringLiteral("playback stopped"));
    EXPECT_EQ(levelListeningAgain, std::optional<double>(0));
    EXPECT_EQ(model->media()->liveTranscription(), QString());
    EXPECT_EQ(model->media()->recorder().count(), 0);
    EXPECT_EQ(records(QStringLiteral("voice.turn.ok")),
              QStringList{QStringLiteral("CRUMB voice.turn.ok answer_len=13 spoken=1 transcript_len=13")});
    const QStringList flush = records(QStringLiteral("voice.flush"));
    ASSERT_EQ(flush.size(), 1);
    EXPECT_TRUE(flush.first().startsWith(QStringLiteral("CRUMB voice.flush stt=¿Qué hora es? wav="))) << flush.first().toStdString();

    // The microphone stayed open: the next utterance is a second turn.
    hear(QStringLiteral("Gracias"));
    speakThenPause();
    ASSERT_TRUE(turnEnded(*model, 2));
    EXPECT_EQ(model->messages()->count(), 4);
    // Its prompt carries the whole conversation before it, the last reply included: the words
    // just heard are not in the list yet.
    const QString second = voiceTurns().at(1).value(QStringLiteral("text_fallback")).toString();
    EXPECT_TRUE(second.contains(QStringLiteral("¿Qué hora es?"))) << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("Son las tres."))) << second.toStdString();
    EXPECT_TRUE(second.endsWith(QStringLiteral("Gracias"))) << second.toStdString();
}

// A long spoken answer (its JSON and its audio each past a megabyte, so both are decoded off the
// GUI thread) is shown and its audio played as a short one is.
TEST_F(VoiceTurnsTest, ALongSpokenAnswerIsShownAndItsAudioPlayed)
{
    const auto model = voiceModel();
    QJsonObject answer = reply(QStringLiteral("Érase una vez…"));
    answer.insert(QStringLiteral("audio_base64"), replyAudio(60));
    ASSERT_GT(answer.value(QStringLiteral("audio_base64")).toString().size(), 1024 * 1024);
    answerVoiceTurns(answer);
    listen(*model);
    hear(QStringLiteral("Cuéntame un cuento"));
    // The reply's hold waits until the samples have been read.
    holdPauses();
    speakThenPause();
    ASSERT_TRUE(waitUntil([&] { return speaker->plays == 1; }));
    EXPECT_EQ(speaker->format.sampleRate(), 8000);
    // Every sample the engine sent (after the WAV's 44-byte header), as a sink reads them.
    const QByteArray wav = QByteArray::fromBase64(answer.value(QStringLiteral("audio_base64")).toString().toLatin1());
    const QByteArray played = test::FakeSpeaker::pull(*speaker, wav.size());
    EXPECT_EQ(played.size(), wav.size() - 44);
    EXPECT_TRUE(played == wav.mid(44)) << "the samples played differ from the engine's";

    releasePauses();
    ASSERT_TRUE(turnEnded(*model));
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: Cuéntame un cuento"), QStringLiteral("robot: Érase una vez…")}));
    EXPECT_EQ(savedLines(), lines(*model));
    EXPECT_EQ(speaker->events.last(), QStringLiteral("playback stopped"));
    EXPECT_TRUE(voice->spoken.isEmpty());
}

// A reply whose connection closed a moment after it stopped short, with its length announced or
// chunked without its last chunk (either of which Qt may take for a whole reply), is a failed turn: nothing of it is shown,
// saved or spoken, and the window still shows an empty conversation. The loss is a race, so each
// framing is tried several times.
TEST_F(VoiceTurnsTest, AReplyCutOnTheWayIsNeitherShownNorSavedNorSpoken)
{
    const auto model = voiceModel();
    QJsonObject answer = reply(QStringLiteral("Son las tres."));
    answer.insert(QStringLiteral("audio_base64"), replyAudio(1));
    const QByteArray body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    const qsizetype half = body.size() / 2;
    listen(*model);
    qsizetype turns = 0;
    for (const ScriptedReply::Framing framing : {ScriptedReply::Framing::contentLength, ScriptedReply::Framing::chunked}) {
        ScriptedReply cut = ScriptedReply::json(QByteArray());
        cut.chunks = {body.first(half), body.sliced(half)};
        cut.framing = framing;
        cut.closeAfterBodyBytes = half;
        cut.closeDelay = 50ms;
        // Only the spoken turns are cut: the warm-up of a boot after a lost connection is answered.
        engine().route("POST", QStringLiteral("/v1/voice/turn"), [cut](const test::RecordedRequest &request) {
            if (request.jsonObject().value(QStringLiteral("speak")).toBool())
                return cut;
            return ScriptedReply::json(R"({"status":"ok","answer":"ok"})");
        });
        for (int attempt = 0; attempt < 5; ++attempt) {
            SCOPED_TRACE(std::string(framing == ScriptedReply::Framing::chunked ? "chunked" : "Content-Length") + " attempt "
                         + std::to_string(attempt));
            ASSERT_TRUE(waitUntil([&] { return model->kavrinOnline() && !model->booting(); }));
            hear(QStringLiteral("¿Qué hora es?"));
            speakThenPause();
            ++turns;
            ASSERT_TRUE(waitUntil([&] {
                return records(QStringLiteral("voice.turn.fail")).size() == turns && model->state() == KavrinState::listening
                    && !model->media()->recorder().paused();
            }));
        }
    }
    EXPECT_TRUE(lines(*model).isEmpty());
    EXPECT_EQ(model->lastReply(), QString());
    EXPECT_FALSE(QFile::exists(historyPath()));
    EXPECT_FALSE(model->stepLine().contains(QLatin1String("status")));
    EXPECT_TRUE(voice->spoken.isEmpty());
    EXPECT_EQ(speaker->plays, 0);
    EXPECT_TRUE(records(QStringLiteral("http.post.salvaged_raw_text")).isEmpty());
    EXPECT_TRUE(records(QStringLiteral("voice.turn.ok")).isEmpty());
}

TEST_F(VoiceTurnsTest, WithoutATranscriptTheRequestHasNoTextAndTheUserMessageIsTheEnginesTranscription)
{
    const auto model = voiceModel();
    QJsonObject answer = reply(QStringLiteral("Claro."));
    answer.insert(QStringLiteral("transcription"), QStringLiteral("  pon música \n"));
    answerVoiceTurns(answer);
    listen(*model);
    speakThenPause();
    ASSERT_TRUE(turnEnded(*model));
    EXPECT_FALSE(voiceTurns().first().contains(QStringLiteral("text_fallback")));
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: pon música"), QStringLiteral("robot: Claro.")}));

    // No transcription anywhere: the answer alone.
    answerVoiceTurns(reply(QStringLiteral("¿Perdón?")));
    speakThenPause();
    ASSERT_TRUE(turnEnded(*model, 2));
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: pon música"), QStringLiteral("robot: Claro."),
                                          QStringLiteral("robot: ¿Perdón?")}));
}

TEST_F(VoiceTurnsTest, AReplyWithoutEngineAudioIsSpokenByTheSystemVoiceForItsEstimatedLength)
{
    struct Case
    {
        QString answer;      // "" : the engine gives none
        QString shown;
        std::chrono::milliseconds hold;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("…"), 1200ms},
        {QString(20, QLatin1Char('a')), QString(20, QLatin1Char('a')), 1428ms},
        {QString(200, QLatin1Char('b')), QString(200, QLatin1Char('b')), 8000ms},
    };
    const auto model = voiceModel();
    listen(*model);
    qsizetype turns = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        QJsonObject answer = reply(c.answer);
        if (c.answer.isEmpty())
            answer.remove(QStringLiteral("answer"));
        // Reply audio the engine garbled is no audio.
        answer.insert(QStringLiteral("audio_base64"), QStringLiteral("UklGR\n"));
        answerVoiceTurns(answer);
        scripted->events.clear();
        hear(QStringLiteral("dime algo"));
        speakThenPause();
        ASSERT_TRUE(turnEnded(*model, ++turns));
        EXPECT_EQ(model->messages()->messages().constLast().text, c.shown);
        EXPECT_EQ(scripted->events.mid(scripted->events.indexOf(QStringLiteral("state speaking"))),
                  (QStringList{QStringLiteral("state speaking"), QStringLiteral("pause %1").arg(c.hold.count()),
                               QStringLiteral("state listening")}));
        EXPECT_EQ(voice->spoken.constLast(), c.shown);
        EXPECT_FALSE(voice->speaking);   // stopped once the hold is over
    }
    EXPECT_EQ(speaker->plays, 0);
}

TEST(LocalSpeechHold, CharactersOverFourteenSecondsBetweenOnePointTwoAndEight)
{
    const struct
    {
        qsizetype characters;
        qint64 ms;
    } cases[] = {{0, 1200}, {1, 1200}, {16, 1200}, {17, 1214}, {20, 1428}, {111, 7928}, {112, 8000}, {200, 8000}};
    for (const auto &c : cases)
        EXPECT_EQ(AppModel::localSpeechHold(QString(c.characters, QLatin1Char('x'))).count(), c.ms) << c.characters;
    // Characters as the user sees them: one flag is one.
    EXPECT_EQ(AppModel::localSpeechHold(QString(17, QLatin1Char('x')) + QStringLiteral("🇪🇸")).count(), 1285);
}

// ---- Failures -------------------------------------------------------------------------------

struct FailureCase
{
    const char *name;
    const char *language;
    int status;
    bool engineClass;
    const char *stepLine;
    const char *record;
    bool tooLarge = false;   // a reply past the voice turn's limit, instead of "ocupado"
};

class SpokenFailureTest : public VoiceTurnsTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(SpokenFailureTest, AFailedTurnAddsNothingAndTellsTheFailureClass)
{
    const FailureCase &c = GetParam();
    OrvantaL10n::shared().setManual(QLatin1String(c.language));
    AppModel::Options options = voiceOptions();
    options.voiceTurnReplyByteLimit = 64 * 1024;
    const auto model = readyModel(options);
    const QByteArray tooLarge = R"({"status":"ok","answer":"Hola","audio_base64":")" + QByteArray(96 * 1024, 'A') + R"("})";
    engine().route("POST", QStringLiteral("/v1/voice/turn"),
                   c.tooLarge ? ScriptedReply::json(tooLarge) : ScriptedReply::text("ocupado", c.status));
    QStringList stepLines;
    QObject::connect(model.get(), &AppModel::stepLineChanged, [&] { stepLines.append(model->stepLine()); });
    bool wentOffline = false;
    QObject::connect(model.get(), &AppModel::kavrinOnlineChanged, [&] { wentOffline = wentOffline || !model->kavrinOnline(); });
    listen(*model);
    hear(QStringLiteral("hola"));
    speakThenPause();

    // (A boot that follows warms the model up with voice turns of its own.)
    ASSERT_TRUE(waitUntil([&] { return !records(QStringLiteral("voice.turn.fail")).isEmpty()
                                       && model->state() == KavrinState::listening
                                       && !model->media()->recorder().paused(); }));
    EXPECT_EQ(model->messages()->count(), 0);
    EXPECT_FALSE(QFile::exists(historyPath()));
    EXPECT_EQ(wentOffline, c.engineClass);
    EXPECT_EQ(stepLines.at(stepLines.indexOf(QString::fromUtf8(QLatin1String(c.language) == QLatin1String("es") ? "Pensando…" : "Thinking…")) + 1),
              QString::fromUtf8(c.stepLine));
    EXPECT_EQ(records(QStringLiteral("voice.turn.fail")), QStringList{QString::fromUtf8(c.record)});
    EXPECT_EQ(model->media()->recorder().count(), 0);
    EXPECT_TRUE(voice->spoken.isEmpty());
    if (c.engineClass)
        EXPECT_TRUE(waitUntil([] { return !records(QStringLiteral("boot.start")).isEmpty(); }));
    else
        EXPECT_TRUE(records(QStringLiteral("boot.start")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Classes, SpokenFailureTest,
    ::testing::Values(FailureCase{"NotFound", "en", 404, false, "Ready", "ERROR voice.turn.fail HTTP 404: ocupado"},
                      FailureCase{"NotFoundSpanish", "es", 404, false, "Listo", "ERROR voice.turn.fail HTTP 404: ocupado"},
                      FailureCase{"Unavailable", "en", 503, true, "Engine offline", "ERROR voice.turn.fail HTTP 503: ocupado"},
                      FailureCase{"UnavailableSpanish", "es", 503, true, "Motor desconectado",
                                  "ERROR voice.turn.fail HTTP 503: ocupado"},
                      // The words go with it; the status line, all voice mode shows, says why.
                      FailureCase{"TooLarge", "en", 200, false, "Respuesta demasiado grande: más de 64 KiB",
                                  "ERROR voice.turn.fail Respuesta demasiado grande: más de 64 KiB", true},
                      FailureCase{"TooLargeSpanish", "es", 200, false, "Respuesta demasiado grande: más de 64 KiB",
                                  "ERROR voice.turn.fail Respuesta demasiado grande: más de 64 KiB", true}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(VoiceTurnsTest, AnEngineThatStaysOfflineDropsTheTurnAndNamesTheFirstFailingStep)
{
    const auto model = voiceModel();
    listen(*model);
    engineDown();
    runTask(model->refreshHealth());
    ASSERT_FALSE(model->kavrinOnline());
    hear(QStringLiteral("hola"));
    speakThenPause();

    ASSERT_TRUE(waitUntil([&] { return !records(QStringLiteral("boot.start")).isEmpty() && !model->booting()
                                       && !model->media()->recorder().paused(); }));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Motor de IA no encontrado en ") + engineFolder());
    EXPECT_EQ(model->messages()->count(), 0);
    EXPECT_EQ(model->state(), KavrinState::listening);
}

TEST_F(VoiceTurnsTest, AnUtteranceTooShortToRecordWithNothingHeardSendsNothing)
{
    const auto model = voiceModel();
    // 64 samples a look: the whole utterance is under the 2,401 samples of a WAV.
    scripted->samplesPerLook = 64;
    listen(*model);
    speakThenPause();
    ASSERT_TRUE(waitUntil([] { return !records(QStringLiteral("voice.flush.empty")).isEmpty(); }));
    EXPECT_EQ(records(QStringLiteral("voice.flush")).first(), QStringLiteral("CRUMB voice.flush stt= wav=0"));
    EXPECT_EQ(records(QStringLiteral("voice.flush.empty")), QStringList{QStringLiteral("WARN voice.flush.empty")});
    EXPECT_EQ(model->state(), KavrinState::listening);
    EXPECT_FALSE(model->media()->recorder().paused());
    EXPECT_TRUE(engine().requests().isEmpty());
}

TEST_F(VoiceTurnsTest, ALatencyNoIntegerHoldsIsStoredAsAbsent)
{
    const auto model = voiceModel();
    QJsonObject answer = reply(QStringLiteral("Enseguida."));
    answer.insert(QStringLiteral("latency_ms"), 1e300);
    answerVoiceTurns(answer);
    listen(*model);
    hear(QStringLiteral("rápido"));
    speakThenPause();
    ASSERT_TRUE(turnEnded(*model));
    ASSERT_EQ(model->messages()->count(), 2);
    EXPECT_FALSE(model->messages()->messages().at(1).latencyMs);
}

// ---- Entering, leaving and stopping -----------------------------------------------------------

TEST_F(VoiceTurnsTest, EnteringTurnsOnSpokenRepliesAndListens)
{
    const auto model = voiceModel();
    listen(*model);
    EXPECT_TRUE(model->speakEnabled());
    EXPECT_EQ(model->selectedMode(), QStringLiteral("Voice"));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Listening"));
    EXPECT_EQ(records(QStringLiteral("voice.")),
              (QStringList{QStringLiteral("CRUMB voice.enter"), QStringLiteral("CRUMB voice.listening")}));
    // The watch shows the microphone's level.
    script({0.3f, 0.3f});
    ASSERT_TRUE(waitUntil([&] { return qAbs(model->audioLevel() - 0.3) < 1e-4; }));
}

TEST_F(VoiceTurnsTest, ARefusedMicrophoneLeavesVoiceModeAndSaysWhere)
{
    for (const char *language : {"en", "es"}) {
        SCOPED_TRACE(language);
        OrvantaL10n::shared().setManual(QLatin1String(language));
        microphone->grantAccess = false;
        const auto model = voiceModel();
        runTask(model->toggleListenTask());
        EXPECT_FALSE(model->voiceMode());
        EXPECT_EQ(model->stepLine(), QLatin1String(language) == QLatin1String("es")
                                         ? QStringLiteral("Micrófono bloqueado en Ajustes del sistema")
                                         : QStringLiteral("Microphone blocked in System Settings"));
        // What the entry had turned on stays so.
        EXPECT_TRUE(model->speakEnabled());
        EXPECT_EQ(model->selectedMode(), QStringLiteral("Voice"));
        EXPECT_EQ(model->state(), KavrinState::idle);
    }
    EXPECT_EQ(records(QStringLiteral("voice.mic_denied")).size(), 2);
    EXPECT_EQ(records(QStringLiteral("voice.mic_denied")).first(), QStringLiteral("ERROR voice.mic_denied"));
}

TEST_F(VoiceTurnsTest, AnUnusableChatModelKeepsVoiceModeOff)
{
    const auto model = voiceModel();
    QFile::remove(modelsDir() + QStringLiteral("/chat-a.gguf"));
    runTask(model->toggleListenTask());
    EXPECT_FALSE(model->voiceMode());
    EXPECT_FALSE(model->speakEnabled());
    EXPECT_EQ(microphone->accessRequests, 0);
    EXPECT_EQ(lines(*model), QStringList{QStringLiteral("system: To begin, download the local model suite optimized for this computer.")});
}

TEST_F(VoiceTurnsTest, PressingWithNothingHeardLeavesVoiceModeAtOnce)
{
    const auto model = voiceModel();
    listen(*model);
    runTask(model->toggleListenTask());
    EXPECT_FALSE(model->voiceMode());
    EXPECT_FALSE(model->speakEnabled());
    EXPECT_EQ(model->selectedMode(), QStringLiteral("Chat"));
    EXPECT_EQ(model->state(), KavrinState::idle);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    EXPECT_FALSE(model->media()->micOn());
    EXPECT_TRUE(engine().requests().isEmpty());
    // The watch is gone with the microphone.
    const int looks = scripted->looks;
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(scripted->looks, looks);
}

TEST_F(VoiceTurnsTest, PressingAfterSpeechSendsItWaitsForTheReplyAndThenLeaves)
{
    const auto model = voiceModel();
    listen(*model);
    hear(QStringLiteral("apunta pan"));
    // Speech, then a level the watch never takes for silence.
    script({0.5f});
    script(0.1f, 400);
    ASSERT_TRUE(waitUntil([&] { return scripted->looks > 3; }));

    runTask(model->toggleListenTask());
    EXPECT_EQ(voiceTurns().size(), 1);
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: apunta pan"), QStringLiteral("robot: ") + TestEngine::defaultAnswer()}));
    // The reply was spoken for its hold before voice mode ended.
    const QString hold = QStringLiteral("pause %1").arg(AppModel::localSpeechHold(TestEngine::defaultAnswer()).count());
    const qsizetype pause = scripted->events.indexOf(hold);
    ASSERT_GE(pause, 0) << scripted->events.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(scripted->events.mid(pause), (QStringList{hold, QStringLiteral("state listening"), QStringLiteral("state idle")}));
    EXPECT_EQ(voice->spoken, QStringList{TestEngine::defaultAnswer()});
    EXPECT_FALSE(model->voiceMode());
    EXPECT_FALSE(model->speakEnabled());
    EXPECT_FALSE(model->media()->micOn());
}

TEST_F(VoiceTurnsTest, StopKeepsVoiceModeAndLeavesAThinkingStateAlone)
{
    const auto model = voiceModel();
    ScriptedReply slow = ScriptedReply::json(QJsonDocument(reply(QStringLiteral("Tarde."))).toJson());
    slow.headerDelay = 500ms;
    engine().route("POST", QStringLiteral("/v1/voice/turn"), slow);
    listen(*model);
    hear(QStringLiteral("hola"));
    speakThenPause();
    ASSERT_TRUE(waitUntil([&] { return model->state() == KavrinState::thinking; }));

    model->stop();
    EXPECT_EQ(model->state(), KavrinState::thinking);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Thinking…"));
    EXPECT_TRUE(model->voiceMode());
    EXPECT_FALSE(model->media()->micOn());
    EXPECT_EQ(model->audioLevel(), 0);
    // The turn still ends with its messages, and listens (voice mode is on, the microphone off).
    ASSERT_TRUE(waitUntil([&] { return model->messages()->count() == 2 && model->state() == KavrinState::listening; }));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Listening"));
    EXPECT_FALSE(model->media()->micOn());

    // The next press leaves voice mode.
    runTask(model->toggleListenTask());
    EXPECT_FALSE(model->voiceMode());
    EXPECT_EQ(voiceTurns().size(), 1);
}

TEST_F(VoiceTurnsTest, StopWhileListeningRestsAndExitLeavesVoiceMode)
{
    for (const char *language : {"en", "es"}) {
        SCOPED_TRACE(language);
        OrvantaL10n::shared().setManual(QLatin1String(language));
        const QString ready = QLatin1String(language) == QLatin1String("es") ? QStringLiteral("Listo") : QStringLiteral("Ready");
        const auto model = voiceModel();
        listen(*model);
        script(0.4f, 3);
        ASSERT_TRUE(waitUntil([&] { return scriptDone() && model->audioLevel() > 0; }));
        model->stop();
        EXPECT_EQ(model->state(), KavrinState::idle);
        EXPECT_EQ(model->stepLine(), ready);
        EXPECT_EQ(model->audioLevel(), 0);
        EXPECT_TRUE(model->voiceMode());
        EXPECT_TRUE(model->speakEnabled());
        EXPECT_FALSE(model->media()->micOn());

        model->exitVoiceMode();
        EXPECT_FALSE(model->voiceMode());
        EXPECT_FALSE(model->speakEnabled());
        EXPECT_EQ(model->selectedMode(), QStringLiteral("Chat"));
        EXPECT_EQ(model->stepLine(), ready);
    }
}

// ---- Mended faults --------------------------------------------------------------------------

TEST_F(VoiceTurnsTest, ASecondPressWhileVoiceModeIsBeingEnteredDoesNothing)
{
    const auto model = voiceModel();
    // The gate warms the model up, slowly.
    model->models()->setModelInRAM(false);
    ScriptedReply slow = ScriptedReply::json(QJsonDocument(reply(QStringLiteral("ok"))).toJson());
    slow.headerDelay = 300ms;
    engine().route("POST", QStringLiteral("/v1/voice/turn"), slow);

    model->toggleListen();
    ASSERT_TRUE(engine().waitForRequests(1));
    runTask(model->toggleListenTask());
    ASSERT_TRUE(waitUntil([&] { return model->state() == KavrinState::listening; }));
    // Leave time for a second entry to show itself.
    waitUntil([] { return false; }, 400ms);

    EXPECT_TRUE(model->voiceMode());
    EXPECT_TRUE(model->media()->micOn());
    EXPECT_EQ(model->stepLine(), QStringLiteral("Listening"));
    EXPECT_EQ(microphone->accessRequests, 1);
    EXPECT_EQ(engine().requests(QStringLiteral("/v1/voice/turn")).size(), 1);
    EXPECT_EQ(records(QStringLiteral("voice.enter")).size(), 1);
    EXPECT_TRUE(records(QStringLiteral("voice.mic_denied")).isEmpty());
}

TEST_F(VoiceTurnsTest, ALateTurnLeavesTheRecorderAndBusyFlagOfANewerOneAlone)
{
    const auto model = voiceModel();
    engine().route("POST", QStringLiteral("/v1/voice/turn"), [](const test::RecordedRequest &request) {
        const bool first = request.jsonObject().value(QStringLiteral("text_fallback")).toString().endsWith(QLatin1String("primera"));
        ScriptedReply answer = ScriptedReply::json(
            QJsonDocument(reply(first ? QStringLiteral("Uno.") : QStringLiteral("Dos."))).toJson(QJsonDocument::Compact));
        answer.headerDelay = first ? 2000ms : 4000ms;
        return answer;
    });
    listen(*model);
    hear(QStringLiteral("primera"));
    speakThenPause();
    ASSERT_TRUE(engine().waitForRequests(1));

    // Out of voice mode while the first turn waits, and straight back in for a second one.
    model->exitVoiceMode();
    listen(*model);
    hear(QStringLiteral("segunda"));
    speakThenPause();
    ASSERT_TRUE(engine().waitForRequests(2));
    ASSERT_EQ(model->messages()->count(), 0) << "the first turn ended before the second began";
    ASSERT_TRUE(model->media()->recorder().paused());

    // The first answer arrives: its messages are shown, the second turn keeps what it holds.
    ASSERT_TRUE(waitUntil([&] { return model->messages()->count() == 2; }));
    waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(model->media()->recorder().paused());
    EXPECT_EQ(voiceTurns().size(), 2);
    EXPECT_EQ(model->messages()->count(), 2);

    ASSERT_TRUE(waitUntil([&] { return model->messages()->count() == 4 && !model->media()->recorder().paused(); }));
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: primera"), QStringLiteral("robot: Uno."),
                                          QStringLiteral("user: segunda"), QStringLiteral("robot: Dos.")}));
    EXPECT_EQ(model->state(), KavrinState::listening);
}

// A spoken turn still waiting for its answer when a new chat starts ends with the old
// conversation: its request is given up, the recorder is given back, and nothing of it is added
// to the new one.
TEST_F(VoiceTurnsTest, ANewChatEndsASpokenTurnStillWaitingForItsAnswer)
{
    const auto model = voiceModel();
    ScriptedReply late = ScriptedReply::json(QJsonDocument(reply(QStringLiteral("ANSWER TO: OLD QUESTION"))).toJson(QJsonDocument::Compact));
    late.headerDelay = 60s;
    engine().route("POST", QStringLiteral("/v1/voice/turn"), late);
    listen(*model);
    hear(QStringLiteral("OLD QUESTION"));
    speakThenPause();
    ASSERT_TRUE(waitUntil([&] { return voiceTurns().size() == 1; }));
    ASSERT_TRUE(model->media()->recorder().paused());

    model->newSession();

    ASSERT_TRUE(waitUntil([&] { return !model->media()->recorder().paused(); }));
    EXPECT_TRUE(lines(*model).isEmpty());
    EXPECT_EQ(readFile(historyPath()), QByteArray("[]"));
    EXPECT_EQ(model->state(), KavrinState::idle);
    EXPECT_FALSE(model->voiceMode());
    EXPECT_TRUE(model->kavrinOnline());
    EXPECT_TRUE(records(QStringLiteral("voice.turn")).isEmpty());
}

// A new chat while a long spoken answer is still being decoded: the ended turn gives the
// recorder back at once, and once decoded it leaves alone the reply the new conversation is
// playing by then.
TEST_F(VoiceTurnsTest, ANewChatWhileALongAnswerIsDecodedLeavesTheNewConversationsTurnAlone)
{
    const auto model = voiceModel();
    // The old question's answer carries a minute of audio (decoded off the GUI thread), the new
    // one's five seconds.
    engine().route("POST", QStringLiteral("/v1/voice/turn"), [](const test::RecordedRequest &request) {
        const bool old = request.jsonObject().value(QStringLiteral("text_fallback")).toString().endsWith(QLatin1String("vieja"));
        QJsonObject answer = reply(old ? QStringLiteral("Respuesta vieja.") : QStringLiteral("Respuesta nueva."));
        answer.insert(QStringLiteral("audio_base64"), replyAudio(old ? 60 : 5));
        return ScriptedReply::json(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    });
    // As the old answer shows, its audio is yet to be decoded: the decode is held there, and a
    // new chat starts.
    std::optional<test::GlobalPoolHold> pool;
    QObject::connect(model->messages(), &ChatMessageList::rowsInserted, model.get(), [&] {
        if (pool || lines(*model).constLast() != QStringLiteral("robot: Respuesta vieja."))
            return;
        pool.emplace();
        QMetaObject::invokeMethod(model.get(), [m = model.get()] { m->newSession(); }, Qt::QueuedConnection);
    });
    listen(*model);
    hear(QStringLiteral("la pregunta vieja"));
    speakThenPause();
    ASSERT_TRUE(waitUntil([&] { return pool && lines(*model).isEmpty(); }));
    EXPECT_FALSE(model->media()->recorder().paused()) << "the recorder is the new conversation's at once";

    // The new conversation's spoken turn: its reply plays, held within its two seconds.
    runTask(model->toggleListenTask());   // the microphone left on: this press puts it away
    listen(*model);
    holdPauses();
    hear(QStringLiteral("la pregunta nueva"));
    speakThenPause();
    ASSERT_TRUE(waitUntil([&] { return speaker->plays == 1 && scripted->held; }));
    EXPECT_TRUE(voiceTurns().constLast().contains(QStringLiteral("audio_base64"))) << "its words were recorded";

    // Now the old answer is decoded.
    pool->release();
    ASSERT_TRUE(waitUntil([&] {
        return !records(QStringLiteral("chat.turn.ended_with_conversation")).isEmpty()
            || speaker->events.constLast() != QStringLiteral("playback started");
    }));
    EXPECT_EQ(speaker->events.constLast(), QStringLiteral("playback started")) << "the old turn stopped the new reply";
    EXPECT_EQ(speaker->plays, 1);

    releasePauses();
    ASSERT_TRUE(turnEnded(*model, 2));
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: la pregunta nueva"), QStringLiteral("robot: Respuesta nueva.")}));
    EXPECT_EQ(savedLines(), lines(*model));
}

// A spoken turn the engine fails with a server error while a new chat starts: what the turn's
// probe finds is kept, but the new conversation's status line is not the old turn's to change,
// nor is a boot started for it.
TEST_F(VoiceTurnsTest, ANewChatWhileAFailedTurnProbesTheEngineLeavesTheStatusLineAlone)
{
    const auto model = voiceModel();
    newChatWhileAFailedTurnProbes(*model);
    QSignalSpy probed(model.get(), &AppModel::engineProbeChanged);
    listen(*model);
    hear(QStringLiteral("¿Sigues ahí?"));
    speakThenPause();

    ASSERT_TRUE(waitUntil(
        [&] {
            return !records(QStringLiteral("chat.turn.ended_with_conversation")).isEmpty()
                || model->stepLine() == QStringLiteral("Engine offline");
        },
        20s));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    EXPECT_GE(probed.size(), 1);
    EXPECT_FALSE(model->booting());
    EXPECT_TRUE(records(QStringLiteral("boot.start")).isEmpty());
    EXPECT_FALSE(model->media()->recorder().paused());
    EXPECT_TRUE(lines(*model).isEmpty());
    EXPECT_EQ(readFile(historyPath()), QByteArray("[]"));
}

TEST_F(VoiceTurnsTest, AMissingMicrophoneIsSaidInVoiceModeNotBlamedOnSettings)
{
    microphone->outcome = FakeMicrophone::Stream::StartResult::NoDevice;
    for (const char *language : {"en", "es"}) {
        SCOPED_TRACE(language);
        OrvantaL10n::shared().setManual(QLatin1String(language));
        const auto model = voiceModel();
        runTask(model->toggleListenTask());
        // Voice mode stays, so its screen can say it; nothing to allow in any settings.
        EXPECT_TRUE(model->voiceMode());
        EXPECT_FALSE(model->media()->micOn());
        EXPECT_TRUE(model->media()->micMissing());
        EXPECT_FALSE(model->media()->micPermissionDenied());
        EXPECT_EQ(model->state(), KavrinState::idle);
        EXPECT_EQ(model->stepLine(), QLatin1String(language) == QLatin1String("es")
                                         ? QStringLiteral("No se encontró ningún micrófono")
                                         : QStringLiteral("No microphone found"));
        // The microphone button (or Back) leaves voice mode.
        runTask(model->toggleListenTask());
        EXPECT_FALSE(model->voiceMode());
    }
    EXPECT_EQ(records(QStringLiteral("voice.mic_missing")),
              QStringList(2, QStringLiteral("WARN voice.mic_missing")));
    EXPECT_TRUE(records(QStringLiteral("voice.mic_denied")).isEmpty());

    // A microphone plugged in since is used at the next try, and the missing mark goes.
    microphone->outcome = FakeMicrophone::Stream::StartResult::Started;
    const auto model = voiceModel();
    runTask(model->toggleListenTask());
    EXPECT_TRUE(model->media()->micOn());
    EXPECT_FALSE(model->media()->micMissing());
}

TEST_F(VoiceTurnsTest, ACameraThatIsMissingOrRefusedIsSaidInTheChatToo)
{
    const struct
    {
        const char *language;
        CameraDevice::StartResult outcome;
        bool granted;
        const char *said;
        bool missing;
    } cases[] = {
        {"en", CameraDevice::StartResult::NoCamera, true, "No camera found", true},
        {"es", CameraDevice::StartResult::NoCamera, true, "No se encontró ninguna cámara", true},
        // A refusal keeps its own words.
        {"en", CameraDevice::StartResult::Refused, true, "Camera blocked in System Settings", false},
        {"es", CameraDevice::StartResult::Started, false, "Cámara bloqueada en Ajustes del sistema", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.language << " " << int(c.outcome) << " " << c.granted);
        OrvantaL10n::shared().setManual(QLatin1String(c.language));
        camera->outcome = c.outcome;
        camera->grantAccess = c.granted;
        const auto model = voiceModel();
        runTask(model->toggleCameraTask());
        EXPECT_FALSE(model->media()->cameraOn());
        EXPECT_EQ(model->media()->cameraMissing(), c.missing);
        EXPECT_EQ(model->stepLine(), QString::fromUtf8(c.said));
        // The chat shows no status line: the same words come as a system message there.
        EXPECT_EQ(lines(*model), QStringList{QStringLiteral("system: ") + QString::fromUtf8(c.said)});
    }
}

// ---- Camera ---------------------------------------------------------------------------------

TEST_F(VoiceTurnsTest, TheCameraSwitchSaysWhatHappened)
{
    struct Step
    {
        const char *language;
        bool voiceMode;
        bool granted;
        const char *on;    // after switching on (or trying to)
        const char *off;   // after switching off
    };
    const Step steps[] = {
        {"en", false, true, "Local camera to see the scene", "Ready"},
        {"es", false, true, "Cámara local para ver la escena", "Listo"},
        {"en", true, true, "Local camera to see the scene", "Listening"},
        {"es", true, true, "Cámara local para ver la escena", "Escuchando"},
        {"en", false, false, "Camera blocked in System Settings", nullptr},
        {"es", false, false, "Cámara bloqueada en Ajustes del sistema", nullptr},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(::testing::Message() << s.language << s.voiceMode << s.granted);
        OrvantaL10n::shared().setManual(QLatin1String(s.language));
        camera->grantAccess = s.granted;
        const auto model = voiceModel();
        if (s.voiceMode)
            listen(*model);
        runTask(model->toggleCameraTask());
        EXPECT_EQ(model->media()->cameraOn(), s.granted);
        EXPECT_EQ(model->stepLine(), QString::fromUtf8(s.on));
        if (!s.off)
            continue;
        runTask(model->toggleCameraTask());
        EXPECT_FALSE(model->media()->cameraOn());
        EXPECT_EQ(model->stepLine(), QString::fromUtf8(s.off));
        // Voice mode and the camera are independent.
        EXPECT_EQ(model->voiceMode(), s.voiceMode);
    }
    EXPECT_TRUE(records(QStringLiteral("voice.")).size() == 4);   // two entries, nothing from the camera
}

} // namespace
