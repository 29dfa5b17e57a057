#include "catalogue/Measurement.h"

#include "catalogue/Columns.h"
#include "platform/FileLayer.h"
#include "platform/VbText.h"
#include "platform/probe/ImageProbe.h"

#include <limits>

namespace vantor {

namespace {

QString lowerExtension4(const QString &name)
{
    return name.right(4).toLower();
}

// An empty text, never a null one: a null QString would be written as NULL, not as "".
QString emptyText()
{
    return QStringLiteral("");
}

// A tag's text as its column takes it: never null, and cut to the column's width (a tag may
// declare a text of any length).
QString text(const QString &s)
{
    return s.isNull() ? emptyText() : s.left(col::kMusicTextWidth);
}

qint32 toInt32(qint64 v)
{
    return qint32(std::clamp<qint64>(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

}  // namespace

qint64 WmaBitrateColumn(qint64 bitsPerSecond)
{
    return RoundHalfEven(double(toInt32(bitsPerSecond)) / 1024.0);
}

Measurement::Measurement(ImageProbe &probe, const FileLayer &files) : m_probe(probe), m_files(files) {}

void Measurement::countHashed(qint64 bytes)
{
    ++m_filesHashed;
    m_bytesHashed += bytes;
}

Status Measurement::fingerprint(CatalogRecord &row, const QString &fullPath, bool all)
{
    const bool wantCrc = all || row.isNull(col::Crc32);
    const bool wantMd5 = all || row.isNull(col::Md5);
    if (!wantCrc && !wantMd5)
        return {};
    // The MP3 test is on the lower-cased name, so SONG.MP3 is hashed without its tags too. One
    // pass gives both digests: a separate pass (or a stripped copy) per digest would give the
    // same values at twice the reading.
    const QString name = m_probe.FileNameOf(fullPath);
    const bool withoutTags = LikeMatch(name.toLower(), u"*.mp3");
    // A picture's bytes are kept for its decode, which then needs no second read.
    const Result<FileDigests> digests = !withoutTags && m_probe.IsImageFile(name)
        ? m_probe.FileHashesHolding(fullPath)
        : m_probe.FileHashes(fullPath, withoutTags);
    if (!digests)
        return digests.failure();
    countHashed(digests->size);
    if (wantCrc)
        row.set(col::Crc32, digests->crc32);
    if (wantMd5)
        row.set(col::Md5, digests->md5);
    return {};
}

void Measurement::sizeColumns(CatalogRecord &row, Only only)
{
    const bool always = only == Only::Always;
    if (always || row.isNull(col::Height))
        row.set(col::Height, toInt32(m_probe.ImageHeight()));
    if (always || row.isNull(col::Width))
        row.set(col::Width, toInt32(m_probe.ImageWidth()));
    if (always || row.isNull(col::ColorDepth))
        row.set(col::ColorDepth, QString::number(toInt32(m_probe.ImageColorDepth())) + QStringLiteral(" bit"));
}

void Measurement::averageColumns(CatalogRecord &row)
{
    // "r,g,b": each part's numeric value; a text without its two commas is a failed step and
    // leaves the three columns as they were.
    QString s = m_probe.ImageAverageRGB();
    const qsizetype first = s.indexOf(u',');
    const qsizetype second = first < 0 ? -1 : s.indexOf(u',', first + 1);
    if (second < 0)
        return;
    row.set(col::AverageR, NumericValue(QStringView(s).left(first)));
    row.set(col::AverageG, NumericValue(QStringView(s).mid(first + 1, second - first - 1)));
    row.set(col::AverageB, NumericValue(QStringView(s).mid(second + 1)));
}

void Measurement::patternColumns(CatalogRecord &row)
{
    // The 101st character separates the signature from the difference value.
    const QString p = m_probe.ImagePattern();
    if (p.size() < 101)
        return;
    row.set(col::Pattern, p.left(100));
    row.set(col::PatternDiff, NumericValue(QStringView(p).mid(101)));
}

void Measurement::thumbnailColumn(CatalogRecord &row, bool thumbsLow, bool thumbsMed, bool thumbsHigh)
{
    // The last switch that holds decides; one that fails leaves the one before it.
    const std::pair<bool, int> sizes[] = {{thumbsHigh, 200}, {thumbsMed, 100}, {thumbsLow, 50}};
    for (const auto &[wanted, edge] : sizes) {
        if (!wanted)
            continue;
        const QByteArray jpeg = m_probe.ImageThumbnail(edge);
        if (!jpeg.isEmpty()) {
            row.set(col::Thumbnail, jpeg);
            return;
        }
    }
}

bool Measurement::load(const QString &fullPath)
{
    const bool loaded = m_probe.setImageFile(fullPath);
    m_pictureStopped = !loaded && m_probe.loadStopped();
    return loaded;
}

bool Measurement::imageMeasures(CatalogRecord &row, const QString &fullPath)
{
    m_pictureStopped = false;
    if (!m_probe.IsImageFile(m_probe.FileNameOf(fullPath)) || !load(fullPath))
        return false;
    sizeColumns(row, Only::Null);
    if (row.isNull(col::AverageR))
        averageColumns(row);
    if (row.isNull(col::Pattern))
        patternColumns(row);
    return true;
}

bool Measurement::musicData(CatalogRecord &row, const QString &fullPath)
{
    if (row.text(col::FileType) != u"Music" || !row.isNull(col::Seconds))
        return false;
    return musicByName(row, fullPath);
}

bool Measurement::musicByName(CatalogRecord &row, const QString &fullPath)
{
    const QString ext = lowerExtension4(m_probe.FileNameOf(fullPath));
    if (ext == u".wma" || ext == u".mp3")
        m_probe.readingFile(fullPath);
    if (ext == u".wma")
        wmaMusic(row, m_files.toHost(fullPath));
    else if (ext == u".mp3")
        mp3Music(row, m_files.toHost(fullPath));
    else
        return false;
    return true;
}

void Measurement::wmaMusic(CatalogRecord &row, const QString &hostPath)
{
    // seconds 0 marks the attempt, so a file that cannot be read leaves the null-data selection.
    row.set(col::Seconds, 0);
    const auto info = hostPath.isEmpty() ? std::nullopt : ReadWmaInfo(hostPath);
    if (!info) {
        row.set(col::Artist, emptyText());
        row.set(col::Title, emptyText());
        row.set(col::Seconds, 0);
        row.set(col::Bitrate, 0);
        return;
    }
    row.set(col::Artist, text(info->author));
    row.set(col::Title, text(info->title));
    row.set(col::Seconds, info->seconds);
    row.set(col::Bitrate, WmaBitrateColumn(info->bitsPerSecond));
}

void Measurement::mp3Music(CatalogRecord &row, const QString &hostPath)
{
    row.set(col::Seconds, 0);
    if (hostPath.isEmpty() || !m_tags.ReadAudioFile(hostPath)) {
        row.set(col::Artist, emptyText());
        row.set(col::Title, emptyText());
        row.set(col::Seconds, 0);
        row.set(col::Bitrate, 0);
        return;
    }
    // The frame tag wins over the fixed-field tag; with neither, artist and Title stay as they are.
    if (m_tags.HasFrameTag()) {
        row.set(col::Artist, text(m_tags.FrameText("TPE1")));
        row.set(col::Title, text(m_tags.FrameText("TIT2")));
    } else if (m_tags.HasFieldTag()) {
        row.set(col::Artist, text(m_tags.FieldTagArtist()));
        row.set(col::Title, text(m_tags.FieldTagTitle()));
    }
    row.set(col::Seconds, RoundHalfEven(m_tags.AudioDuration()));
    row.set(col::Bitrate, m_tags.AudioBitrateText());
}

void Measurement::discNewRow(CatalogRecord &row, const QString &fullPath, bool thumbsLow, bool thumbsMed, bool thumbsHigh)
{
    m_pictureStopped = false;
    if (!m_probe.IsImageFile(m_probe.FileNameOf(fullPath))) {
        musicByName(row, fullPath);
        return;
    }
    // Each step of a picture that cannot be loaded fails, so none of its columns is written.
    if (!load(fullPath))
        return;
    sizeColumns(row, Only::Always);
    averageColumns(row);
    patternColumns(row);
    thumbnailColumn(row, thumbsLow, thumbsMed, thumbsHigh);
}

void Measurement::discRefresh(CatalogRecord &row, const QString &fullPath, bool thumbsLow, bool thumbsMed, bool thumbsHigh)
{
    m_pictureStopped = false;
    if (!m_probe.IsImageFile(m_probe.FileNameOf(fullPath))) {
        if (row.isNull(col::Seconds))
            musicByName(row, fullPath);
        return;
    }
    // Before each group the picture is loaded when the probe holds none (or, should a caller
    // not have released it, another file's). A load that failed once fails again for the same
    // file, so it is not repeated within this call.
    bool loadFailed = false;
    auto loaded = [&] {
        if (m_probe.ImageFile() == fullPath)
            return true;
        if (loadFailed)
            return false;
        loadFailed = !load(fullPath);
        return !loadFailed;
    };
    if (row.isNull(col::Height) && loaded())
        sizeColumns(row, Only::Always);
    if (row.isNull(col::AverageR) && loaded()) {
        averageColumns(row);
        sizeColumns(row, Only::Always);
    }
    if (row.isNull(col::Pattern) && loaded()) {
        patternColumns(row);
        sizeColumns(row, Only::Always);
    }
    // Without a thumbnail size switched on the group would only store the sizes again: a row
    // that lacks nothing else is not decoded again at every scan of its disc.
    const bool thumbnailWanted = thumbsLow || thumbsMed || thumbsHigh;
    if (row.isNull(col::Thumbnail) && thumbnailWanted && loaded()) {
        thumbnailColumn(row, thumbsLow, thumbsMed, thumbsHigh);
        sizeColumns(row, Only::Always);
    }
}

void Measurement::release()
{
    m_probe.setImageFile(QString());
}

}  // namespace vantor
