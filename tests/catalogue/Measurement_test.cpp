// The measurements of one catalogued file on real files: the fingerprint (MP3 names without
// their tags), the image measures filling only null columns, the music data of "Music" rows, the
// disc scan's new and refreshed rows, and the failures that leave the row as it was.
#include "probe/MediaFixtures.h"

#include "catalogue/CatalogueWorld.h"
#include "catalogue/Measurement.h"
#include "platform/VbText.h"
#include "platform/probe/ImageProbe.h"

#include <QImage>
#include <QTimer>

#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <atomic>
#include <functional>
#include <initializer_list>

namespace vantor {
namespace {

using test::TempDrive;

// A row as the catalogue reads it: every column listed, the unlisted measurement columns null.
CatalogRecord readRow(std::initializer_list<std::pair<const char *, QVariant>> fields)
{
    // addReadField records values as read, not assigned, so assigned() afterwards lists only what
    // a measurement wrote.
    CatalogRecord row;
    QStringList listed;
    for (const auto &[column, value] : fields) {
        row.addReadField(QString::fromUtf8(column), value);
        listed.append(QString::fromUtf8(column));
    }
    // Every measurement column not listed is added as null, so a measurement sees null for any
    // value the case does not give.
    for (const char *column : {"crc32", "md5", "Height", "Width", "colordepth", "average_r", "average_g",
                               "average_b", "Pattern", "pattern_diff", "Thumbnail", "seconds", "artist",
                               "Title", "bitrate"}) {
        if (!listed.contains(QString::fromUtf8(column)))
            row.addReadField(QString::fromUtf8(column), QVariant());
    }
    return row;
}

// Column names in the order assigned() holds them. The cases compare ordered lists, so the order
// of writing matters.
QStringList assignedColumns(const CatalogRecord &row)
{
    QStringList columns;
    for (const auto &[column, value] : row.assigned())
        columns.append(column);
    return columns;
}

// Members are built in declaration order, which the code needs: probe reads the drive's files, and
// measure uses the probe and the same files.
class MeasurementTest : public ::testing::Test {
protected:
    TempDrive drive;
    ImageProbe probe{drive.files()};
    Measurement measure{probe, drive.files()};
};

// ---- Fingerprint ----

TEST_F(MeasurementTest, FingerprintFillsOnlyMissingDigests)
{
    // put copies a media fixture into the drive under a new name and returns its drive-form path.
    const QString path = drive.put(QStringLiteral("photo.jpg"), QStringLiteral("a.jpg"));
    // The probe's own digests of the file are the values a fingerprint must store.
    const FileDigests d = *probe.FileHashes(path);
    // `all` set means a new disc row: both digests are rewritten even when present. Otherwise only
    // null digests are filled.
    const struct {
        const char *name;
        QVariant crc;
        QVariant md5;
        bool all;
        QStringList assigned;
    } cases[] = {
        {"both missing", QVariant(), QVariant(), false, {"crc32", "md5"}},
        {"crc32 present", QStringLiteral("OLD"), QVariant(), false, {"md5"}},
        {"md5 present", QVariant(), QStringLiteral("old"), false, {"crc32"}},
        {"both present", QStringLiteral("OLD"), QStringLiteral("old"), false, {}},
        {"both present, new disc row", QStringLiteral("OLD"), QStringLiteral("old"), true, {"crc32", "md5"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CatalogRecord row = readRow({{"crc32", c.crc}, {"md5", c.md5}});
        // With nothing to fill the fingerprint still succeeds and assigns nothing.
        EXPECT_TRUE(measure.fingerprint(row, path, c.all));
        // crc32 is always written before md5, as the expected lists order them.
        EXPECT_EQ(assignedColumns(row), c.assigned);
        if (c.assigned.contains(u"crc32")) {
            EXPECT_EQ(row.text(u"crc32"), d.crc32);
        }
        if (c.assigned.contains(u"md5")) {
            EXPECT_EQ(row.text(u"md5"), d.md5);
        }
    }
}

// Names like "*.mp3", in any letter case, are hashed without their tags: the fingerprint is that
// of the audio data, and stays when the tags are edited. Other names are hashed whole.
TEST_F(MeasurementTest, Mp3NamesAreHashedWithoutTheirTags)
{
    // A copy with its tags stripped gives the digest of the audio data alone.
    drive.put(QStringLiteral("both.mp3"), QStringLiteral("stripped.mp3"));
    {
        // The TagLib file lives only in this block, so it is closed before the copy is hashed.
        TagLib::MPEG::File f(QFile::encodeName(drive.host(QStringLiteral("stripped.mp3"))).constData());
        ASSERT_TRUE(f.strip());
    }
    // TempDrive::win gives the drive-form path of the stripped copy.
    const FileDigests audio = *probe.FileHashes(TempDrive::win(QStringLiteral("stripped.mp3")));
    // A name not ending in ".mp3" is hashed whole, tags included.
    const FileDigests whole = *probe.FileHashes(drive.put(QStringLiteral("both.mp3"), QStringLiteral("whole.bin")));
    // The fixture carries tags, so the two digests must differ for the cases below to mean
    // anything.
    ASSERT_NE(audio.md5, whole.md5);

    const struct {
        const char *name;
        bool withoutTags;
    } cases[] = {{"SONG.MP3", true}, {"song.mp3", true}, {"Song.Mp3", true}, {"song.mp3.bak", false}, {"song.mp", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = drive.put(QStringLiteral("both.mp3"), QString::fromUtf8(c.name));
        CatalogRecord row = readRow({});
        ASSERT_TRUE(measure.fingerprint(row, path));
        EXPECT_EQ(row.text(u"crc32"), c.withoutTags ? audio.crc32 : whole.crc32);
        EXPECT_EQ(row.text(u"md5"), c.withoutTags ? audio.md5 : whole.md5);
    }

    // A tag editor changes the title: same fingerprint.
    const QString path = drive.put(QStringLiteral("both.mp3"), QStringLiteral("edited.mp3"));
    {
        // A longer title changes the tag's size and bytes, while the audio data stays the same.
        TagLib::MPEG::File f(QFile::encodeName(drive.host(QStringLiteral("edited.mp3"))).constData());
        f.tag()->setTitle("A much longer title than the one the encoder wrote");
        ASSERT_TRUE(f.save());
    }
    CatalogRecord row = readRow({});
    ASSERT_TRUE(measure.fingerprint(row, path));
    // The md5 matches the stripped copy's, so the tag edit did not change the fingerprint.
    EXPECT_EQ(row.text(u"md5"), audio.md5);
}

TEST_F(MeasurementTest, FingerprintFailureLeavesTheRowUnchanged)
{
    // A directory named folder.jpg, so the path exists but is no file.
    QDir().mkpath(drive.host(QStringLiteral("folder.jpg")));
    // 4 << 20 is 4194304 bytes. The file is removed by a timer event that fires while it is
    // hashed.
    const QString big = drive.write(QStringLiteral("big.mp3"), QByteArray(4 << 20, 'x'));
    // Paths tried: a missing file, a directory, a drive that does not exist, and the big file
    // deleted while being read.
    for (const QString &path : {QStringLiteral("X:\\gone.jpg"), QStringLiteral("X:\\folder.jpg"),
                                QStringLiteral("Q:\\no drive.mp3"), big}) {
        SCOPED_TRACE(path.toStdString());
        if (path == big)   // deleted by an event that runs while the file is hashed
            QTimer::singleShot(0, [&] { QFile::remove(drive.host(QStringLiteral("big.mp3"))); });
        CatalogRecord row = readRow({});
        // `all` is set, so a success would assign both digests. A failure must assign neither and
        // say why.
        const Status hashed = measure.fingerprint(row, path, true);
        EXPECT_FALSE(hashed);
        EXPECT_FALSE(hashed.error().isEmpty());
        EXPECT_TRUE(row.assigned().isEmpty());
    }
}

// ---- Image measures (null-data pass) ----

TEST_F(MeasurementTest, ImageMeasuresFillTheNullColumns)
{
    // A photo row with every measurement column null.
    const QString path = drive.put(QStringLiteral("photo.jpg"), QStringLiteral("Photos/a.jpg"));
    CatalogRecord row = readRow({{"FileType", QStringLiteral("Photos")}});
    ASSERT_TRUE(measure.imageMeasures(row, path));
    // Every image column is filled in this order. Thumbnail is not among them.
    EXPECT_EQ(assignedColumns(row), (QStringList{"Height", "Width", "colordepth", "average_r", "average_g", "average_b",
                                                 "Pattern", "pattern_diff"}));
    // Sizes are stored as integers and averages as doubles, not as text.
    EXPECT_EQ(row.value(u"Height").typeId(), QMetaType::Int);
    // The fixture picture is 320 by 240.
    EXPECT_EQ(row.value(u"Height").toInt(), 240);
    EXPECT_EQ(row.value(u"Width").toInt(), 320);
    EXPECT_EQ(row.text(u"colordepth"), QStringLiteral("24 bit"));
    // The probe reports averages as comma-separated text. The row holds each part as a number.
    const QStringList rgb = probe.ImageAverageRGB().split(u',');
    EXPECT_EQ(row.value(u"average_r").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(row.value(u"average_r").toDouble(), rgb[0].toDouble());
    EXPECT_DOUBLE_EQ(row.value(u"average_g").toDouble(), rgb[1].toDouble());
    EXPECT_DOUBLE_EQ(row.value(u"average_b").toDouble(), rgb[2].toDouble());
    const QString pattern = probe.ImagePattern();
    // The probe's pattern text holds the pattern in its first 100 characters, one separator, then
    // the difference. The two are stored in separate columns.
    EXPECT_EQ(row.text(u"Pattern"), pattern.left(100));
    EXPECT_DOUBLE_EQ(row.value(u"pattern_diff").toDouble(), pattern.mid(101).toDouble());
    EXPECT_GT(row.value(u"pattern_diff").toDouble(), 0.0);
    // The null-data pass writes no thumbnail.
    EXPECT_TRUE(row.isNull(u"Thumbnail"));

    // The image stays loaded until the caller releases it.
    EXPECT_EQ(probe.ImageFile(), path);
    measure.release();
    EXPECT_EQ(probe.ImageFile(), QString());
}

TEST_F(MeasurementTest, ImageMeasuresKeepWhatIsPresent)
{
    // Each column group is judged by one column: Height for the size group, average_r for the
    // three averages, Pattern for the pattern and its difference.
    const QString path = drive.put(QStringLiteral("grey.jpg"), QStringLiteral("b.jpg"));
    const struct {
        const char *name;
        CatalogRecord row;
        QStringList assigned;
    } cases[] = {
        {"average_g null with average_r present",
         readRow({{"Height", 1}, {"Width", 2}, {"colordepth", "1 bit"}, {"average_r", 3.0}, {"Pattern", "P"}}), {}},
        {"only the size missing", readRow({{"average_r", 3.0}, {"Pattern", "P"}}), {"Height", "Width", "colordepth"}},
        {"averages missing", readRow({{"Height", 1}, {"Width", 2}, {"colordepth", "1 bit"}, {"Pattern", "P"}}),
         {"average_r", "average_g", "average_b"}},
        {"pattern missing, pattern_diff present",
         readRow({{"Height", 1}, {"Width", 2}, {"colordepth", "1 bit"}, {"average_r", 3.0}, {"pattern_diff", 9.0}}),
         {"Pattern", "pattern_diff"}},
    };
    // Each case is copied, since imageMeasures changes the row and the array is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(measure.imageMeasures(c.row, path));
        EXPECT_EQ(assignedColumns(c.row), c.assigned);
    }
}

TEST_F(MeasurementTest, PicturesThatCannotBeMeasuredGetNoImageColumns)
{
    // A text file, an empty file, a damaged PNG and an MP3, each catalogued as Photos.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"notes.txt", QByteArray("not a picture")},
        {"empty.jpg", QByteArray()},
        {"damaged.png", QByteArray("\x89PNG\r\n\x1a\n garbage")},
        {"song.mp3", test::ReadAll(test::MediaFixture(QStringLiteral("both.mp3")))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = drive.write(QString::fromUtf8(c.name), c.bytes);
        CatalogRecord row = readRow({{"FileType", QStringLiteral("Photos")}});
        // Each fails to decode, so imageMeasures gives false and writes no column.
        EXPECT_FALSE(measure.imageMeasures(row, path));
        EXPECT_TRUE(row.assigned().isEmpty());
    }
}

// A stop asked for before a picture is decoded leaves it unmeasured, which the caller can tell
// from a picture that cannot be measured at all: the row is then not written as measured.
TEST_F(MeasurementTest, APictureAStopKeptFromLoadingIsToldApartFromOneThatCannotBeLoaded)
{
    // The probe checks this flag before decoding a picture.
    std::atomic<bool> stop{false};
    probe.setStopFlag(&stop);
    const QString picture = drive.put(QStringLiteral("photo.jpg"), QStringLiteral("a.jpg"));
    const QString damaged = drive.write(QStringLiteral("b.png"), QByteArray("\x89PNG\r\n\x1a\n garbage"));
    const struct {
        const char *step;
        std::function<void(CatalogRecord &, const QString &)> run;
    } steps[] = {
        {"image measures", [&](CatalogRecord &row, const QString &path) { measure.imageMeasures(row, path); }},
        {"new disc row", [&](CatalogRecord &row, const QString &path) { measure.discNewRow(row, path, true, true, true); }},
        {"disc refresh", [&](CatalogRecord &row, const QString &path) { measure.discRefresh(row, path, true, true, true); }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        // With the stop set, pictureStopped is true and no column is written; without it the same
        // picture is measured.
        for (const bool stopped : {true, false}) {
            stop = stopped;
            // Each run starts with no picture loaded.
            measure.release();
            CatalogRecord row = readRow({{"FileType", QStringLiteral("Photos")}});
            step.run(row, picture);
            EXPECT_EQ(measure.pictureStopped(), stopped);
            EXPECT_EQ(row.assigned().isEmpty(), stopped);
        }
        stop = false;
        measure.release();
        CatalogRecord row = readRow({{"FileType", QStringLiteral("Photos")}});
        // A damaged picture without a stop also writes nothing. pictureStopped stays false, which
        // lets the caller tell the two cases apart.
        step.run(row, damaged);
        EXPECT_FALSE(measure.pictureStopped());
        EXPECT_TRUE(row.assigned().isEmpty());
    }
}

// ---- Music data (null-data pass) ----

struct MusicCase {
    // The expected values after musicData; the first fields build the file and the row before.
    const char *name;
    const char *fixture;       // nullptr: the file is written from `bytes`
    QByteArray bytes;
    const char *fileType;
    QVariant seconds;          // the row's seconds before
    // The value musicData is expected to return.
    bool attempted;
    QVariant artist;           // after (the row held "Old Artist" / "Old Title" before)
    QVariant title;
    QVariant secondsAfter;
    QVariant bitrate;
};

TEST_F(MeasurementTest, MusicDataOfMusicRows)
{
    // 20000 bytes from inside a picture fixture: not audio in any form.
    const QByteArray noise = test::ReadAll(test::MediaFixture(QStringLiteral("photo.jpg"))).mid(5000, 20000);
    const QString old = QStringLiteral("Old Artist");
    const QString oldTitle = QStringLiteral("Old Title");
    // A title longer than its column: an ID3v2.3 tag with one text frame, before plain audio.
    const QByteArray title = QByteArray(1, '\0') + QByteArray(300, 'T');
    // The frame size as four plain bytes, high first: 301 is 1 * 256 + 45, so 0, 0, 1, 45.
    const char frameSize[] = {0, 0, char(title.size() >> 8), char(title.size() & 0xFF)};
    // Frame id, size, two flag bytes and the text: 4 + 4 + 2 + 301 = 311 bytes.
    const QByteArray frame = "TIT2" + QByteArray(frameSize, 4) + QByteArray(2, '\0') + title;
    // The tag size uses 7 bits per byte: 311 is 2 * 128 + 55, so 0, 0, 2, 55.
    const char tagSize[] = {0, 0, char(frame.size() >> 7), char(frame.size() & 0x7F)};
    // The tag goes in front of the tagless MP3 fixture, so the duration and bit rate are that
    // file's.
    const QByteArray longTitle = "ID3" + QByteArray("\x03\x00\x00", 3) + QByteArray(tagSize, 4) + frame
                                 + test::ReadAll(test::MediaFixture(QStringLiteral("none.mp3")));
    // Title is cut to 255 characters. A tag without an artist frame still empties artist.
    // Unreadable audio gives empty texts, seconds 0 and bitrate "0". Nothing is tried off
    // ".mp3"/".wma", off type "Music", or with seconds already set.
    const MusicCase cases[] = {
        // Texts are cut to the width of their columns.
        {"long.mp3", nullptr, longTitle, "Music", QVariant(), true, QStringLiteral(""), QString(255, u'T'), 7, QStringLiteral("32")},
        // MP3: frame tag over the fixed-field tag, duration rounded, bit rate as text.
        {"SONG.MP3", "both.mp3", {}, "Music", QVariant(), true, QStringLiteral("Frame Ärtist"), QStringLiteral("Frame Title"), 7, QStringLiteral("32")},
        {"Größe 歌.mp3", "v1.mp3", {}, "Music", QVariant(), true, QStringLiteral("Field Only Artist"), QStringLiteral("Field Only Title"), 7, QStringLiteral("32")},
        // Neither tag: artist and Title stay as they were.
        {"plain.mp3", "none.mp3", {}, "Music", QVariant(), true, old, oldTitle, 7, QStringLiteral("32")},
        {"noise.mp3", nullptr, noise, "Music", QVariant(), true, QStringLiteral(""), QStringLiteral(""), 0, 0},
        {"empty.mp3", nullptr, QByteArray(), "Music", QVariant(), true, QStringLiteral(""), QStringLiteral(""), 0, 0},
        // WMA: author and title, duration as reported, bits per second / 1024 rounded.
        {"tone.WMA", "tone.wma", {}, "Music", QVariant(), true, QStringLiteral("Wma Author"), QStringLiteral("Wma Títle"), 6.501, 31},
        {"noise.wma", nullptr, noise, "Music", QVariant(), true, QStringLiteral(""), QStringLiteral(""), 0, 0},
        // Nothing is attempted for other extensions, other types, or rows already attempted.
        {"x.ogg", nullptr, noise, "Music", QVariant(), false, old, oldTitle, QVariant(), QVariant()},
        {"lower.mp3", "both.mp3", {}, "music", QVariant(), false, old, oldTitle, QVariant(), QVariant()},
        {"photo.mp3", "both.mp3", {}, "Photos", QVariant(), false, old, oldTitle, QVariant(), QVariant()},
        {"done.mp3", "both.mp3", {}, "Music", 0, false, old, oldTitle, 0, QVariant()},
    };
    // The row starts with "Old Artist" and "Old Title", so a case can tell kept, emptied and
    // replaced texts apart.
    for (const MusicCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        // Either a fixture under the case's name or the case's own bytes.
        const QString path = c.fixture ? drive.put(QString::fromUtf8(c.fixture), name) : drive.write(name, c.bytes);
        CatalogRecord row = readRow({{"FileType", QString::fromUtf8(c.fileType)}, {"seconds", c.seconds},
                                     {"artist", old}, {"Title", oldTitle}});
        EXPECT_EQ(measure.musicData(row, path), c.attempted);
        EXPECT_EQ(row.value(u"artist"), c.artist);
        // artist is never a null string, even when emptied or kept.
        EXPECT_FALSE(row.value(u"artist").toString().isNull());
        EXPECT_EQ(row.value(u"Title"), c.title);
        // The WMA duration is fractional and compared within 0.01. Other durations are compared as
        // whole numbers.
        if (c.secondsAfter.typeId() == QMetaType::Double)
            EXPECT_NEAR(row.value(u"seconds").toDouble(), c.secondsAfter.toDouble(), 0.01);
        else
            EXPECT_EQ(row.value(u"seconds").toLongLong(), c.secondsAfter.toLongLong());
        // seconds stays null only where nothing was attempted.
        EXPECT_EQ(row.isNull(u"seconds"), c.secondsAfter.isNull());
        EXPECT_EQ(row.value(u"bitrate").toString(), c.bitrate.toString());
        // bitrate stays null exactly when the case expects no value.
        EXPECT_EQ(row.isNull(u"bitrate"), c.bitrate.isNull());
    }
}

TEST(WmaBitrateColumn, KilobitsOf1024RoundedHalfToEven)
{
    // Bits per second / 1024, halves to even: 1536 gives 1.5 then 2, 2560 gives 2.5 then 2, 3584
    // gives 3.5 then 4, 32000 gives 31.25 then 31, 1000 gives about 0.98 then 1.
    const std::pair<qint64, qint64> cases[] = {
        {1000, 1}, {1536, 2}, {2560, 2}, {3584, 4}, {128 * 1024, 128}, {32000, 31}, {0, 0},
    };
    for (const auto &[bits, column] : cases)
        EXPECT_EQ(WmaBitrateColumn(bits), column) << bits;
}

// ---- The disc scan ----

TEST_F(MeasurementTest, DiscNewRowTakesEveryMeasure)
{
    // The thumbnail's width follows the largest size switched on: low 50, medium 100, high 200.
    // Low with medium gives 100; any set with high gives 200.
    const struct {
        const char *name;
        bool low, med, high;
        int thumbnailEdge;   // 0: no thumbnail
    } cases[] = {
        {"no thumbnails", false, false, false, 0},
        {"low", true, false, false, 50},
        {"low and medium", true, true, false, 100},
        {"low and high", true, false, true, 200},
        {"all three", true, true, true, 200},
    };
    const QString path = drive.put(QStringLiteral("photo.jpg"), QStringLiteral("D/a.jpg"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Columns the row already holds are written again.
        CatalogRecord row = readRow({{"Height", 1}, {"average_r", 3.0}, {"Pattern", "P"}});
        measure.discNewRow(row, path, c.low, c.med, c.high);
        EXPECT_EQ(row.value(u"Height").toInt(), 240);
        EXPECT_EQ(row.text(u"colordepth"), QStringLiteral("24 bit"));
        EXPECT_NE(row.value(u"average_r").toDouble(), 3.0);
        EXPECT_EQ(row.text(u"Pattern").size(), 100);
        EXPECT_FALSE(row.isNull(u"pattern_diff"));
        // A picture gets no music data.
        EXPECT_TRUE(row.isNull(u"seconds"));
        if (c.thumbnailEdge == 0) {
            EXPECT_TRUE(row.isNull(u"Thumbnail"));
        } else {
            // The stored thumbnail is JPEG data. Decoding it gives the width to compare.
            const QImage thumb = QImage::fromData(row.value(u"Thumbnail").toByteArray(), "JPG");
            EXPECT_EQ(thumb.width(), c.thumbnailEdge);
        }
        // Released so the next case decodes the picture afresh.
        measure.release();
    }
}

TEST_F(MeasurementTest, DiscNewRowMusicWhateverTheFileType)
{
    // A new disc row gets music data by its name's ending even when its type is Photos. ".mp2"
    // gets none.
    const struct {
        const char *fixture;
        const char *name;
        QVariant artist;
    } cases[] = {
        {"both.mp3", "D/Song.mp3", QStringLiteral("Frame Ärtist")},
        {"tone.wma", "D/tone.wma", QStringLiteral("Wma Author")},
        {"both.mp3", "D/song.mp2", QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = drive.put(QString::fromUtf8(c.fixture), QString::fromUtf8(c.name));
        CatalogRecord row = readRow({{"FileType", QStringLiteral("Photos")}});
        measure.discNewRow(row, path, true, true, true);
        EXPECT_EQ(row.value(u"artist"), c.artist);
        // seconds is written exactly when music data was read.
        EXPECT_EQ(row.isNull(u"seconds"), c.artist.isNull());
        // A music file gets no image measures or thumbnail.
        EXPECT_TRUE(row.isNull(u"Height"));
        EXPECT_TRUE(row.isNull(u"Thumbnail"));
    }
    // A picture that cannot be loaded gets neither image measures nor music data.
    CatalogRecord row = readRow({});
    // A file named .jpg that does not decode gets nothing, not even music data.
    measure.discNewRow(row, drive.write(QStringLiteral("D/bad.jpg"), "broken"), true, true, true);
    EXPECT_TRUE(row.assigned().isEmpty());
}

TEST_F(MeasurementTest, DiscRefreshFillsTheMissingGroups)
{
    const QString path = drive.put(QStringLiteral("photo.jpg"), QStringLiteral("D/a.jpg"));
    // The size group is rewritten whenever the picture is decoded for another group.
    const QStringList size{"Height", "Width", "colordepth"};
    // Only the groups the row lacks are measured. The thumbnail counts as lacking only when the
    // high switch is on.
    const struct {
        const char *name;
        CatalogRecord row;
        bool high;
        QStringList assigned;
    } cases[] = {
        {"complete", readRow({{"Height", 1}, {"average_r", 3.0}, {"Pattern", "P"}, {"Thumbnail", QByteArray("t")}}), true, {}},
        {"pattern missing", readRow({{"Height", 1}, {"average_r", 3.0}, {"Thumbnail", QByteArray("t")}}), true,
         QStringList{"Pattern", "pattern_diff"} + size},
        {"height missing", readRow({{"average_r", 3.0}, {"Pattern", "P"}, {"Thumbnail", QByteArray("t")}}), true, size},
        {"averages missing", readRow({{"Height", 1}, {"Pattern", "P"}, {"Thumbnail", QByteArray("t")}}), true,
         QStringList{"average_r", "average_g", "average_b"} + size},
        {"thumbnail missing", readRow({{"Height", 1}, {"average_r", 3.0}, {"Pattern", "P"}}), true,
         QStringList{"Thumbnail"} + size},
        // Nothing to store but the sizes again: the picture is not decoded for that.
        {"thumbnail missing, no cache switch", readRow({{"Height", 1}, {"average_r", 3.0}, {"Pattern", "P"}}), false, {}},
    };
    // Copied, since discRefresh changes the row and the array is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        measure.release();
        // Low and medium off, high from the case.
        measure.discRefresh(c.row, path, false, false, c.high);
        EXPECT_EQ(assignedColumns(c.row), c.assigned);
        if (!c.assigned.isEmpty()) {
            // Height held 1 and is rewritten as 240 whenever the picture was decoded.
            EXPECT_EQ(c.row.value(u"Height").toInt(), 240);
        }
    }

    // Not an image: music data when seconds is null, by the lower-cased name.
    const QString song = drive.put(QStringLiteral("v1.mp3"), QStringLiteral("D/SONG.MP3"));
    // Type Other with seconds null: music data comes from the name's ending, matched in lower
    // case.
    CatalogRecord music = readRow({{"FileType", QStringLiteral("Other")}});
    measure.discRefresh(music, song, true, true, true);
    EXPECT_EQ(music.text(u"artist"), QStringLiteral("Field Only Artist"));
    // seconds 0 means music data was already attempted, so nothing is read.
    CatalogRecord attempted = readRow({{"seconds", 0}});
    measure.discRefresh(attempted, song, true, true, true);
    EXPECT_TRUE(attempted.assigned().isEmpty());

    // A picture that cannot be loaded: nothing, however many groups are missing.
    CatalogRecord broken = readRow({});
    // A file holding only a GIF header does not decode, so nothing is written whatever is missing.
    measure.discRefresh(broken, drive.write(QStringLiteral("D/bad.gif"), "GIF89a"), true, true, true);
    EXPECT_TRUE(broken.assigned().isEmpty());
}

// ---- The measured columns in a real catalogue ----

// Disc rows measured in full are written to the catalogue and read back unchanged: the integer,
// double, text and byte columns keep their values, and the "" of unreadable music data stays
// an empty text, not NULL.
class MeasuredRowsInCatalogue : public ::testing::TestWithParam<test::Engine> {};

// Each measured column is written to a real catalogue and read back. Doubles are compared within a
// few units in the last place, bytes exactly, and the rest as text.
TEST_P(MeasuredRowsInCatalogue, RoundTrip)
{
    test::CatalogueWorld world;
    // Skipped when the engine is not available; any other setup failure fails the case.
    if (!world.setUp(GetParam())) {
        if (!world.skipReason.isEmpty())
            GTEST_SKIP() << world.skipReason.toStdString();
        FAIL() << world.error.toStdString();
    }
    test::Installation &installation = world.installed.inst;
    ImageProbe probe(world.installed.files);
    Measurement measure(probe, world.installed.files);
    const struct {
        const char *name;
        QByteArray bytes;
        const char *fileType;
        QStringList columns;
    } files[] = {
        {"a.jpg", test::ReadAll(test::MediaFixture(QStringLiteral("photo.jpg"))), "Photos",
         {"crc32", "md5", "Height", "Width", "colordepth", "average_r", "average_g", "average_b", "Pattern",
          "pattern_diff", "Thumbnail"}},
        {"Song.MP3", test::ReadAll(test::MediaFixture(QStringLiteral("both.mp3"))), "Music",
         {"crc32", "md5", "seconds", "artist", "Title", "bitrate"}},
        {"tone.wma", test::ReadAll(test::MediaFixture(QStringLiteral("tone.wma"))), "Music",
         {"seconds", "artist", "Title", "bitrate"}},
        {"broken.wma", QByteArray("not a media file"), "Music", {"seconds", "artist", "Title", "bitrate"}},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const QString name = QString::fromUtf8(f.name);
        const QString path = QStringLiteral("C:\\Disc\\") + name;
        installation.writeFile(path, f.bytes);
        // The tag comes from the probe, so findByTag looks for what insert stored.
        const QString tag = probe.TagOfFolderAndFile(path);
        CatalogRecord row = test::CatalogueWorld::newRow(tag, QStringLiteral("C"), QStringLiteral("\\Disc\\"), name,
                                                         QString::fromUtf8(f.fileType));
        // `all` set, as for a new disc row: both digests are written.
        ASSERT_TRUE(measure.fingerprint(row, path, true));
        // Low and medium off, high on, so pictures get a thumbnail.
        measure.discNewRow(row, path, true, false, true);
        // Released before the next file is measured.
        measure.release();
        const Status inserted = world.catalogue->insert(row);
        ASSERT_TRUE(inserted) << inserted.error().toStdString();
        const RowResult found = world.catalogue->findByTag(tag);
        ASSERT_TRUE(found && found->has_value()) << found.error().toStdString();
        for (const QString &column : f.columns) {
            SCOPED_TRACE(column.toStdString());
            // The written value must be non-null too, so the comparison really checks a stored
            // measure.
            const QVariant written = row.value(column);
            const QVariant read = (*found)->value(column);
            ASSERT_FALSE(written.isNull());
            ASSERT_FALSE(read.isNull());
            switch (written.typeId()) {
            case QMetaType::Double:
                EXPECT_DOUBLE_EQ(read.toDouble(), written.toDouble());
                break;
            case QMetaType::QByteArray:
                EXPECT_EQ(read.toByteArray(), written.toByteArray());
                break;
            default:
                EXPECT_EQ(read.toString(), written.toString());
            }
        }
    }
    const RowResult broken = world.catalogue->findByTag(probe.TagOfFolderAndFile(QStringLiteral("C:\\Disc\\broken.wma")));
    ASSERT_TRUE(broken && broken->has_value()) << broken.error().toStdString();
    // The unreadable WMA's artist was written as "" and comes back as empty text, not NULL. Its
    // seconds reads back as 0.
    EXPECT_EQ((*broken)->text(u"artist"), QString());
    EXPECT_FALSE((*broken)->isNull(u"artist"));
    EXPECT_EQ((*broken)->value(u"seconds").toDouble(), 0.0);
}

// The round trip runs on both engines, each named by EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, MeasuredRowsInCatalogue,
                         ::testing::Values(test::Engine::Sqlite, test::Engine::PostgreSql), test::EngineName);

}  // namespace
}  // namespace vantor
