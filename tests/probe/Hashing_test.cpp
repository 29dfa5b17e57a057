// CRC-32 and MD5 of files through the probe, against zlib and md5sum; MP3 fingerprints against
// copies stripped by TagLib; files that vanish, change or cannot be read while they are hashed.
#include "probe/MediaFixtures.h"

#include "platform/probe/AudioTags.h"
#include "platform/probe/ImageProbe.h"
#include "support/Unprivileged.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <functional>

#include <taglib/apetag.h>
#include <taglib/mpegfile.h>
#include <zlib.h>

#include <unistd.h>

namespace vantor {
namespace {

using test::TempDrive;

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(gen.generate() & 0xff);
    return bytes;
}

QString zlibCrc(const QByteArray &bytes)
{
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
    return QStringLiteral("%1").arg(quint32(crc), 8, 16, QLatin1Char('0')).toUpper();
}

// md5sum's digest of a file; Qt's MD5 where md5sum is not installed.
QString referenceMd5(const QString &hostPath)
{
    if (const auto out = test::ToolOutput(QStringLiteral("md5sum"), {hostPath}))
        return QString::fromLatin1(out->left(32));
    return QString::fromLatin1(QCryptographicHash::hash(test::ReadAll(hostPath), QCryptographicHash::Md5).toHex());
}

TEST(FileHashes, EqualZlibAndMd5sumAcrossReadChunks)
{
    TempDrive drive;
    ImageProbe probe(drive.files());
    const qsizetype chunk = 256 << 10;
    // Empty, tiny, exactly one read chunk, one byte past it (the digests on two threads), and
    // many chunks with a rest.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), chunk, chunk + 1, 13 * chunk + 12345}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = randomBytes(size, quint32(size) + 7);
        const QString path = drive.write(QStringLiteral("data/file.bin"), bytes);
        const auto d = probe.FileHashes(path);
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(d->crc32, zlibCrc(bytes));
        EXPECT_EQ(d->md5, referenceMd5(drive.host(QStringLiteral("data/file.bin"))));
        EXPECT_EQ(probe.FileCRC32(path), d->crc32);
        EXPECT_EQ(probe.FileMD5(path), d->md5);
    }
}

TEST(FileHashes, NonAsciiPath)
{
    TempDrive drive;
    ImageProbe probe(drive.files());
    const QByteArray bytes = randomBytes(5000, 3);
    const QString path = drive.write(QStringLiteral("Fotos Ärger/Привет 写真.jpg"), bytes);
    const auto d = probe.FileHashes(path);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d->crc32, zlibCrc(bytes));
}

TEST(FileHashes, FailuresGiveReasons)
{
    TempDrive drive;
    ImageProbe probe(drive.files());
    QDir().mkpath(drive.host(QStringLiteral("folder.mp3")));
    const struct {
        const char *path;
        const char *reason;
        FailureKind kind;
    } cases[] = {
        {"X:\\missing.jpg", "Cannot open the file", FailureKind::NotFound},
        {"X:\\folder.mp3", "Not a regular file.", FailureKind::Other},
        {"Q:\\unknown drive.jpg", "The drive is not available.", FailureKind::NotFound},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const Result<FileDigests> d = probe.FileHashes(QString::fromUtf8(c.path), true);
        EXPECT_FALSE(d.ok());
        EXPECT_TRUE(d.error().startsWith(QString::fromUtf8(c.reason))) << d.error().toStdString();
        EXPECT_EQ(d.kind(), c.kind);
        EXPECT_EQ(probe.FileCRC32(QString::fromUtf8(c.path)), QString());
    }
}

TEST(FileHashes, UnreadableFileFails)
{
    TempDrive drive;
    ImageProbe probe(drive.files());
    const QString path = drive.write(QStringLiteral("locked.jpg"), "data");
    QFile::setPermissions(drive.host(QStringLiteral("locked.jpg")), QFileDevice::Permissions());
    ASSERT_TRUE(test::OpenToEveryone(drive.root() + QStringLiteral("/..")));
    ASSERT_TRUE(test::OpenToEveryone(drive.root()));
    // File permissions do not bind the superuser: the read is made as an ordinary user.
    const test::ChildRun run = test::RunUnprivileged([&] {
        const Result<FileDigests> d = probe.FileHashes(path, false);
        return (d ? QStringLiteral("hashed") : d.error() + (d.kind() == FailureKind::Denied ? " (denied)" : "")).toUtf8();
    });
    ASSERT_TRUE(run.ok) << run.error.toStdString();
    EXPECT_TRUE(run.output.contains("Permission denied (denied)")) << run.output.toStdString();
}

