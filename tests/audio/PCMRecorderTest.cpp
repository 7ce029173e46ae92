#include "audio/PCMRecorder.h"

#include "OrvantaTest.h"
#include "WavReader.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace orvanta;
using orvanta::test::OrvantaTest;
using orvanta::test::readWav;
using orvanta::test::WavFile;

namespace {

class PCMRecorderTest : public OrvantaTest
{
protected:
    // The WAV goes to a file and comes back through the tests' own reader.
    WavFile roundTrip(const QByteArray &wav)
    {
        const QString path = home() + QStringLiteral("/recording.wav");
        writeFile(path, wav);
        QString error;
        const std::optional<WavFile> read = readWav(readFile(path), &error);
        EXPECT_TRUE(read.has_value()) << error.toStdString();
        return read.value_or(WavFile{});
    }
};

TEST_F(PCMRecorderTest, TheMinimumWavHasTheExactHeaderOfSixteenBitMono)
{
    PCMRecorder recorder;
    const std::vector<float> samples(2401, 0.25f);
    recorder.append(samples);

    const std::optional<QByteArray> wav = recorder.consumeWav();

    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(wav->size(), 4846);
    const QByteArray expectedHeader = QByteArray::fromHex("52494646"   // RIFF
                                                          "e6120000"   // 36 + 4802
                                                          "57415645"   // WAVE
                                                          "666d7420"   // "fmt "
                                                          "10000000"   // 16
                                                          "0100"       // integer PCM
                                                          "0100"       // one channel
                                                          "80bb0000"   // 48000
                                                          "00770100"   // 96000
                                                          "0200"       // bytes per frame
                                                          "1000"       // bits
                                                          "64617461"   // data
                                                          "c2120000"); // 4802
    EXPECT_EQ(wav->left(44).toHex(), expectedHeader.toHex());

    const WavFile file = roundTrip(*wav);
    EXPECT_EQ(file.riffSize, 36u + 4802u);
    EXPECT_EQ(file.formatTag, 1);
    EXPECT_EQ(file.channels, 1);
    EXPECT_EQ(file.sampleRate, 48000u);
    EXPECT_EQ(file.byteRate, 96000u);
    EXPECT_EQ(file.blockAlign, 2);
    EXPECT_EQ(file.bitsPerSample, 16);
    EXPECT_EQ(file.dataSize, 4802u);
    ASSERT_EQ(file.samples.size(), 2401u);
    EXPECT_EQ(file.samples.front(), 8191);
    EXPECT_EQ(recorder.count(), 0);
}

TEST_F(PCMRecorderTest, TooShortARecordingMakesNoWavAndIsGoneAllTheSame)
{
    PCMRecorder recorder;
    recorder.append(std::vector<float>(2400, 0.5f));

    EXPECT_FALSE(recorder.consumeWav().has_value());
    EXPECT_EQ(recorder.count(), 0);
    EXPECT_FALSE(recorder.consumeWav().has_value());
}

TEST_F(PCMRecorderTest, TheRateIsWrittenInWholeHertz)
{
    PCMRecorder recorder;
    recorder.setSampleRate(44100.9);
    recorder.append(std::vector<float>(3000, 0.0f));

    const WavFile file = roundTrip(*recorder.consumeWav());

    EXPECT_EQ(file.sampleRate, 44100u);
    EXPECT_EQ(file.byteRate, 88200u);
}

struct ClampCase
{
    float sample;
    qint16 written;
};

TEST_F(PCMRecorderTest, SamplesAreClampedAndTruncatedTowardZero)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::vector<ClampCase> cases = {
        {1.0f, 32767},   {1.5f, 32767},    {nan, 32767},     {inf, 32767},   {-1.0f, -32767},
        {-2.0f, -32767}, {-inf, -32767},   {0.5f, 16383},    {-0.5f, -16383}, {0.0f, 0},
        {0.99999f, 32766}, {-0.00001f, 0}, {0.00003f, 0},    {0.25f, 8191},
    };
    std::vector<float> samples;
    for (const ClampCase &c : cases)
        samples.push_back(c.sample);
    samples.resize(PCMRecorder::minimumWavSamples, 0.0f);
    PCMRecorder recorder;
    recorder.append(samples);

