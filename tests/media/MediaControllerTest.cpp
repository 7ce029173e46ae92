/*
 * Tests MediaController against in-memory fakes of the microphone, camera, speech recognisers and
 * settings opener, all built over shared state objects that each test sets before a call and reads
 * after it. Tests run the controller's coroutines with runTask and feed audio, frames, recognition
 * results or photos through the fakes' static helpers. They then check the controller's flags, its
 * recorder and the log records, each read as "LEVEL message". Microphone cases cover rate, level,
 * recognition, stopping, denial and overlapping starts. Camera cases cover frame-to-JPEG, the
 * retry wait, the still-photo fallback and release on stop, and a last test runs the system's real
 * devices, where absence is allowed.
 */
#include "MediaController.h"

#include "FakeMediaDevices.h"
#include "LogRecords.h"
#include "OrvantaTest.h"
#include "audio/MediaModule.h"
#include "TestFrames.h"

#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace std::chrono_literals;
using orvanta::test::FakeCamera;
using orvanta::test::FakeMicrophone;
using orvanta::test::FakeRecognizers;
using orvanta::test::makeBgraFrame;
using orvanta::test::OrvantaTest;
using orvanta::test::RecordingSettingsOpener;
using orvanta::test::runTask;
using orvanta::test::waitUntil;

namespace {

using StartResult = AudioInput::Stream::StartResult;
using Pane = SystemSettingsOpener::Pane;

class MediaControllerTest : public OrvantaTest
{
protected:
    // Each call makes fresh fakes over the same shared states, so a replacement controller sees
    // the settings and counters the test already holds. The language lambda captures this and
    // reads the member when called, not when built.
    std::unique_ptr<MediaController> makeController(std::chrono::milliseconds frameRetryDelay = 30ms)
    {
        MediaController::Devices devices;
        devices.microphone = std::make_unique<FakeMicrophone>(mic);
        devices.camera = std::make_unique<FakeCamera>(camera);
        devices.recognizers = FakeRecognizers::factory(recognizers);
        devices.settings = std::make_unique<RecordingSettingsOpener>(openedPanes);
        return std::make_unique<MediaController>(std::move(devices), [this] { return language; }, nullptr,
                                                 frameRetryDelay);
    }

    // "LEVEL message" of every log record so far.
    static QStringList records()
    {
        QStringList out;
        // Reads every record written so far, so tests that need only their own records take a
        // slice with mid() or check contains().
        for (const test::LogRecord &record : test::logRecords())
            out.append(record.written());
        return out;
    }

    // What every stop leaves, running or not.
    void expectStopped(const QString &transcription)
    {
        // These hold after a stop whether or not anything ran: the level is zero, the recorder is
        // empty and no longer paused, and the transcription is left as it was.
        EXPECT_FALSE(media->micOn());
        EXPECT_EQ(media->level(), 0.0f);
        EXPECT_EQ(media->recorder().count(), 0);
        EXPECT_FALSE(media->recorder().paused());
        EXPECT_EQ(media->liveTranscription(), transcription);
    }

