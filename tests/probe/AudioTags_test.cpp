// MP3 and WMA tags and media data through TagLib, against what ffprobe reports for files that
// lame and ffmpeg wrote; files that are not what their names say.
#include "probe/MediaFixtures.h"

#include "platform/probe/AsfHeader.h"
#include "platform/probe/AudioTags.h"

#include <QRandomGenerator>

#include <zlib.h>

namespace vantor {
namespace {

double ffprobeDuration(const char *file)
{
    return test::Expected(QString::fromUtf8(file), QStringLiteral("duration")).toDouble();
}

TEST(AudioTagReader, Mp3TagsAndMediaData)
{
    const struct {
        const char *file;
        bool frameTag;
        bool fieldTag;
        const char *fieldArtist;
        const char *fieldTitle;
        const char *bitrate;
    } cases[] = {
        // The frame tag holds what ffprobe reports; the fixed-field tag what lame wrote there.
        {"both.mp3", true, true, "Field Artist", "Field Title", "32"},
        {"v1.mp3", false, true, "Field Only Artist", "Field Only Title", "32"},
        {"none.mp3", false, false, "", "", "32"},
        {"vbr.mp3", true, false, "", "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = QString::fromUtf8(c.file);
        AudioTagReader reader;
        ASSERT_TRUE(reader.ReadAudioFile(test::MediaFixture(file)));
        EXPECT_EQ(reader.HasFrameTag(), c.frameTag);
        EXPECT_EQ(reader.HasFieldTag(), c.fieldTag);
        if (c.frameTag) {
            EXPECT_EQ(reader.FrameText("TPE1"), test::Expected(file, QStringLiteral("artist")));
            EXPECT_EQ(reader.FrameText("TIT2"), test::Expected(file, QStringLiteral("title")));
        } else {
            EXPECT_EQ(reader.FrameText("TPE1"), QString());
        }
        EXPECT_EQ(reader.FieldTagArtist(), QString::fromUtf8(c.fieldArtist));
        EXPECT_EQ(reader.FieldTagTitle(), QString::fromUtf8(c.fieldTitle));
        if (!c.fieldTag && !c.frameTag) {
            EXPECT_EQ(test::Expected(file, QStringLiteral("artist")), QString());
        }
        EXPECT_NEAR(reader.AudioDuration(), ffprobeDuration(c.file), 1.0);
        if (c.bitrate)
            EXPECT_EQ(reader.AudioBitrateText(), QString::fromUtf8(c.bitrate));
        else
            EXPECT_GT(reader.AudioBitrateText().toInt(), 0);
    }
}

// An ID3v2 tag whose title frame is stored compressed and inflates far beyond the file (zlib
// makes 32 MB of one letter into a few kB): the frame is kept as stored, not inflated, and the
// frames after it are read as usual. In ID3v2.3 and 2.4, and in a 2.3 tag with the whole tag
// unsynchronised.
TEST(AudioTagReader, ACompressedFrameIsNeverInflated)
{
    const QByteArray inflated = QByteArray(1, '\0') + QByteArray(32 << 20, 'A');
    uLongf packedSize = compressBound(uLong(inflated.size()));
    QByteArray packed(qsizetype(packedSize), '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                        reinterpret_cast<const Bytef *>(inflated.constData()), uLong(inflated.size()), 9),
              Z_OK);
    packed.resize(qsizetype(packedSize));
    const auto be32 = [](quint32 v) {
        const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    const auto synchSafe = [](quint32 v) {
        const char bytes[] = {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
        return QByteArray(bytes, 4);
    };
    const QByteArray audio = test::ReadAll(test::MediaFixture(QStringLiteral("none.mp3")));
    ASSERT_FALSE(audio.isEmpty());
    for (const int version : {3, 4, 33}) {
        SCOPED_TRACE(version);
        const bool v4 = version == 4;
        const bool unsync = version == 33;
        const QByteArray title = v4 ? synchSafe(quint32(inflated.size())) + packed : be32(quint32(inflated.size())) + packed;
        const QByteArray artist("\0Artist", 7);
        QByteArray body = "TIT2" + (v4 ? synchSafe(quint32(title.size())) : be32(quint32(title.size())))
                          + QByteArray(1, '\0') + QByteArray(1, char(v4 ? 0x09 : 0x80)) + title
                          + "TPE1" + (v4 ? synchSafe(quint32(artist.size())) : be32(quint32(artist.size())))
                          + QByteArray(2, '\0') + artist;
        if (unsync) {
            QByteArray coded;
            for (const char c : body) {
                coded.append(c);
                if (uchar(c) == 0xFF)
                    coded.append('\0');
            }
            body = coded;
        }
        const QByteArray file = "ID3" + QByteArray(1, char(v4 ? 4 : 3)) + QByteArray(1, '\0')
                                + QByteArray(1, char(unsync ? 0x80 : 0)) + synchSafe(quint32(body.size())) + body + audio;
        AudioTagReader reader;
        ASSERT_TRUE(reader.ReadAudioBytes(file));
        EXPECT_TRUE(reader.HasFrameTag());
        EXPECT_EQ(reader.FrameText("TPE1"), QStringLiteral("Artist"));
        EXPECT_LT(reader.FrameText("TIT2").size(), 1024);
    }
}

TEST(AudioTagReader, NotAnMp3Stream)
{
    QRandomGenerator gen(17);
    QByteArray noise(50000, Qt::Uninitialized);
    for (char &b : noise)
        b = char(gen.generate());
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"random bytes", noise},
        {"zero bytes", QByteArray()},
        {"a WMA file", test::ReadAll(test::MediaFixture(QStringLiteral("tone.wma")))},
        {"a JPEG file", test::ReadAll(test::MediaFixture(QStringLiteral("photo.jpg")))},
        {"only a tag", test::ReadAll(test::MediaFixture(QStringLiteral("both.mp3"))).left(200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AudioTagReader reader;
        ASSERT_TRUE(reader.ReadAudioFile(test::MediaFixture(QStringLiteral("both.mp3"))));
        EXPECT_FALSE(reader.ReadAudioBytes(c.bytes));
        // A failed read leaves nothing of the file read before.
        EXPECT_FALSE(reader.HasFrameTag());
        EXPECT_EQ(reader.FrameText("TPE1"), QString());
        EXPECT_EQ(reader.AudioDuration(), 0.0);
    }
    AudioTagReader reader;
    EXPECT_FALSE(reader.ReadAudioFile(QStringLiteral("/nonexistent/song.mp3")));
}

// A Xing header whose frame count overflows TagLib's length arithmetic (found by the fuzzer).
TEST(AudioTagReader, ADamagedFrameCountGivesNoNegativeDuration)
{
    const QByteArray bytes = test::ReadAll(QStringLiteral(VANTOR_SOURCE_DIR "/tests/fixtures/fuzz/xing-length-overflow.mp3"));
    ASSERT_FALSE(bytes.isEmpty());
    AudioTagReader reader;
    if (reader.ReadAudioBytes(bytes)) {
        EXPECT_GE(reader.AudioDuration(), 0.0);
        EXPECT_GE(reader.AudioBitrateText().toInt(), 0) << qPrintable(reader.AudioBitrateText());
    }
}

TEST(AudioTagReader, SameDataFromFileAndFromMemory)
{
    AudioTagReader fromFile;
    AudioTagReader fromMemory;
    ASSERT_TRUE(fromFile.ReadAudioFile(test::MediaFixture(QStringLiteral("both.mp3"))));
    ASSERT_TRUE(fromMemory.ReadAudioBytes(test::ReadAll(test::MediaFixture(QStringLiteral("both.mp3")))));
    EXPECT_EQ(fromMemory.FrameText("TIT2"), fromFile.FrameText("TIT2"));
    EXPECT_EQ(fromMemory.AudioDuration(), fromFile.AudioDuration());
}

TEST(WmaInfo, AuthorTitleDurationAndBitRate)
{
    const auto info = ReadWmaInfo(test::MediaFixture(QStringLiteral("tone.wma")));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->author, test::Expected(QStringLiteral("tone.wma"), QStringLiteral("artist")));
    EXPECT_EQ(info->title, test::Expected(QStringLiteral("tone.wma"), QStringLiteral("title")));
    EXPECT_NEAR(info->seconds, ffprobeDuration("tone.wma"), 1.0);
    // ffmpeg was asked for 32 kbit/s: the stream header holds 4000 bytes per second.
    EXPECT_EQ(info->bitsPerSecond, 32000);
}

TEST(WmaInfo, NotAWmaFile)
{
    QRandomGenerator gen(23);
    QByteArray noise(40000, Qt::Uninitialized);
    for (char &b : noise)
        b = char(gen.generate());
    const QByteArray wma = test::ReadAll(test::MediaFixture(QStringLiteral("tone.wma")));
    for (const QByteArray &bytes : {noise, QByteArray(), wma.left(40), test::ReadAll(test::MediaFixture(QStringLiteral("none.mp3")))})
        EXPECT_FALSE(ReadWmaBytes(bytes).has_value());
    EXPECT_FALSE(ReadWmaInfo(QStringLiteral("/nonexistent/a.wma")).has_value());
}

TEST(AsfHeader, BitRateOnlyFromAWellFormedHeader)
{
    const QByteArray wma = test::ReadAll(test::MediaFixture(QStringLiteral("tone.wma")));
    EXPECT_EQ(AsfAudioBitsPerSecond(wma), 32000);
    // Every cut of the header: a bit rate only while the stream properties are whole.
    for (qsizetype n = 0; n < 1200 && n < wma.size(); n += 13) {
        const auto bits = AsfAudioBitsPerSecond(QByteArrayView(wma).first(n));
        if (bits) {
            EXPECT_EQ(*bits, 32000);
        }
    }
    QByteArray lying = wma;
    lying[16] = '\xff';   // a header object far larger than the file
    lying[17] = '\xff';
    lying[20] = '\x7f';
    EXPECT_EQ(AsfAudioBitsPerSecond(lying), 32000);
}

// An attribute list that claims 65535 entries in a few bytes is refused before TagLib reads it
// (TagLib would make an empty attribute for each, reading past the end of the file), also when
// the sizes of the header's objects do not lead to it.
TEST(AsfHeader, AttributeListLongerThanItsObjectIsRefused)
{
    const QByteArray wma = test::ReadAll(test::MediaFixture(QStringLiteral("tone.wma")));
    EXPECT_TRUE(AsfAttributeCountsPlausible(wma, wma.size()));
    const qsizetype list = wma.indexOf(QByteArrayLiteral("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50"));
    ASSERT_GT(list, 0);
    QByteArray lying = wma;
    lying[list + 24] = '\xff';
    lying[list + 25] = '\xff';
    EXPECT_FALSE(AsfAttributeCountsPlausible(lying, lying.size()));
    EXPECT_FALSE(ReadWmaBytes(lying).has_value());
    EXPECT_TRUE(ReadWmaBytes(wma).has_value());

    QByteArray hidden = lying;
    hidden.replace(16, 8, QByteArray(8, '\xff'));   // a header object larger than any file
    EXPECT_FALSE(AsfAttributeCountsPlausible(hidden, hidden.size()));
}

}  // namespace
}  // namespace vantor
