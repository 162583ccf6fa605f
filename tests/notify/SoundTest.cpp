// Wave files through ALSA's file device: what reaches the device is exactly
// the file's samples; what cannot be played becomes the beep.
#include "SoundUnit.h"
#include "TestUtil.h"
#include "WaveSound.h"
#include "MediaCommand.h"

#include <QThread>

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray le16(quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}
QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

// Stereo, 16 bits, 8000 frames a second; a "LIST" chunk of odd size with its
// pad byte stands before the data, as editors write them.
QByteArray samples()
{
    QByteArray d;
    for (int i = 0; i < 1000; ++i)
        d += le16(quint16(i * 37)) + le16(quint16(0x8000 + i));
    return d;
}

QByteArray fixture()
{
    const QByteArray data = samples();
    QByteArray body = "WAVE";
    body += "fmt " + le32(16) + le16(1) + le16(2) + le32(8000) + le32(32000) + le16(4) + le16(16);
    body += "LIST" + le32(3) + "abc" + '\0';
    body += "data" + le32(quint32(data.size())) + data;
    return "RIFF" + le32(quint32(body.size())) + body;
}

class SoundTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SoundUnit::WaitIdle(10000);
        SoundUnit::SetDevice(QStringLiteral("default"));
        WaveSound::BeepFallback.Install({});
    }
    QString device(const QString &name) const
    {
        return QStringLiteral("file:FILE=%1,FORMAT=raw").arg(dir.filePath(name));
    }
    // The captured bytes: the samples, then at most the silence with which
    // the device fills up its last period.
    static void expectPlayed(const QByteArray &raw, const QByteArray &data)
    {
        ASSERT_GE(raw.size(), data.size());
        EXPECT_EQ(raw.left(data.size()), data);
        const QByteArray rest = raw.mid(data.size());
        EXPECT_EQ(rest, QByteArray(rest.size(), '\0'));
    }
    QTemporaryDir dir;
};

TEST_F(SoundTest, WaveFileReachesTheDeviceSampleForSample)
{
    ASSERT_TRUE(testutil::writeBytes(dir.filePath(QStringLiteral("t.wav")), fixture()));
    SoundUnit::SetDevice(device(QStringLiteral("out.raw")));
    SoundUnit::PlaySoundFile(dir.filePath(QStringLiteral("t.wav")));
    EXPECT_TRUE(SoundUnit::SoundPlaying());
    // Dropped, not queued: nothing ever reaches the second device.
    SoundUnit::SetDevice(device(QStringLiteral("second.raw")));
    SoundUnit::PlaySoundFile(dir.filePath(QStringLiteral("t.wav")));
    ASSERT_TRUE(SoundUnit::WaitIdle(10000));
    expectPlayed(testutil::readBytes(dir.filePath(QStringLiteral("out.raw"))), samples());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("second.raw"))));
}

TEST_F(SoundTest, WhatCannotBePlayedGivesTheBeep)
{
    ASSERT_TRUE(testutil::writeBytes(dir.filePath(QStringLiteral("bad.wav")), "RIFF\x04\0\0\0WAVX"));
    for (const char *name : {"missing.wav", "bad.wav"}) {
        SCOPED_TRACE(name);
        const QString out = QString::fromLatin1(name) + QStringLiteral(".raw");
        SoundUnit::SetDevice(device(out));
        SoundUnit::PlaySoundFile(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(SoundUnit::WaitIdle(10000));
        expectPlayed(testutil::readBytes(dir.filePath(out)), WaveSound::BeepWave().Data);
    }
    // A device that refuses even the beep leaves it to the desktop's beep.
    int fallbacks = 0;
    WaveSound::BeepFallback.Install([&] { ++fallbacks; });
    SoundUnit::SetDevice(QStringLiteral("no_such_alsa_device"));
    SoundUnit::PlaySoundFile(dir.filePath(QStringLiteral("missing.wav")));
    ASSERT_TRUE(SoundUnit::WaitIdle(10000));
    EXPECT_EQ(fallbacks, 1);
}

TEST(WaveTest, ReadsWhatItWritesAndRefusesWhatItCannotPlay)
{
    WaveSound::TWave wave;
    ASSERT_TRUE(WaveSound::ReadWave(fixture(), wave));
    EXPECT_EQ(wave.Channels, 2);
    EXPECT_EQ(wave.SampleRate, 8000);
    EXPECT_EQ(wave.BitsPerSample, 16);
    EXPECT_EQ(wave.Data, samples());
    WaveSound::TWave again;
    ASSERT_TRUE(WaveSound::ReadWave(WaveSound::WaveBytes(wave), again));
    EXPECT_EQ(again.Data, wave.Data);

    QByteArray floatFormat = fixture();
    floatFormat[20] = 3; // IEEE float
    QByteArray truncated = fixture();
    truncated.chop(3); // the last frame is incomplete
    const QByteArray bad[] = {"", "RIFF\0\0\0\0WAVE", fixture().replace("fmt ", "fmx "), floatFormat};
    for (const QByteArray &bytes : bad)
        EXPECT_FALSE(WaveSound::ReadWave(bytes, wave));
    ASSERT_TRUE(WaveSound::ReadWave(truncated, wave));
    EXPECT_EQ(wave.Data, samples().left(samples().size() - 4));
}

} // namespace

namespace {

// Recording through the media commands from the "null" capture device gives
// a valid, silent wave file; the commands' mistakes come back as errors.
TEST(MediaCommandTest, RecordingFromNullGivesASilentWaveFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.wav"));
    TMediaCommands media(QStringLiteral("null"));
    QString error;
    for (const char *c : {"open new type waveaudio alias sound",
                          "set sound time format ms format tag pcm channels 1 samplespersec 22050 alignment 2 "
                          "bitspersample 16",
                          "record sound"})
        ASSERT_EQ(media.Send(QString::fromLatin1(c), error), 0) << c << error.toStdString();
    EXPECT_TRUE(media.IsRecording(QStringLiteral("sound")));
    QThread::msleep(200);
    EXPECT_EQ(media.Send(QStringLiteral("stop sound"), error), 0) << error.toStdString();
    EXPECT_EQ(media.Send(QStringLiteral("save sound ") + file, error), 0) << error.toStdString();
    EXPECT_EQ(media.Send(QStringLiteral("close sound"), error), 0);
    EXPECT_FALSE(media.IsOpen(QStringLiteral("sound")));
    WaveSound::TWave wave;
    ASSERT_TRUE(WaveSound::ReadWaveFile(file, wave));
    EXPECT_EQ(wave.Channels, 1);
    EXPECT_EQ(wave.SampleRate, 22050);
    EXPECT_EQ(wave.BitsPerSample, 16);
    EXPECT_GT(wave.Data.size(), 0);
    EXPECT_EQ(wave.Data, QByteArray(wave.Data.size(), '\0'));

    struct TCase {
        const char *Device;
        const char *Command;
    } const mistakes[] = {
        {"null", "record other"},
        {"null", "open new type waveaudio"},
        {"null", "fly sound"},
        {"no_such_alsa_device", "record sound"},
    };
    for (const TCase &c : mistakes) {
        TMediaCommands m{QString::fromLatin1(c.Device)};
        m.Send(QStringLiteral("open new type waveaudio alias sound"), error);
        EXPECT_NE(m.Send(QString::fromLatin1(c.Command), error), 0) << c.Command;
        EXPECT_FALSE(error.isEmpty()) << c.Command;
    }
}

} // namespace