    const WavFile file = roundTrip(*recorder.consumeWav());

    ASSERT_EQ(file.samples.size(), samples.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(file.samples[i], cases[i].written) << "sample " << cases[i].sample;
}

TEST_F(PCMRecorderTest, OnlyTheNewestSamplesAreKept)
{
    // One buffer larger than the bound, then the same amount in small buffers around the ring.
    for (const qsizetype chunk : {PCMRecorder::maxSamples + 1, qsizetype(1024)}) {
        PCMRecorder recorder;
        std::vector<float> samples(size_t(PCMRecorder::maxSamples + 1), 0.1f);
        samples[0] = 0.9f;
        samples[1] = -0.5f;
        samples.back() = 0.5f;
        for (size_t at = 0; at < samples.size(); at += size_t(chunk))
            recorder.append(std::span<const float>(samples).subspan(at, std::min(samples.size() - at, size_t(chunk))));

        EXPECT_EQ(recorder.count(), PCMRecorder::maxSamples) << "chunk " << chunk;
        const WavFile file = roundTrip(*recorder.consumeWav());
        ASSERT_EQ(file.samples.size(), size_t(PCMRecorder::maxSamples));
        EXPECT_EQ(file.samples.front(), -16383) << "chunk " << chunk;
        EXPECT_EQ(file.samples[1], 3276);
        EXPECT_EQ(file.samples.back(), 16383);
        EXPECT_EQ(file.dataSize, 1152000u);
    }
}

TEST_F(PCMRecorderTest, WhilePausedNothingIsKeptButTheLevelStillMoves)
{
    PCMRecorder recorder;
    recorder.setPaused(true);

    EXPECT_FLOAT_EQ(recorder.append(std::vector<float>(1024, 0.5f)), 0.5f);
    EXPECT_EQ(recorder.count(), 0);

    recorder.setPaused(false);
    EXPECT_FLOAT_EQ(recorder.append(std::vector<float>{3.0f, -4.0f}), std::sqrt(12.5f));
    EXPECT_EQ(recorder.count(), 2);
    EXPECT_FLOAT_EQ(recorder.append({}), 0.0f);
}

TEST_F(PCMRecorderTest, ResetDropsEverythingAndRecordingGoesOn)
{
    PCMRecorder recorder;
    recorder.append(std::vector<float>(5000, 0.5f));
    recorder.reset();
    EXPECT_EQ(recorder.count(), 0);

    recorder.append(std::vector<float>(2500, -0.5f));
    const WavFile file = roundTrip(*recorder.consumeWav());
    ASSERT_EQ(file.samples.size(), 2500u);
    EXPECT_EQ(file.samples.front(), -16383);
}

TEST_F(PCMRecorderTest, AudioThreadsAppendWhileTheGuiThreadReadsAndFlipsThePause)
{
    PCMRecorder recorder;
    constexpr int buffers = 100;
    constexpr size_t bufferSize = 1000;
    const auto feed = [&recorder](float value) {
        const std::vector<float> buffer(bufferSize, value);
        for (int i = 0; i < buffers; ++i)
            recorder.append(buffer);
    };
    std::thread a(feed, 0.25f);
    std::thread b(feed, -0.25f);
    // The flag is read by both threads while it stays clear: nothing may be lost.
    for (int i = 0; i < 1000; ++i) {
        recorder.setPaused(false);
        (void)recorder.count();
    }
    a.join();
    b.join();

    const WavFile file = roundTrip(*recorder.consumeWav());
    ASSERT_EQ(file.samples.size(), size_t(2 * buffers) * bufferSize);
    const auto positives = std::count(file.samples.begin(), file.samples.end(), qint16(8191));
    const auto negatives = std::count(file.samples.begin(), file.samples.end(), qint16(-8191));
    EXPECT_EQ(positives, buffers * qsizetype(bufferSize));
    EXPECT_EQ(negatives, buffers * qsizetype(bufferSize));
}

} // namespace