// Events run while a file is hashed (an event posted before the call runs during it), and what
// they do to the file may happen before the worker opens it, while it reads, or after. Whatever
// the timing, the result is sound: either a failure with a reason, or the digests of the bytes
// the file holds now; never the digests of bytes it no longer holds.
TEST(FileHashes, FileTouchedByEventsWhileHashed)
{
    const QByteArray bytes = randomBytes(8 << 20, 11);
    struct Case {
        const char *name;
        std::function<void(const QString &host)> touch;
        bool mustFail;
    };
    const Case cases[] = {
        {"deleted", [](const QString &h) { QFile::remove(h); }, true},
        {"replaced",
         [](const QString &h) {
             QFile f(h + QStringLiteral(".new"));
             f.open(QIODevice::WriteOnly);
             f.write("another file");
             f.close();
             ::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(h).constData());
         },
         false},
        {"appended",
         [](const QString &h) {
             QFile f(h);
             f.open(QIODevice::Append);
             f.write("more");
         },
         false},
        // An open file stays readable: its bytes are read to the end.
        {"permission removed", [](const QString &h) { QFile::setPermissions(h, QFileDevice::Permissions()); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDrive drive;
        ImageProbe probe(drive.files());
        const QString path = drive.write(QStringLiteral("big.bin"), bytes);
        const QString host = drive.host(QStringLiteral("big.bin"));
        bool touched = false;
        QTimer::singleShot(0, [&] {
            c.touch(host);
            touched = true;
        });
        const auto d = probe.FileHashes(path, false);
        EXPECT_TRUE(touched);
        if (d) {
            EXPECT_FALSE(c.mustFail);
            QFile::setPermissions(host, QFileDevice::ReadOwner);
            EXPECT_EQ(d->crc32, zlibCrc(test::ReadAll(host)));
        } else {
            EXPECT_FALSE(d.error().isEmpty());
        }
    }
}

// A stop raised while a large file is read ends the read part-way: the 3 GB sparse file below
// would take seconds to read to its end, and a hash that ignored the stop would return digests.
TEST(FileHashes, StopRaisedWhileALargeFileIsReadEndsTheRead)
{
    TempDrive drive;
    const QString path = drive.write(QStringLiteral("large.bin"), QByteArray("start"));
    QFile large(drive.host(QStringLiteral("large.bin")));
    ASSERT_TRUE(large.resize(qint64(3) << 30));
    struct Case {
        const char *name;
        bool raisedBefore;  // true: raised before the call; false: by an event during the read
    };
    for (const Case c : {Case{"raised by an event during the read", false}, Case{"raised before the call", true}}) {
        SCOPED_TRACE(c.name);
        ImageProbe probe(drive.files());
        bool stop = c.raisedBefore;
        int asked = 0;
        probe.setStopCheck([&] {
            ++asked;
            return stop;
        });
        QTimer::singleShot(0, [&] { stop = true; });
        const auto d = probe.FileHashes(path, false);
        EXPECT_FALSE(d.ok());
        EXPECT_EQ(d.error(), kHashStopped);
        EXPECT_EQ(d.kind(), FailureKind::Stopped);
        EXPECT_GE(asked, 1);
    }
    // Without a stop the same probe reads a small file as before.
    ImageProbe probe(drive.files());
    probe.setStopCheck([] { return false; });
    const QString small = drive.write(QStringLiteral("small.bin"), randomBytes(3 << 20, 5));
    const auto d = probe.FileHashes(small);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d->crc32, zlibCrc(test::ReadAll(drive.host(QStringLiteral("small.bin")))));
}

// ---- MP3 files: the fingerprint of the audio data equals that of a copy TagLib stripped ----

QByteArray synchSafe(quint32 v)
{
    QByteArray b(4, 0);
    for (int i = 3; i >= 0; --i, v >>= 7)
        b[i] = char(v & 0x7f);
    return b;
}

// An ID3v2.4 tag with a footer before the audio of none.mp3.
QByteArray withFooterTag()
{
    QByteArray frame = "TIT2" + synchSafe(13) + QByteArray(2, 0) + '\x03' + QByteArray("Footer Title");
    const QByteArray size = synchSafe(quint32(frame.size()));
    return QByteArrayLiteral("ID3\x04\x00\x10") + size + frame + QByteArrayLiteral("3DI\x04\x00\x10") + size
        + test::ReadAll(test::MediaFixture(QStringLiteral("none.mp3")));
}

