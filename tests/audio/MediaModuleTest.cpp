#include "audio/AudioInput.h"
#include "audio/AudioOutput.h"
#include "audio/CameraDevice.h"
#include "audio/CameraPresence.h"
#include "audio/MediaModule.h"
#include "audio/SpeechSynthesizer.h"

#include "OrvantaTest.h"
#include "RunTask.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace std::chrono_literals;
using orvanta::test::OrvantaTest;
using orvanta::test::runTask;

namespace {

class MediaModuleTest : public OrvantaTest
{
};

// The real module, as the app finds it: a build without it fails here.
TEST_F(MediaModuleTest, TheModuleLoadsWithEveryDevice)
{
    QString error;
    const MediaModuleApi *api = MediaModule::api(&error);
    ASSERT_NE(api, nullptr) << error.toStdString();

    const std::unique_ptr<AudioInput> microphone(api->microphone());
    const std::unique_ptr<AudioOutput> speaker(api->speaker());
    const std::unique_ptr<CameraDevice> camera(api->camera());
    const std::unique_ptr<SpeechSynthesizer> voice(api->voice());
    EXPECT_TRUE(microphone && speaker && camera && voice);
    EXPECT_FALSE(camera->canCapturePhoto());   // not before it starts
}

// The app asks the kernel whether there is a camera (the capabilities pane must not load the
// module for it): on this machine it finds what Qt Multimedia finds. Nodes that are no video
// devices do not count.
TEST_F(MediaModuleTest, TheCameraIsFoundAsQtMultimediaFindsIt)
{
    const MediaModuleApi *api = MediaModule::api();
    ASSERT_NE(api, nullptr);
    const std::unique_ptr<CameraDevice> camera(api->camera());
    EXPECT_EQ(CameraPresence::anyCamera(), camera->isConnected());
    // What the app's own camera says, without the module.
    EXPECT_EQ(CameraDevice::system()->isConnected(), CameraPresence::anyCamera());

    QTemporaryDir devices;
    ASSERT_TRUE(devices.isValid());
    EXPECT_FALSE(CameraPresence::anyCamera(devices.path()));
    writeFile(devices.path() + QStringLiteral("/video0"), "not a device");
    EXPECT_FALSE(CameraPresence::anyCamera(devices.path()));
}

// Without the module each device fails as a missing one does, with the reason, and the log
// says why once.
TEST_F(MediaModuleTest, WithoutTheModuleEveryDeviceSaysWhy)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    MediaModule::setFolders({empty.path()});

    const std::unique_ptr<AudioInput> microphone = AudioInput::system();
    EXPECT_TRUE(runTask(microphone->requestAccess(), 5s));
    const std::unique_ptr<AudioInput::Stream> stream = microphone->open();
    EXPECT_EQ(stream->start([](std::span<const float>) {}), AudioInput::Stream::StartResult::Failed);
    EXPECT_TRUE(stream->errorString().contains(QStringLiteral("liborvanta_media.so not found")))
        << stream->errorString().toStdString();

    QByteArray silence(400, '\0');
    QBuffer source(&silence);
    source.open(QIODevice::ReadOnly);
    PcmFormat format;
    format.setSampleRate(8000);
    format.setChannelCount(1);
    format.setSampleFormat(PcmFormat::Int16);
    QString error;
    EXPECT_EQ(AudioOutput::system()->play(format, &source, &error), nullptr);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Audio and camera support could not be loaded: "))) << error.toStdString();

    const std::unique_ptr<CameraDevice> camera = CameraDevice::system();
    EXPECT_EQ(camera->start([](const CameraFramePtr &) {}), CameraDevice::StartResult::NoCamera);
    EXPECT_FALSE(camera->canCapturePhoto());
    bool answered = false;
    camera->capturePhoto([&answered](std::optional<QByteArray> jpeg) { answered = !jpeg.has_value(); });
    EXPECT_TRUE(answered);

    EXPECT_EQ(SpeechSynthesizer::system()(), nullptr);

    const QStringList failures = logLines().filter(QStringLiteral("media.module.fail error="));
    ASSERT_EQ(failures.size(), 1) << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(failures.first().contains(QStringLiteral("[ERROR]"))) << failures.first().toStdString();
}

} // namespace