    // Tests change these fields before starting a device; the fake reads them through the shared
    // pointer when it is called.
    std::shared_ptr<FakeMicrophone::State> mic = std::make_shared<FakeMicrophone::State>();
    std::shared_ptr<FakeCamera::State> camera = std::make_shared<FakeCamera::State>();
    std::shared_ptr<FakeRecognizers::State> recognizers = std::make_shared<FakeRecognizers::State>();
    std::shared_ptr<QList<Pane>> openedPanes = std::make_shared<QList<Pane>>();
    QString language = QStringLiteral("es");
    // Declared after the states so they are already built when makeController() copies their
    // pointers; members are initialised in declaration order, so placed earlier it would hand the
    // fakes null states.
    std::unique_ptr<MediaController> media = makeController();
};

// Microphone

TEST_F(MediaControllerTest, StartingTheMicrophoneRecordsAtTheInputsRate)
{
    mic->sampleRate = 44100;
    // Start must clear both of these: the transcription becomes empty and the pause is lifted.
    media->setLiveTranscription(QStringLiteral("old words"));
    media->recorder().setPaused(true);
    QSignalSpy micOn(media.get(), &MediaController::micOnChanged);

    runTask(media->startMic());

    EXPECT_TRUE(media->micOn());
    EXPECT_EQ(micOn.count(), 1);
    EXPECT_FALSE(media->micPermissionDenied());
    EXPECT_EQ(media->recorder().sampleRate(), 44100);
    EXPECT_FALSE(media->recorder().paused());
    EXPECT_EQ(media->liveTranscription(), QString());
    EXPECT_EQ(mic->running, 1);
    EXPECT_EQ(records(), (QStringList{"CRUMB 🍞 mic.start", "CRUMB 🍞 mic.on rate=44100"}));
}

TEST_F(MediaControllerTest, AnInputWithoutARateRecordsAtFortyEightKilohertz)
{
    // A rate of zero from the input falls back to 48000 for the recorder and the log line.
    mic->sampleRate = 0;

    runTask(media->startMic());

    EXPECT_EQ(media->recorder().sampleRate(), 48000);
    EXPECT_TRUE(records().contains(QStringLiteral("CRUMB 🍞 mic.on rate=48000")));
}

TEST_F(MediaControllerTest, TheRecognitionLocaleFollowsTheInterfaceLanguage)
{
    struct Case
    {
        const char *language;
        const char *locale;
    };
    // Only the exact lowercase "es" or an "es-" tag maps to es-ES: "es-MX" gives es-ES, while
    // "ES", "fr" and the empty string all fall to en-US.
    for (const Case c : {Case{"es", "es-ES"}, Case{"es-MX", "es-ES"}, Case{"en", "en-US"}, Case{"fr", "en-US"},
                         Case{"", "en-US"}, Case{"ES", "en-US"}})
        EXPECT_EQ(MediaController::recognitionLocale(QString::fromLatin1(c.language)), QString::fromLatin1(c.locale))
            << c.language;

    // Read again at every start.
    runTask(media->startMic());
    // Between the two starts the fixture's language changes, and because the controller calls the
    // lambda at each start, the second start asks for en-US.
    media->stopMic();
    language = QStringLiteral("en");
    runTask(media->startMic());
    EXPECT_EQ(recognizers->asked, (QStringList{"es-ES", "en-US"}));
}

TEST_F(MediaControllerTest, TheLevelIsEightTimesTheRmsOfTheNewestBufferUpToOne)
{
    runTask(media->startMic());
    struct Case
    {
        float amplitude;
        float level;
    };
    // A constant buffer has an RMS equal to its amplitude, so the level is min(1, 8 × amplitude):
    // 0.05 gives 0.4, 0.1 gives 0.8, 0.125 reaches exactly 1.0 and 0.9 (7.2) is capped at 1. The
    // zero case last shows the level follows the newest buffer rather than holding a peak.
    for (const Case c : {Case{0.05f, 0.4f}, Case{0.1f, 0.8f}, Case{0.125f, 1.0f}, Case{0.9f, 1.0f}, Case{0.0f, 0.0f}}) {
        FakeMicrophone::play(*mic, std::vector<float>(1024, c.amplitude));
        // The buffer is played on another thread and its level reaches the controller later, so
        // the test polls, and a 1e-5 tolerance absorbs float rounding.
        ASSERT_TRUE(waitUntil([&] { return std::abs(media->level() - c.level) < 1e-5f; }, 5s))
            << "amplitude " << c.amplitude << " gave " << media->level();
    }
    // Five buffers of 1024 samples each went into an unpaused recorder.
    EXPECT_EQ(media->recorder().count(), 5 * 1024);
}

TEST_F(MediaControllerTest, APausedRecorderKeepsNothingWhileTheLevelFollowsTheVoice)
{
    runTask(media->startMic());
    // Pausing only stops the recorder from keeping samples; the level is still computed from every
    // buffer.
    media->recorder().setPaused(true);

    FakeMicrophone::play(*mic, std::vector<float>(1024, 0.05f));

    ASSERT_TRUE(waitUntil([&] { return media->level() > 0.39f; }, 5s));
    EXPECT_EQ(media->recorder().count(), 0);
}

TEST_F(MediaControllerTest, TheRecogniserHearsTheMicrophoneAndItsWordsBecomeTheLiveTranscription)
{
    // Installing es-ES lets the fixture's "es" language get a recogniser.
    recognizers->installed = {QStringLiteral("es-ES")};
    runTask(media->startMic());
    ASSERT_TRUE(recognizers->request);
    EXPECT_TRUE(recognizers->request->shouldReportPartialResults());
    EXPECT_TRUE(recognizers->request->requiresOnDeviceRecognition());

    FakeMicrophone::play(*mic, std::vector<float>(1024, 0.1f));
    FakeRecognizers::say(*recognizers, QStringLiteral("hola"));
    FakeRecognizers::say(*recognizers, QStringLiteral("hola qué tal"));

    // play() waits for the tap to run, so the recogniser has already counted every sample of the
    // buffer when it returns.
    EXPECT_EQ(recognizers->samplesHeard, 1024);
    ASSERT_TRUE(waitUntil([&] { return media->liveTranscription() == QStringLiteral("hola qué tal"); }, 5s));

    // Stopping ends the request's audio, cancels the recognition and releases it, yet the last
    // words stay as the transcription.
    media->stopMic();
    EXPECT_TRUE(recognizers->request->audioEnded());
    EXPECT_EQ(recognizers->cancelled, 1);
    EXPECT_EQ(recognizers->live, 0);
    EXPECT_EQ(media->liveTranscription(), QStringLiteral("hola qué tal"));
}

TEST_F(MediaControllerTest, WithoutARecogniserRecordingAndTheLevelStillWork)
{
    // The locale is still asked for, but with none installed no recogniser runs, and recording
    // goes on without one.
    runTask(media->startMic());   // nothing installed, as on this desktop

    FakeMicrophone::play(*mic, std::vector<float>(3000, 0.1f));

    EXPECT_TRUE(media->micOn());
    EXPECT_EQ(recognizers->asked, QStringList{"es-ES"});
    ASSERT_TRUE(waitUntil([&] { return media->level() > 0.79f; }, 5s));
    // 3000 samples in an unpaused recorder are enough to produce a WAV.
    EXPECT_TRUE(media->recorder().consumeWav().has_value());
}

TEST_F(MediaControllerTest, StoppingTearsEverythingDownAndLeavesTheTranscription)
{
    recognizers->installed = {QStringLiteral("es-ES")};
    runTask(media->startMic());
    FakeMicrophone::play(*mic, std::vector<float>(1024, 0.1f));
    // Waiting for a nonzero level ensures the buffer reached the controller before the stop, so
    // the stop really has something to clear.
    ASSERT_TRUE(waitUntil([&] { return media->level() > 0; }, 5s));
    media->setLiveTranscription(QStringLiteral("dime"));
    media->recorder().setPaused(true);

    media->stopMic();

    expectStopped(QStringLiteral("dime"));
    EXPECT_EQ(mic->running, 0);
    EXPECT_EQ(recognizers->live, 0);
}

TEST_F(MediaControllerTest, StoppingWithNothingRunningIsHarmless)
{
    media->setLiveTranscription(QStringLiteral("sigue"));
    // Ten samples in a paused recorder, with no microphone started, test that stopMic() still
    // empties and unpauses it.
    media->recorder().append(std::vector<float>(10, 0.5f));
    media->recorder().setPaused(true);

    media->stopMic();

    expectStopped(QStringLiteral("sigue"));
}

TEST_F(MediaControllerTest, ALevelOnItsWayWhenTheMicrophoneStopsIsDropped)
{
    runTask(media->startMic());
    FakeMicrophone::play(*mic, std::vector<float>(1024, 0.5f));   // posted, not yet shown

    media->stopMic();
    // Two passes of the event loop give any posted level update its chance to run; it must not
    // replace the zero that stopMic() set.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(media->level(), 0.0f);
}

TEST_F(MediaControllerTest, RefusedAccessSetsTheFlagAndStartsNothing)
{
    // With access refused the microphone is never opened and no recogniser is asked for; even the
    // mic.start crumb is missing, as it is written only after access is granted.
    mic->grantAccess = false;

    runTask(media->startMic());

    EXPECT_TRUE(media->micPermissionDenied());
    EXPECT_FALSE(media->micOn());
    EXPECT_EQ(mic->opened, 0);
    EXPECT_TRUE(recognizers->asked.isEmpty());
    EXPECT_EQ(records(), QStringList{"ERROR mic.denied"});
}

TEST_F(MediaControllerTest, AMicrophoneTheSystemWillNotOpenCountsAsDenied)
{
    recognizers->installed = {QStringLiteral("es-ES")};
    // A Refused start after access was granted is also reported as denied, following the mic.start
    // crumb.
    mic->outcome = StartResult::Refused;

    runTask(media->startMic());

    EXPECT_TRUE(media->micPermissionDenied());
    EXPECT_FALSE(media->micOn());
    EXPECT_EQ(recognizers->live, 0);
    EXPECT_EQ(records(), (QStringList{"CRUMB 🍞 mic.start", "ERROR mic.denied"}));
}

TEST_F(MediaControllerTest, ALaterGrantedStartClearsTheDeniedFlagEvenWhenTheMicrophoneThenFails)
{
    recognizers->installed = {QStringLiteral("es-ES")};
    mic->grantAccess = false;
    runTask(media->startMic());
    ASSERT_TRUE(media->micPermissionDenied());

    mic->grantAccess = true;
    // Access is granted this time, which clears the earlier denial even though the start then
    // fails; the fake's error text is logged after mic.start.fail.
    mic->outcome = StartResult::Failed;
    runTask(media->startMic());

    EXPECT_FALSE(media->micPermissionDenied());
    EXPECT_FALSE(media->micOn());
    EXPECT_TRUE(records().contains(QStringLiteral("ERROR mic.start.fail No microphone is connected")));
    // The recognition of the failed start stays until the next stop.
    EXPECT_EQ(recognizers->live, 1);
    media->stopMic();
    EXPECT_EQ(recognizers->live, 0);
}

TEST_F(MediaControllerTest, TwoQuickStartsMakeOneMicrophoneAndStopEndsIt)
{
    // With access held, the second start returns at once and the third finds the microphone
    // running, so there is one access request, one open and one running stream.
    FakeMicrophone::holdAccess(*mic);
    auto first = media->startMic();
    runTask(media->startMic());   // returns at once: one start is already waiting
    FakeMicrophone::release(*mic, true);
    runTask(std::move(first));
    runTask(media->startMic());   // and one is running

    EXPECT_EQ(mic->accessRequests, 1);
    EXPECT_EQ(mic->opened, 1);
    EXPECT_EQ(mic->running, 1);

    media->stopMic();
    EXPECT_EQ(mic->running, 0);
    EXPECT_FALSE(media->micOn());
}

TEST_F(MediaControllerTest, AStopWhileTheStartWaitsForAccessAbandonsIt)
{
    FakeMicrophone::holdAccess(*mic);
    // The stop comes while the start waits for access; after release the start opens nothing and
    // writes no record at all.
    auto start = media->startMic();

    media->stopMic();
    FakeMicrophone::release(*mic, true);
    runTask(std::move(start));

    EXPECT_EQ(mic->opened, 0);
    EXPECT_FALSE(media->micOn());
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(MediaControllerTest, AStartAfterSuchAStopRevivesTheWaitingStart)
{
    FakeMicrophone::holdAccess(*mic);
    auto start = media->startMic();
    media->stopMic();
    // This start returns without waiting for access, and the earlier start, once released, opens
    // the microphone and turns it on.
    runTask(media->startMic());

    FakeMicrophone::release(*mic, true);
    runTask(std::move(start));

    EXPECT_EQ(mic->opened, 1);
    EXPECT_TRUE(media->micOn());
}

TEST_F(MediaControllerTest, TheControllerCanGoWhileAStartWaits)
{
    FakeMicrophone::holdAccess(*mic);
    auto start = media->startMic();

    // The controller is destroyed while the start waits; after release the resumed start opens
    // nothing.
    media.reset();
    FakeMicrophone::release(*mic, true);
    runTask(std::move(start));

    EXPECT_EQ(mic->opened, 0);
}

// Camera

TEST_F(MediaControllerTest, StartingTheCameraTurnsItOn)
{
    runTask(media->startCamera());

    EXPECT_TRUE(media->cameraOn());
    EXPECT_EQ(records(), (QStringList{"CRUMB 🍞 cam.start", "CRUMB 🍞 cam.on"}));
}

TEST_F(MediaControllerTest, ARefusedOrMissingCameraStaysOff)
{
    struct Case
    {
        bool granted;
        CameraDevice::StartResult outcome;
        QStringList logged;
    };
    // Refused access logs only the denial; a Refused start logs the crumb and then the denial;
    // NoCamera logs the crumb alone with no error. Each case compares only the records it added.
    const std::vector<Case> cases = {
        {false, CameraDevice::StartResult::Started, {"ERROR cam.denied"}},
        {true, CameraDevice::StartResult::Refused, {"CRUMB 🍞 cam.start", "ERROR cam.denied"}},
        {true, CameraDevice::StartResult::NoCamera, {"CRUMB 🍞 cam.start"}},
    };
    for (const Case &c : cases) {
        const qsizetype before = records().size();
        camera->grantAccess = c.granted;
        camera->outcome = c.outcome;

        runTask(media->startCamera());

        EXPECT_FALSE(media->cameraOn());
        EXPECT_EQ(records().mid(before), c.logged);
    }
    EXPECT_FALSE(media->micOn());
}

TEST_F(MediaControllerTest, MicrophoneAndCameraAreIndependent)
{
    runTask(media->startMic());
    runTask(media->startCamera());

    // Stopping the camera leaves the microphone on, and stopping the microphone leaves the camera
    // on.
    media->stopCamera();
    EXPECT_TRUE(media->micOn());
    runTask(media->startCamera());
    media->stopMic();
    EXPECT_TRUE(media->cameraOn());
}

TEST_F(MediaControllerTest, TheNewestFrameComesOutAsJpeg)
{
    runTask(media->startCamera());
    FakeCamera::deliver(*camera, makeBgraFrame(QSize(40, 30), Qt::red, Qt::red));
    // Blue is delivered last, so the JPEG must come from it; a blue channel over 200 at the centre
    // allows for JPEG loss. The log line carries the byte count.
    FakeCamera::deliver(*camera, makeBgraFrame(QSize(40, 30), Qt::blue, Qt::blue));

    const std::optional<QByteArray> jpeg = runTask(media->captureJPEG());

    ASSERT_TRUE(jpeg.has_value());
    const QImage picture = QImage::fromData(*jpeg, "JPEG");
    EXPECT_EQ(picture.size(), QSize(40, 30));
    EXPECT_GT(picture.pixelColor(20, 15).blue(), 200);
    EXPECT_EQ(records().last(), QStringLiteral("CRUMB 🍞 cam.jpeg.frame bytes=%1").arg(jpeg->size()));
}

TEST_F(MediaControllerTest, WithTheCameraOffThereIsNoPictureAndNoWait)
{
    // The retry delay is set to an hour, so any wait would go far past the 5 s given to runTask; a
    // result in time shows an off camera answers at once, with nothing logged.
    media = makeController(1h);
    FakeCamera::deliver(*camera, makeBgraFrame(QSize(8, 8), Qt::red, Qt::red));

    EXPECT_FALSE(runTask(media->captureJPEG(), 5s).has_value());
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(MediaControllerTest, AFrameThatArrivesDuringTheRetryWaitIsTaken)
{
    runTask(media->startCamera());
    // No frame exists yet, so the capture waits one retry delay before trying again.
    auto capture = media->captureJPEG();   // no frame yet: it waits before trying again

    // The frame arrives inside the wait and is used, so no warning is logged and no still photo is
    // asked for.
    FakeCamera::deliver(*camera, makeBgraFrame(QSize(16, 16), Qt::green, Qt::green));
    const std::optional<QByteArray> jpeg = runTask(std::move(capture), 5s);

    ASSERT_TRUE(jpeg.has_value());
    EXPECT_EQ(QImage::fromData(*jpeg, "JPEG").size(), QSize(16, 16));
    EXPECT_FALSE(records().contains(QStringLiteral("WARN cam.jpeg.no_frame")));
    EXPECT_TRUE(camera->photoRequests.empty());
}

TEST_F(MediaControllerTest, WithoutAnyFrameAStillPhotoIsTaken)
{
    runTask(media->startCamera());
    auto capture = media->captureJPEG();
    // After the retry still finds no frame, a still photo is requested; its bytes are returned as
    // the camera gave them, and the no_frame warning is the last record.
    ASSERT_TRUE(waitUntil([&] { return camera->photoRequests.size() == 1; }, 5s));

    camera->photoRequests.front()(QByteArray("\xFF\xD8 photo"));
    const std::optional<QByteArray> photo = runTask(std::move(capture), 5s);

    EXPECT_EQ(photo, QByteArray("\xFF\xD8 photo"));
    const QStringList logged = records();
    EXPECT_EQ(logged.last(), QStringLiteral("WARN cam.jpeg.no_frame"));
}

TEST_F(MediaControllerTest, AFailedStillPhotoOrNoPhotoOutputGivesNothing)
{
    runTask(media->startCamera());
    auto failed = media->captureJPEG();
    ASSERT_TRUE(waitUntil([&] { return camera->photoRequests.size() == 1; }, 5s));
    // A photo that fails gives nothing; with photo output off the capture gives nothing at once
    // and makes no second request.
    camera->photoRequests.front()(std::nullopt);
    EXPECT_FALSE(runTask(std::move(failed), 5s).has_value());

    camera->canPhoto = false;
    EXPECT_FALSE(runTask(media->captureJPEG(), 5s).has_value());
    EXPECT_EQ(camera->photoRequests.size(), 1u);
}

TEST_F(MediaControllerTest, ASecondPictureRequestSharesThePendingStillPhoto)
{
    runTask(media->startCamera());
    auto first = media->captureJPEG();
    ASSERT_TRUE(waitUntil([&] { return camera->photoRequests.size() == 1; }, 5s));
    auto second = media->captureJPEG();
    // The second request also logs no_frame but waits on the photo already asked for instead of
    // asking again, so one answer serves both.
    ASSERT_TRUE(waitUntil([&] { return records().count(QStringLiteral("WARN cam.jpeg.no_frame")) == 2; }, 5s));

    camera->photoRequests.front()(QByteArray("jpeg"));

    EXPECT_EQ(runTask(std::move(first), 5s), QByteArray("jpeg"));
    EXPECT_EQ(runTask(std::move(second), 5s), QByteArray("jpeg"));
    EXPECT_EQ(camera->photoRequests.size(), 1u);
}

TEST_F(MediaControllerTest, StoppingTheCameraReleasesEveryPictureRequestAndForgetsTheFrame)
{
    runTask(media->startCamera());
    auto first = media->captureJPEG();
    auto second = media->captureJPEG();
    ASSERT_TRUE(waitUntil([&] { return records().count(QStringLiteral("WARN cam.jpeg.no_frame")) == 2; }, 5s));
    // The frame comes only after both requests are waiting on the photo, so it does not answer
    // them; the stop then releases both with nothing and drops the frame.
    FakeCamera::deliver(*camera, makeBgraFrame(QSize(8, 8), Qt::red, Qt::red));

    media->stopCamera();

    EXPECT_FALSE(runTask(std::move(first), 5s).has_value());
    EXPECT_FALSE(runTask(std::move(second), 5s).has_value());
    EXPECT_FALSE(media->cameraOn());
    EXPECT_FALSE(media->frames().hasFrame());
    EXPECT_EQ(camera->stops, 1);
}

TEST_F(MediaControllerTest, TheSettingsOpenAtTheDevicesPane)
{
    // Audio maps to the microphone pane, Video to the camera pane and Other to the privacy pane.
    media->openSystemSettings(MediaController::MediaType::Audio);
    media->openSystemSettings(MediaController::MediaType::Video);
    media->openSystemSettings(MediaController::MediaType::Other);

    EXPECT_EQ(*openedPanes, (QList<Pane>{Pane::Microphone, Pane::Camera, Pane::Privacy}));
}

// The system's own devices on a machine that may have none.

TEST_F(MediaControllerTest, TheSystemsDevicesReportAbsenceCleanly)
{
    // Runs the platform's real devices. The media module must load, and its error text is printed
    // if it does not.
    MediaController system(MediaController::Devices::system(), [] { return QStringLiteral("en"); });
    QString moduleError;
    ASSERT_NE(MediaModule::api(&moduleError), nullptr) << moduleError.toStdString();

    runTask(system.startMic(), 15s);
    // A machine without a microphone is allowed, but the reason must be logged, either as a denial
    // or as a start failure with a message.
    if (!system.micOn()) {
        const QStringList logged = records();
        EXPECT_TRUE(logged.contains(QStringLiteral("ERROR mic.denied"))
                    || std::any_of(logged.begin(), logged.end(),
                                   [](const QString &r) { return r.startsWith(QStringLiteral("ERROR mic.start.fail ")); }))
            << logged.join(QLatin1Char('\n')).toStdString();
    }
    system.stopMic();
    EXPECT_FALSE(system.micOn());

    runTask(system.startCamera(), 15s);
    // A camera that did not start must give no picture within 5 s.
    if (!system.cameraOn()) {
        EXPECT_FALSE(runTask(system.captureJPEG(), 5s).has_value());
    }
    system.stopCamera();
    EXPECT_FALSE(system.cameraOn());
}

} // namespace
