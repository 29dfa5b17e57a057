/*
 * Answers file queries for the paths it is given by mapping them through a FileLayer to host
 * paths: name parts, size and date facts, SHA-256 based tags, hashes, and the measures and
 * thumbnails of one loaded image. m_cache keeps a page-cache guard for the host file currently
 * read. m_held and m_heldPath keep a JPEG file's bytes from FileHashesHolding, so that a following
 * setImageFile on the same path decodes them instead of rereading the file. m_image holds the
 * loaded image until the next setImageFile, and m_loading refuses a setImageFile made while a
 * decode is under way.
 */
#include "platform/probe/ImageProbe.h"

#include "platform/PageCache.h"

#include "platform/FileLayer.h"
#include "platform/VbText.h"
#include "platform/probe/ImageDecode.h"
#include "platform/probe/Responsive.h"
#include "platform/probe/Thumbnail.h"

#include <QCryptographicHash>
#include <QImageReader>
#include <QSet>

namespace vantor {

// The host path is kept so ImageThumbnail can read the file again.
struct ImageProbe::Loaded {
    QString path;       // as given
    QString hostPath;
    DecodedImage image;
};

namespace {

// 128 bits of SHA-256 as hexadecimal: digits and a-f only.
QString digestTag(const QString &kind, const QString &text)
{
    // The kind and a newline go first, so the same text hashed as a file, a folder or a path gives
    // unrelated tags; 16 bytes make 32 hex digits.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(kind.toUtf8());
    h.addData(QByteArrayView("\n"));
    h.addData(text.toUtf8());
    return QString::fromLatin1(h.result().left(16).toHex());
}

QString withUpperDrive(const QString &path)
{
    // "c:\Photos" becomes "C:\Photos", so tags do not depend on the case of the drive letter.
    if (path.size() >= 2 && path[1] == u':' && path[0].isLetter())
        return path[0].toUpper() + path.mid(1);
    return path;
}

QString factsText(const FileFacts &f)
{
    // Size and modification time in milliseconds, one per line.
    return QString::number(f.size) + u'\n' + QString::number(f.modified.toMSecsSinceEpoch());
}

const QSet<QString> &loadableExtensions()
{
    // Built once on first use; TIFF and WebP count only when Qt has a reader for them.
    static const QSet<QString> extensions = [] {
        QSet<QString> set{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
                          QStringLiteral("jfif"), QStringLiteral("png"), QStringLiteral("gif"),
                          QStringLiteral("bmp")};
        const QList<QByteArray> formats = QImageReader::supportedImageFormats();
        if (formats.contains("tiff")) {
            set.insert(QStringLiteral("tif"));
            set.insert(QStringLiteral("tiff"));
        }
        if (formats.contains("webp"))
            set.insert(QStringLiteral("webp"));
        return set;
    }();
    return extensions;
}

}  // namespace

ImageProbe::ImageProbe(const FileLayer &files) : m_files(files) {}

ImageProbe::~ImageProbe() = default;

void ImageProbe::readingFile(const QString &fullPath) const
{
    // An empty host path means the drive is not available; nothing is cached then.
    const QString host = hostOf(fullPath);
    if (!host.isEmpty())
        readingHostFile(host);
}

void ImageProbe::readingHostFile(const QString &hostPath) const
{
    // The same file keeps its guard; for another file the old guard is released before the new one
    // is made, so two never coexist.
    if (m_cache && m_cache->path() == hostPath)
        return;
    m_cache.reset();   // the previous file's pages go first
    m_cache = std::make_unique<PageCacheGuard>(hostPath);
}

QString ImageProbe::hostOf(const QString &winPath) const
{
    return m_files.toHost(winPath);
}

QString ImageProbe::FolderPathOf(const QString &folder) const
{
    return WithBackslash(folder);
}

QString ImageProbe::FileNameOf(const QString &fullPath) const
{
    // Either separator counts; with none, cut is -1 and the whole string is returned.
    const qsizetype cut = std::max(fullPath.lastIndexOf(u'\\'), fullPath.lastIndexOf(u'/'));
    return fullPath.mid(cut + 1);
}

QString ImageProbe::BaseNameOf(const QString &fileName) const
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // dot > 0 keeps a name like ".hidden" whole; "a.tar.gz" gives "a.tar".
    return dot > 0 ? fileName.left(dot) : fileName;
}

