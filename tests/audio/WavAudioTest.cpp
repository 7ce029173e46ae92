#include "audio/WavAudio.h"

#include "OrvantaTest.h"
#include "WavReader.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::makeWav;
using orvanta::test::OrvantaTest;

namespace {

class WavAudioTest : public OrvantaTest
{
};

TEST_F(WavAudioTest, EveryCommonEncodingIsRead)
{
    struct Case
    {
        quint16 encoding;
        quint16 bits;
        bool extensible;
        PcmFormat::SampleFormat format;
        int bytesPerSample;
    };
    for (const Case c : {Case{1, 8, false, PcmFormat::UInt8, 1}, Case{1, 16, false, PcmFormat::Int16, 2},
                         Case{1, 24, false, PcmFormat::Int32, 4}, Case{1, 32, false, PcmFormat::Int32, 4},
                         Case{3, 32, false, PcmFormat::Float, 4}, Case{1, 16, true, PcmFormat::Int16, 2},
                         Case{3, 32, true, PcmFormat::Float, 4}}) {
        QString error;
        const std::optional<WavAudio> audio = WavAudio::parse(makeWav(c.encoding, c.bits, 2, 24000, 6000, 0.5, c.extensible), &error);
        ASSERT_TRUE(audio.has_value()) << error.toStdString();
        EXPECT_EQ(audio->format().sampleFormat(), c.format) << c.encoding << "/" << c.bits;
        EXPECT_EQ(audio->format().channelCount(), 2);
        EXPECT_EQ(audio->format().sampleRate(), 24000);
        EXPECT_EQ(audio->frameCount(), 6000);
        EXPECT_EQ(audio->pcm().size(), 6000 * 2 * c.bytesPerSample);
        EXPECT_DOUBLE_EQ(audio->duration(), 0.25);
    }
}

TEST_F(WavAudioTest, TwentyFourBitSamplesAreWidenedKeepingTheirSign)
{
    const std::optional<WavAudio> audio = WavAudio::parse(makeWav(1, 24, 1, 8000, 4, -0.5));
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(qFromLittleEndian<qint32>(audio->pcm().constData()), qint32(-4194304) * 256);
}

TEST_F(WavAudioTest, AStreamedFileThatDeclaresMoreThanItHoldsPlaysWhatIsThere)
{
    QByteArray wav = makeWav(1, 16, 1, 16000, 1000, 0.1);
    const qsizetype dataSize = wav.indexOf("data") + 4;
    qToLittleEndian<quint32>(0xFFFFFFFF, wav.data() + dataSize);
    wav.chop(1);   // and ends in the middle of a sample

    const std::optional<WavAudio> audio = WavAudio::parse(wav);

    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(audio->frameCount(), 999);
}

TEST_F(WavAudioTest, WhatIsNoPlayableWavIsRefusedWithAReason)
{
    QByteArray noData = makeWav(1, 16, 1, 16000, 10, 0.1);
    noData.truncate(noData.indexOf("data"));
    QByteArray zeroRate = makeWav(1, 16, 1, 16000, 10, 0.1);
    qToLittleEndian<quint32>(0, zeroRate.data() + zeroRate.indexOf("fmt ") + 12);
    const QByteArray adpcm = [] {
        QByteArray wav = makeWav(1, 16, 1, 16000, 10, 0.1);
        qToLittleEndian<quint16>(2, wav.data() + wav.indexOf("fmt ") + 8);
        return wav;
    }();
    for (const QByteArray &bad : {QByteArray(), QByteArray("RIFX\0\0\0\0WAVE", 12), QByteArray("RIFF\0\0\0\0AVI ", 12),
                                  noData, zeroRate, adpcm, makeWav(1, 12, 1, 16000, 10, 0.1)}) {
        QString error;
        EXPECT_FALSE(WavAudio::parse(bad, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