// Adds an APE tag (with its header) to a copy by TagLib; `withoutHeader` then cuts the header
// out and clears its flag in the footer, as some taggers write it.
void addApeTag(const QString &hostPath, bool withoutHeader)
{
    {
        TagLib::MPEG::File f(QFile::encodeName(hostPath).constData());
        f.APETag(true)->setArtist("Ape Artist");
        f.APETag(true)->setTitle("Ape Title");
        ASSERT_TRUE(f.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone));
    }
    if (!withoutHeader)
        return;
    QByteArray bytes = test::ReadAll(hostPath);
    const qsizetype header = bytes.indexOf("APETAGEX");
    const qsizetype footer = bytes.lastIndexOf("APETAGEX");
    ASSERT_LT(header, footer);
    bytes[footer + 23] = char(quint8(bytes[footer + 23]) & 0x7f);
    bytes.remove(header, 32);
    QFile f(hostPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(FileHashes, Mp3AudioDataEqualsTagLibStrippedCopy)
{
    struct Case {
        const char *name;
        std::function<void(const TempDrive &, const QString &relative)> make;
    };
    auto fixture = [](const char *name) {
        return [name](const TempDrive &d, const QString &rel) { d.put(QString::fromUtf8(name), rel); };
    };
    const Case cases[] = {
        {"frame and fixed-field tags", fixture("both.mp3")},
        {"fixed-field tag only", fixture("v1.mp3")},
        {"no tag", fixture("none.mp3")},
        {"frame tag, variable bit rate", fixture("vbr.mp3")},
        {"frame tag with footer", [](const TempDrive &d, const QString &rel) { d.write(rel, withFooterTag()); }},
        {"APE tag with header",
         [](const TempDrive &d, const QString &rel) {
             d.put(QStringLiteral("both.mp3"), rel);
             addApeTag(d.host(rel), false);
         }},
        {"APE tag without header",
         [](const TempDrive &d, const QString &rel) {
             d.put(QStringLiteral("v1.mp3"), rel);
             addApeTag(d.host(rel), true);
         }},
        {"random bytes", [](const TempDrive &d, const QString &rel) { d.write(rel, randomBytes(20000, 5)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDrive drive;
        ImageProbe probe(drive.files());
        c.make(drive, QStringLiteral("song.mp3"));
        c.make(drive, QStringLiteral("taglib.mp3"));
        c.make(drive, QStringLiteral("ours.mp3"));
        {
            TagLib::MPEG::File stripped(QFile::encodeName(drive.host(QStringLiteral("taglib.mp3"))).constData());
            ASSERT_TRUE(stripped.strip(TagLib::MPEG::File::AllTags));
        }
        const QByteArray audio = test::ReadAll(drive.host(QStringLiteral("taglib.mp3")));
        const auto d = probe.FileHashes(TempDrive::win(QStringLiteral("song.mp3")), true);
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(d->crc32, zlibCrc(audio));
        EXPECT_EQ(d->md5, referenceMd5(drive.host(QStringLiteral("taglib.mp3"))));

        // The two tag-removal operations leave the same bytes.
        EXPECT_TRUE(AudioTagReader::RemoveTagBlockA(drive.host(QStringLiteral("ours.mp3"))));
        EXPECT_TRUE(AudioTagReader::RemoveTagBlockB(drive.host(QStringLiteral("ours.mp3"))));
        EXPECT_EQ(test::ReadAll(drive.host(QStringLiteral("ours.mp3"))), audio);

        // And the range the probe hashes is exactly where those bytes lie in the file.
        const auto range = Mp3AudioRange(drive.host(QStringLiteral("song.mp3")));
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(test::ReadAll(drive.host(QStringLiteral("song.mp3"))).mid(range->offset, range->length), audio);
    }
}

TEST(Mp3Range, DamagedTagsStayInsideTheFile)
{
    const QByteArray audio(400, '\x55');
    QByteArray apeFooter = "APETAGEX" + QByteArray(24, 0);
    apeFooter[12] = '\xff';   // claims far more than the file holds
    apeFooter[13] = '\xff';
    const struct {
        const char *name;
        QByteArray bytes;
        ByteRange expected;
    } cases[] = {
        {"empty file", QByteArray(), {0, 0}},
        {"ID3v2 size past the end", QByteArrayLiteral("ID3\x03\x00\x00\x7f\x7f\x7f\x7f") + audio, {410, 0}},
        {"ID3v2 size byte not synch-safe", QByteArrayLiteral("ID3\x03\x00\x00\x00\x00\x80\x00") + audio, {10, 400}},
        {"header cut short", QByteArray("ID3\x03"), {4, 0}},
        {"APE size past the start", audio + apeFooter, {0, 432}},
        {"ID3v1 alone", "TAG" + QByteArray(125, 'x'), {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype n = c.bytes.size();
        const ByteRange r = Mp3AudioRangeFrom(c.bytes.left(kMp3HeadBytes), c.bytes.right(std::min<qsizetype>(n, kMp3TailBytes)), n);
        EXPECT_EQ(r.offset, c.expected.offset);
        EXPECT_EQ(r.length, c.expected.length);
    }
}

}  // namespace
}  // namespace vantor