QString ImageProbe::BaseFilterOf(const QString &fileName) const
{
    QString filter;
    // Letters only, lower-cased: "IMG_2041 (2).jpg" gives "img".
    for (const QChar c : BaseNameOf(fileName)) {
        if (c.isLetter())
            filter.append(c.toLower());
    }
    return filter;
}

std::optional<FileFacts> ImageProbe::FactsOf(const QString &fullPath) const
{
    auto f = m_files.facts(fullPath);
    return f ? std::optional<FileFacts>(std::move(*f)) : std::nullopt;
}

QDateTime ImageProbe::FileDateOf(const QString &fullPath) const
{
    const auto f = m_files.facts(fullPath);
    return f ? f->modified : QDateTime();
}

qint64 ImageProbe::FileSizeOf(const QString &fullPath) const
{
    const auto f = m_files.facts(fullPath);
    // -1 when the facts cannot be had.
    return f ? f->size : -1;
}

qint64 ImageProbe::DiskSpaceOf(const QString &fullPath) const
{
    const auto f = m_files.facts(fullPath);
    return f ? f->allocated : -1;
}

QString ImageProbe::VolumeLabelOf(const QString &path) const
{
    // The first character is taken as the drive letter; a path starting otherwise gets an empty
    // label.
    return !path.isEmpty() && path[0].isLetter() ? m_files.drives().labelOf(path[0]) : QString();
}

QString ImageProbe::DriveTypeOf(const QString &path) const
{
    return !path.isEmpty() && path[0].isLetter() ? m_files.drives().mediaTextOf(path[0]) : QString();
}

QString ImageProbe::TagOfFile(const QString &fullPath) const
{
    const auto f = m_files.facts(fullPath);
    return f ? TagOfFile(fullPath, *f) : QString();
}

QString ImageProbe::TagOfFile(const QString &fullPath, const FileFacts &facts) const
{
    // Name, size and date without the folder, so the same file in another folder gets the same
    // tag.
    return digestTag(QStringLiteral("file"), FileNameOf(fullPath) + u'\n' + factsText(facts));
}

QString ImageProbe::TagOfFolder(const QString &folder) const
{
    return digestTag(QStringLiteral("folder"), withUpperDrive(WithBackslash(folder)));
}

QString ImageProbe::TagOfFolderAndFile(const QString &fullPath) const
{
    const auto f = m_files.facts(fullPath);
    return f ? TagOfFolderAndFile(fullPath, *f) : QString();
}

QString ImageProbe::TagOfFolderAndFile(const QString &fullPath, const FileFacts &facts) const
{
    // Includes the full path, so the tag changes when the file moves.
    return digestTag(QStringLiteral("path"), withUpperDrive(fullPath) + u'\n' + factsText(facts));
}

Result<FileDigests> ImageProbe::FileHashes(const QString &fullPath, bool withoutTags) const
{
    HashRequest request;
    // withoutTags hashes only an MP3's audio.
    request.mp3AudioOnly = withoutTags;
    return hashWith(fullPath, request);
}

Result<FileDigests> ImageProbe::hashWith(const QString &fullPath, HashRequest &request) const
{
    const QString host = hostOf(fullPath);
    if (host.isEmpty())
        return Failure(QStringLiteral("The drive is not available."), FailureKind::NotFound);
    // Passes this probe's stop state on to the hash.
    request.stopRequested = m_stopRequested;
    request.stopFlag = m_stopFlag;
    // The page-cache guard is set up before the file is read.
    readingHostFile(host);
    return HashFile(host, request);
}

Result<FileDigests> ImageProbe::FileHashesHolding(const QString &fullPath)
{
    // Cleared first so that a failed hash leaves nothing held.
    m_heldPath.clear();
    m_held.clear();
    HashRequest request;
    request.keepUpTo = kMaxHeldBytes;
    request.kept = &m_held;
    auto digests = hashWith(fullPath, request);
    // Only JPEG data is decoded from memory; other formats are read by Qt's readers, which may
    // take hints from the file.
    if (digests && m_held.startsWith("\xFF\xD8\xFF"))
        m_heldPath = fullPath;
    else
        m_held.clear();
    return digests;
}

