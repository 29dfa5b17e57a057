// The image probe's path, tag and image operations on real files: sizes and mean colours against
// what ImageMagick reports for the same files, colour depths per file type, the pattern of
// copies of a picture against that of another picture, thumbnails, and damaged pictures.
#include "probe/MediaFixtures.h"

#include "platform/probe/ImageDecode.h"
#include "platform/probe/ImageProbe.h"

#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTimer>

#include <zlib.h>

namespace vantor {
namespace {

using test::TempDrive;

TEST(ImageProbePaths, TextOperations)
{
    // Each case calls one of four path operations through a member pointer and compares the
    // result. FolderPathOf adds a backslash only when one is missing, so "D:" becomes "D:\".
    // BaseFilterOf drops the extension, digits, hyphens, underscores and spaces, and lower-cases
    // the rest, including "Ä". A name made only of digits gives an empty filter.
    TempDrive drive;
    ImageProbe probe(drive.files());
    const struct {
        // A pointer to a const member taking and returning a QString. All four operations fit this
        // one table and are called as (probe.*c.op).
        QString (ImageProbe::*op)(const QString &) const;
        const char *in;
        const char *out;
    } cases[] = {
        {&ImageProbe::FolderPathOf, "C:\\Photos", "C:\\Photos\\"},
        {&ImageProbe::FolderPathOf, "C:\\Photos\\", "C:\\Photos\\"},
        {&ImageProbe::FolderPathOf, "D:", "D:\\"},
        {&ImageProbe::FileNameOf, "C:\\Photos\\a.jpg", "a.jpg"},
        {&ImageProbe::FileNameOf, "C:\\a.b.jpg", "a.b.jpg"},
        {&ImageProbe::BaseNameOf, "a.b.jpg", "a.b"},
        {&ImageProbe::BaseNameOf, "README", "README"},
        {&ImageProbe::BaseNameOf, ".profile", ".profile"},
        {&ImageProbe::BaseFilterOf, "IMG_0001.JPG", "img"},
        {&ImageProbe::BaseFilterOf, "img-0002.jpg", "img"},
        {&ImageProbe::BaseFilterOf, "Ärger am See 3.jpg", "ärgeramsee"},
        {&ImageProbe::BaseFilterOf, "0001.jpg", ""},
    };
    for (const auto &c : cases) {
        // Puts the input into the message of any failing expectation below.
        SCOPED_TRACE(c.in);
        EXPECT_EQ((probe.*c.op)(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

TEST(ImageProbeTags, IdentifyPathAndFileState)
{
    TempDrive drive;
    ImageProbe probe(drive.files());
    // The folder name and the file name both hold apostrophes. The tags made from such a path must
    // still take the fixed form checked below.
    const QString path = drive.write(QStringLiteral("O'Brien's/a'b.jpg"), "12345");
    const QString tag = probe.TagOfFolderAndFile(path);
    // Every tag is exactly 32 lower-case hex digits: the path tag, the file tag and the folder
    // tag.
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    for (const QString &t : {tag, probe.TagOfFile(path), probe.TagOfFolder(QStringLiteral("X:\\O'Brien's\\"))})
        EXPECT_TRUE(hex.match(t).hasMatch()) << t.toStdString();
    // Asking again for an unchanged file gives the same tag, so the tag follows from the file's
    // state and not from the call.
    EXPECT_EQ(probe.TagOfFolderAndFile(path), tag);

    // Same name, size and time in another folder: same file tag, another path tag.
    const QString twin = drive.write(QStringLiteral("other/a'b.jpg"), "12345");
    // The twin gets its own modification time when it is written. Copying the first file's time
    // makes name ("a'b.jpg"), size (5 bytes) and time equal, so only the folder differs.
    QFile twinFile(drive.host(QStringLiteral("other/a'b.jpg")));
    ASSERT_TRUE(twinFile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(twinFile.setFileTime(probe.FileDateOf(path), QFileDevice::FileModificationTime));
    twinFile.close();
    EXPECT_EQ(probe.TagOfFile(twin), probe.TagOfFile(path));
    EXPECT_NE(probe.TagOfFolderAndFile(twin), tag);

    // Folder tags: drive letter in either case and the trailing backslash do not matter; the
    // case of the folder's own name does (names on this machine are case-sensitive).
    EXPECT_EQ(probe.TagOfFolder(QStringLiteral("x:\\Photos")), probe.TagOfFolder(QStringLiteral("X:\\Photos\\")));
    EXPECT_NE(probe.TagOfFolder(QStringLiteral("X:\\photos\\")), probe.TagOfFolder(QStringLiteral("X:\\Photos\\")));

    // A new modification time, then a new size, each give a new tag.
    const QDateTime earlier = probe.FileDateOf(path).addSecs(-3600);
    QFile f(drive.host(QStringLiteral("O'Brien's/a'b.jpg")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(earlier, QFileDevice::FileModificationTime));
    const QString retimed = probe.TagOfFolderAndFile(path);
    EXPECT_NE(retimed, tag);
    // Resizing from 5 to 4 bytes also moves the modification time. The time is set back at the
    // next line, so this tag differs from `retimed` by size alone, as the check after it confirms.
    ASSERT_TRUE(f.resize(4));
    ASSERT_TRUE(f.setFileTime(earlier, QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(probe.FileDateOf(path), earlier);
    EXPECT_NE(probe.TagOfFolderAndFile(path), retimed);

    // A missing file gives an empty tag, not a hash.
    EXPECT_EQ(probe.TagOfFolderAndFile(QStringLiteral("X:\\missing.jpg")), QString());
    EXPECT_EQ(probe.TagOfFile(QStringLiteral("X:\\missing.jpg")), QString());
}

TEST(ImageProbeFacts, SizeSpaceAndDate)
{
    TempDrive drive;
    ImageProbe probe(drive.files());
    // 10000 bytes, so FileSizeOf must report exactly 10000.
    const QString path = drive.write(QStringLiteral("a.bin"), QByteArray(10000, 'a'));
    EXPECT_EQ(probe.FileSizeOf(path), 10000);
    EXPECT_GE(probe.DiskSpaceOf(path), 0);
    EXPECT_EQ(probe.FileDateOf(path), QFileInfo(drive.host(QStringLiteral("a.bin"))).lastModified());
    // For a file that does not exist, sizes come back as -1 and the date as an invalid QDateTime.
    EXPECT_EQ(probe.FileSizeOf(QStringLiteral("X:\\none")), -1);
    EXPECT_EQ(probe.DiskSpaceOf(QStringLiteral("X:\\none")), -1);
    EXPECT_FALSE(probe.FileDateOf(QStringLiteral("X:\\none")).isValid());
    // TempDrive writes drive X into its drives.ini as "fixed"; the probe reports that as "FIXED".
    EXPECT_EQ(probe.DriveTypeOf(QStringLiteral("X:\\")), QStringLiteral("FIXED"));
    // Q has no entry in the drive table TempDrive writes, so there is no label.
    EXPECT_EQ(probe.VolumeLabelOf(QStringLiteral("Q:\\")), QString());
}

TEST(ImageProbeImages, IsImageFileByExtension)
{
    TempDrive drive;
    ImageProbe probe(drive.files());
    // Whether .tif counts as an image follows the TIFF plugin Qt has installed on this machine.
    const bool tiff = QImageReader::supportedImageFormats().contains("tiff");
    const struct {
        const char *name;
        bool image;
    } cases[] = {
        {"a.jpg", true}, {"A.JPG", true}, {"b.jpeg", true}, {"c.png", true}, {"d.GIF", true},
        {"e.bmp", true}, {"f.tif", tiff}, {"song.mp3", false}, {"jpg", false}, {"a.jpg.txt", false},
        {"noext", false},
    };
    // Extensions match in any case. A bare "jpg" with no dot is not an image, and only the last
    // extension of "a.jpg.txt" counts.
    for (const auto &c : cases)
        EXPECT_EQ(probe.IsImageFile(QString::fromUtf8(c.name)), c.image) << c.name;
}

std::array<double, 3> numbers(const QString &text, QChar separator)
{
    const QStringList parts = text.split(separator);
    std::array<double, 3> v{};
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        v[std::size_t(i)] = parts[i].toDouble();
    return v;
}

// Height, width and mean colour as ImageMagick reports them, and the depth the file stores.
TEST(ImageProbeImages, MeasuresAgreeWithImageMagick)
{
    // Each file comes with the depth the probe must report. Here RGB files give 24, PNG with alpha
    // 32, grey and palette files 8, and few.gif 4.
    const struct {
        const char *file;
        int depth;
    } cases[] = {
        {"photo.jpg", 24}, {"grey.jpg", 8}, {"odd.jpg", 24}, {"other.jpg", 24},
        {"photo_q55.jpg", 24}, {"photo_half.jpg", 24}, {"rgb.png", 24}, {"rgba.png", 32},
        {"palette.png", 8}, {"greyscale.png", 8}, {"photo_small.png", 24}, {"colours.gif", 8},
        {"few.gif", 4}, {"rgb.bmp", 24}, {"rgb.tif", 24},
        // Sampling factors that TurboJPEG refuses: read by the next decoder.
        {"mixed_sampling.jpg", 24}, {"chroma_sampling.jpg", 24},
    };
    TempDrive drive;
    ImageProbe probe(drive.files());
    for (const auto &c : cases) {
        const QString file = QString::fromUtf8(c.file);
        SCOPED_TRACE(c.file);
        // TIFF cases are skipped wherever the probe does not take .tif as an image.
        if (file.endsWith(u".tif") && !probe.IsImageFile(file))
            continue;
        // The folder name holds spaces, an umlaut and CJK characters, so the Windows-form path the
        // probe gets is not ASCII.
        const QString path = drive.put(file, QStringLiteral("Bilder Ärger 写真/") + file);
        ASSERT_TRUE(probe.setImageFile(path));
        EXPECT_EQ(probe.ImageFile(), path);
        // expected.txt stores the size as "width height".
        const QStringList size = test::Expected(file, QStringLiteral("size")).split(u' ');
        ASSERT_EQ(size.size(), 2);
        EXPECT_EQ(probe.ImageWidth(), size[0].toInt());
        EXPECT_EQ(probe.ImageHeight(), size[1].toInt());
        EXPECT_EQ(probe.ImageColorDepth(), c.depth);
        const QString average = probe.ImageAverageRGB();
        // The mean comes back as three numbers with two decimals each, separated by commas.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d,\\d+\\.\\d\\d,\\d+\\.\\d\\d$")).match(average).hasMatch())
            << average.toStdString();
        const auto ours = numbers(average, u',');
        // ImageMagick's mean is separated by spaces. Each channel may differ from it by at most
        // 1.0.
        const auto magick = numbers(test::Expected(file, QStringLiteral("mean")), u' ');
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(ours[std::size_t(ch)], magick[std::size_t(ch)], 1.0) << "channel " << ch;
    }
}

// The probe's usual decode, and the smallest one (1/8), give the mean colour and pattern of the
// full decode.
TEST(ImageProbeImages, ScaledDecodeMatchesFullDecode)
{
    DecodeRequest full;
    full.fullSize = true;
    DecodeRequest eighth;
    eighth.minShortSide = 0;
    const struct {
        const DecodeRequest request;
        int maxDistance;
    } decodes[] = {{DecodeRequest(), 4}, {eighth, 10}};
    for (const char *file : {"photo.jpg", "odd.jpg", "other.jpg", "grey.jpg", "photo_half.jpg"}) {
        SCOPED_TRACE(file);
        const QString host = test::MediaFixture(QString::fromUtf8(file));
        const DecodedImage whole = DecodeImageFile(host, full);
        ASSERT_TRUE(whole.ok);
        // A full-size decode keeps every pixel, so its picture is as wide as the reported width.
        EXPECT_EQ(whole.picture.width(), whole.width);
        for (const auto &d : decodes) {
            const DecodedImage scaled = DecodeImageFile(host, d.request);
            ASSERT_TRUE(scaled.ok);
            // A narrower picture shows that a reduced decode actually took place.
            EXPECT_LT(scaled.picture.width(), whole.width);
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(scaled.measures.mean[std::size_t(ch)], whole.measures.mean[std::size_t(ch)], 0.5);
            EXPECT_LE(PatternDistance(PatternText(scaled.measures), PatternText(whole.measures)), d.maxDistance);
        }
    }
}

// Pictures TurboJPEG refuses get the values that a normal decode of the same picture gives:
// the same picture stored with usual sampling factors (odd.jpg).
TEST(ImageProbeImages, UnusualSamplingFactorsAreMeasuredLikeTheUsualOnes)
{
    // odd.jpg, decoded with the default request, serves as the reference for the two unusual
    // files.
    const DecodedImage usual = DecodeImageFile(test::MediaFixture(QStringLiteral("odd.jpg")));
    ASSERT_TRUE(usual.ok) << usual.error.toStdString();
    for (const char *file : {"mixed_sampling.jpg", "chroma_sampling.jpg"}) {
        SCOPED_TRACE(file);
        const DecodedImage d = DecodeImageFile(test::MediaFixture(QString::fromUtf8(file)));
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        EXPECT_EQ(d.width, usual.width);
        EXPECT_EQ(d.height, usual.height);
        EXPECT_EQ(d.depth, 24);
        EXPECT_FALSE(d.picture.isNull());
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(d.measures.mean[std::size_t(ch)], usual.measures.mean[std::size_t(ch)], 1.0);
        EXPECT_LE(PatternDistance(PatternText(d.measures), PatternText(usual.measures)), 10);
    }
    // A file neither decoder can read is still refused, with both reasons.
    const QByteArray headless = test::ReadAll(test::MediaFixture(QStringLiteral("mixed_sampling.jpg"))).left(100);
    const DecodedImage refused = DecodeImageBytes(headless);
    EXPECT_FALSE(refused.ok);
    // Only the start of the error text is checked.
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("The JPEG header cannot be read: "))) << refused.error.toStdString();
}

TEST(ImageProbeImages, PatternOfCopiesIsNearAndOfOtherPicturesFar)
{
    TempDrive drive;
    ImageProbe probe(drive.files());
    // Copies the fixture under its own name and returns the probe's pattern. EXPECT_TRUE is used
    // because ASSERT_* needs a function returning void, and this lambda returns a QString.
    auto pattern = [&](const char *file) {
        EXPECT_TRUE(probe.setImageFile(drive.put(QString::fromUtf8(file), QString::fromUtf8(file))));
        return probe.ImagePattern();
    };
    const QString original = pattern("photo.jpg");
    // The pattern must have more than 101 characters, so that mid(101) below reads the contrast.
    ASSERT_EQ(original.size() > 101, true);
    // The form is 100 capital letters, a '|' at index 100, then the contrast with two decimals
    // starting at index 101.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{100}\\|\\d+\\.\\d\\d$")).match(original).hasMatch())
        << original.toStdString();
    const double contrast = original.mid(101).toDouble();
    EXPECT_GT(contrast, 1.0);

    // These files are taken here as copies of photo.jpg. Each must keep its pattern within
    // distance 10 and its contrast within 1.0.
    for (const char *copy : {"photo_q55.jpg", "photo_half.jpg", "photo_small.png", "rgb.png", "rgb.bmp"}) {
        SCOPED_TRACE(copy);
        const QString p = pattern(copy);
        EXPECT_LE(PatternDistance(p, original), 10) << p.toStdString() << "\n" << original.toStdString();
        EXPECT_NEAR(p.mid(101).toDouble(), contrast, 1.0);
    }
    const QString other = pattern("other.jpg");
    // A different picture must be at least 100 away.
    EXPECT_GE(PatternDistance(other, original), 100) << other.toStdString();
}

// The edge bounds the longer side, and the shorter side follows the aspect ratio rounded down. For
// photo.jpg at edge 50, 4:3 gives 50 x 37.5, which becomes 50 x 37.
TEST(ImageProbeImages, ThumbnailsFitTheEdge)
{
    TempDrive drive;
    ImageProbe probe(drive.files());
    const struct {
        const char *file;
        int edge;
        int width;
        int height;
    } cases[] = {
        {"photo.jpg", 200, 200, 150},   // kept picture is a 1/4 decode (80 x 60): decoded again
        {"photo.jpg", 100, 100, 75},
        {"photo.jpg", 50, 50, 37},
        {"odd.jpg", 100, 100, 53},
        {"rgb.png", 100, 64, 48},       // never enlarged
        {"few.gif", 50, 50, 37},
        {"rgba.png", 64, 64, 48},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.edge));
        ASSERT_TRUE(probe.setImageFile(drive.put(QString::fromUtf8(c.file), QString::fromUtf8(c.file))));
        const QByteArray jpeg = probe.ImageThumbnail(c.edge);
        // FF D8 FF is how every JPEG starts, so the thumbnail comes out as JPEG whatever the
        // source type.
        ASSERT_TRUE(jpeg.startsWith("\xff\xd8\xff"));
        const QImage thumb = QImage::fromData(jpeg, "JPG");
        EXPECT_EQ(thumb.width(), c.width);
        EXPECT_EQ(thumb.height(), c.height);
        if (QByteArray(c.file) == "rgba.png") {
            // Transparent parts are on white: the bottom-right corner is fully transparent.
            const QColor corner = thumb.pixelColor(63, 47);
            EXPECT_GT(corner.red(), 240);
            EXPECT_GT(corner.blue(), 240);
        }
    }
    // Edge 0 gives no thumbnail. Loading an empty path succeeds and leaves no picture, so no
    // thumbnail follows either.
    EXPECT_TRUE(probe.ImageThumbnail(0).isEmpty());
    ASSERT_TRUE(probe.setImageFile(QString()));
    EXPECT_TRUE(probe.ImageThumbnail(100).isEmpty());
}

// ---- Damaged and hostile pictures: refused or decoded, never a crash or a huge allocation ----

QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    // Builds one PNG chunk: a 4-byte big-endian data length, the type, the data, and a CRC. For
    // IEND with no data the length bytes are 00 00 00 00.
    QByteArray c;
    const quint32 n = quint32(data.size());
    c.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    c.append(type).append(data);
    // The CRC covers type and data only, so it starts 4 bytes in, past the length.
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(c.constData() + 4), uInt(c.size() - 4));
    c.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return c;
}

// A PNG whose header (with a valid checksum) claims `w` x `h` RGB pixels, followed by a little
// compressed data.
QByteArray pngClaiming(quint32 w, quint32 h)
{
    // IHDR holds width and height big-endian. The bytes after them are bit depth 8, colour type 2
    // (RGB), then compression, filter and interlace 0.
    QByteArray ihdr;
    for (quint32 v : {w, h})
        ihdr.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    ihdr.append(QByteArrayLiteral("\x08\x02\x00\x00\x00"));
    // 4096 zero bytes, far fewer than the claimed size needs, so the image data runs out early.
    QByteArray raw(4096, 0);
    // compressBound gives room for the worst case; the array is then cut to the size compress
    // actually wrote.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray z(qsizetype(size), 0);
    compress(reinterpret_cast<Bytef *>(z.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()));
    z.resize(qsizetype(size));
    return QByteArrayLiteral("\x89PNG\r\n\x1a\n") + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", {});
}

// photo.jpg with the frame header changed to claim another size, or to be progressive.
QByteArray jpegClaiming(int w, int h, bool progressive = false)
{
    QByteArray bytes = test::ReadAll(test::MediaFixture(QStringLiteral("photo.jpg")));
    // The baseline frame marker FF C0. Without it the function returns an empty array, and that
    // case is then refused.
    const qsizetype sof = bytes.indexOf(QByteArrayLiteral("\xff\xc0"));
    if (sof < 0)
        return {};
    if (progressive)
        bytes[sof + 1] = char(0xc2);
    // After the 2-byte marker come a 2-byte length and a 1-byte precision. So the height sits at
    // +5..+6 and the width at +7..+8, both big-endian. For example, 65000 = 0xFDE8 is written as
    // FD E8.
    bytes[sof + 5] = char(h >> 8);
    bytes[sof + 6] = char(h & 0xff);
    bytes[sof + 7] = char(w >> 8);
    bytes[sof + 8] = char(w & 0xff);
    return bytes;
}

QByteArray fixtureBytes(const char *name) { return test::ReadAll(test::MediaFixture(QString::fromUtf8(name))); }

// XORs every seventh byte with 0x5a, starting at `from`, and leaves earlier bytes alone. With from
// = 700 the bytes at 700, 707, 714 and so on change.
QByteArray corrupted(QByteArray bytes, qsizetype from)
{
    for (qsizetype i = from; i < bytes.size(); i += 7)
        bytes[i] = char(bytes[i] ^ 0x5a);
    return bytes;
}

TEST(ImageProbeImages, DamagedAndHostilePictures)
{
    const QByteArray photo = fixtureBytes("photo.jpg");
    const QByteArray png = fixtureBytes("photo_small.png");
    const QByteArray gif = fixtureBytes("colours.gif");
    // The width is checked only for cases that load. For the 12000 x 12000 case it is the claimed
    // width, not the width of the decoded pixels.
    const struct {
        const char *name;
        QByteArray bytes;
        bool loads;
        int width;   // when it loads
    } cases[] = {
        // JPEG decoders show what arrived and fill the rest, as picture viewers do.
        {"truncated.jpg", photo.left(photo.size() / 2), true, 320},
        {"corrupt scan data.jpg", corrupted(photo, 700), true, 320},
        {"header only.jpg", photo.left(200), false, 0},
        {"claims 65000 x 65000.jpg", jpegClaiming(65000, 65000), false, 0},
        {"claims 20000 x 15000.jpg", jpegClaiming(20000, 15000), false, 0},
        {"progressive, claims 9000 x 9000.jpg", jpegClaiming(9000, 9000, true), false, 0},
        // Within the limits: decoded at 1/8 into 1500 x 1500 pixels, grey where data is missing.
        {"claims 12000 x 12000.jpg", jpegClaiming(12000, 12000), true, 12000},
        {"truncated.png", png.left(png.size() / 2), false, 0},
        {"corrupt.png", corrupted(png, 100), false, 0},
        {"claims 100000 x 100000.png", pngClaiming(100000, 100000), false, 0},
        {"claims 9000 x 9000.png", pngClaiming(9000, 9000), false, 0},   // over the allocation limit
        {"truncated.gif", gif.left(gif.size() / 2), true, 64},
        {"zero bytes.jpg", QByteArray(), false, 0},
        {"random bytes.png", corrupted(QByteArray(3000, 'q'), 0), false, 0},
        {"text.gif", QByteArray("GIF89a but not really"), false, 0},
    };
    TempDrive drive;
    ImageProbe probe(drive.files());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = drive.write(QStringLiteral("bad/") + QString::fromUtf8(c.name), c.bytes);
        // One probe serves every case. A refused file must clear the values of the picture loaded
        // before it, which the else branch checks.
        EXPECT_EQ(probe.setImageFile(path), c.loads);
        if (c.loads) {
            EXPECT_EQ(probe.ImageWidth(), c.width);
            EXPECT_FALSE(probe.ImagePattern().isEmpty());
            EXPECT_FALSE(probe.ImageThumbnail(50).isEmpty());
        } else {
            EXPECT_EQ(probe.ImageFile(), QString());
            EXPECT_EQ(probe.ImageHeight(), 0);
            EXPECT_EQ(probe.ImageAverageRGB(), QString());
            EXPECT_EQ(probe.ImagePattern(), QString());
        }
    }
    // One file is missing on a known drive; the other is on a drive with no entry in the table.
    EXPECT_FALSE(probe.setImageFile(QStringLiteral("X:\\no such picture.jpg")));
    EXPECT_FALSE(probe.setImageFile(QStringLiteral("Q:\\unknown drive.jpg")));
}

// An event that runs while a picture is loading and asks the same probe for another picture is
// refused; the load under way is not disturbed.
TEST(ImageProbeImages, NestedLoadOnTheSameProbeIsRefused)
{
    TempDrive drive;
    ImageProbe probe(drive.files());
    const QString photo = drive.put(QStringLiteral("photo.jpg"), QStringLiteral("photo.jpg"));
    const QString other = drive.put(QStringLiteral("rgb.png"), QStringLiteral("rgb.png"));
    std::optional<bool> nested;
    // The test starts no event loop. This zero-delay timer fires only if setImageFile lets events
    // run during its load, and the has_value check shows that it did.
    QTimer::singleShot(0, [&] { nested = probe.setImageFile(other); });
    ASSERT_TRUE(probe.setImageFile(photo));
    ASSERT_TRUE(nested.has_value());
    EXPECT_FALSE(*nested);
    // The outer load keeps its file and its 320-pixel width after the refused nested call.
    EXPECT_EQ(probe.ImageFile(), photo);
    EXPECT_EQ(probe.ImageWidth(), 320);
}

}  // namespace
}  // namespace vantor