QString ImageProbe::FileCRC32(const QString &fullPath) const
{
    const auto d = FileHashes(fullPath);
    return d ? d->crc32 : QString();
}

QString ImageProbe::FileMD5(const QString &fullPath) const
{
    const auto d = FileHashes(fullPath);
    return d ? d->md5 : QString();
}

bool ImageProbe::setImageFile(const QString &fullPath)
{
    if (m_loading)
        return false;
    m_loadStopped = false;
    m_image.reset();
    QByteArray held;
    // Held bytes are taken only for the same non-empty path and are cleared either way, so they
    // serve one load at most.
    if (fullPath == m_heldPath && !fullPath.isEmpty())
        held = std::move(m_held);
    m_heldPath.clear();
    m_held.clear();
    // An empty path unloads the image and drops the cache guard.
    if (fullPath.isEmpty()) {
        m_cache.reset();
        return true;
    }
    const QString host = hostOf(fullPath);
    // A decode cannot be interrupted part-way; one no longer wanted is not started.
    if (host.isEmpty())
        return false;
    // Either stop source marks the load as stopped rather than failed.
    if (stopRequested() || (m_stopFlag && m_stopFlag->load())) {
        m_loadStopped = true;
        return false;
    }
    // With held bytes the file is not read again, so no cache guard is needed.
    if (held.isEmpty())
        readingHostFile(host);
    m_loading = true;
    // Bytes read for the fingerprint are the file's as it was hashed, unchanged meanwhile.
    DecodedImage decoded = RunWhileEventsRun([host, held = std::move(held)] {
        return held.isEmpty() ? DecodeImageFile(host) : DecodeImageBytes(held);
    });
    m_loading = false;
    // A failed decode leaves no image loaded, since m_image was reset above.
    if (!decoded.ok)
        return false;
    m_image = std::make_unique<Loaded>(Loaded{fullPath, host, std::move(decoded)});
    return true;
}

QString ImageProbe::ImageFile() const
{
    return m_image ? m_image->path : QString();
}

bool ImageProbe::IsImageFile(const QString &fileName) const
{
    // The extension after the last dot, compared lower-cased; a name without a dot is never an
    // image.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot >= 0 && loadableExtensions().contains(fileName.mid(dot + 1).toLower());
}

int ImageProbe::ImageHeight() const
{
    return m_image ? m_image->image.height : 0;
}

int ImageProbe::ImageWidth() const
{
    return m_image ? m_image->image.width : 0;
}

int ImageProbe::ImageColorDepth() const
{
    return m_image ? m_image->image.depth : 0;
}

QString ImageProbe::ImageAverageRGB() const
{
    return m_image ? AverageRgbText(m_image->image.measures) : QString();
}

QString ImageProbe::ImagePattern() const
{
    return m_image ? PatternText(m_image->image.measures) : QString();
}

QByteArray ImageProbe::ImageThumbnail(int edge) const
{
    if (!m_image || edge < 1)
        return {};
    const DecodedImage &image = m_image->image;
    const QImage &picture = image.picture;
    // A picture as large as the image cannot gain from decoding again.
    const bool wholePicture = picture.width() >= image.width && picture.height() >= image.height;
    if (wholePicture || std::max(picture.width(), picture.height()) >= edge)
        return JpegThumbnail(picture, edge);
    // The picture kept from a scaled decode is smaller than the thumbnail: decode again, at
    // the size the thumbnail needs.
    const QString host = m_image->hostPath;
    // The file is read again from the host path even when the load used held bytes; the kept
    // picture is copied in and used if the new decode fails. Example: a 4000 x 3000 JPEG kept at
    // 500 x 375 serves edges up to 500, while edge 640 decodes again at 1/4 to 1000 x 750; a 2000
    // x 1000 PNG kept at 256 x 128 is decoded again for edge 400 and kept at 400 x 200.
    return RunWhileEventsRun([host, edge, picture] {
        DecodeRequest request;
        request.minLongSide = edge;
        const DecodedImage larger = DecodeImageFile(host, request);
        return JpegThumbnail(larger.ok ? larger.picture : picture, edge);
    });
}

}  // namespace vantor
