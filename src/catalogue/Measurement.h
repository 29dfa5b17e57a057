#pragma once
// The measurements of one catalogued file: fingerprint (crc32, md5), image measures and music
// data, assigned to the row's fields. Two settings use them: the null-data pass fills only the
// columns that are null; the disc scan writes every column of a new row and the missing groups
// of an existing one.
//
// Column forms: Height and Width 32-bit integers; colordepth "<bits> bit"; average_r/g/b and
// pattern_diff doubles; Pattern 100 characters; Thumbnail the probe's JPEG bytes; seconds 0
// before every music attempt, then the WMA duration as a double or the MP3 duration rounded
// to whole seconds (halves to the even neighbour); bitrate the WMA kilobits as an integer or
// the MP3 bit-rate text; artist and Title texts ("" with seconds 0 and bitrate 0 when the
// file's music data cannot be read).
#include "catalogue/CatalogRecord.h"
#include "platform/Result.h"
#include "platform/probe/AudioTags.h"

#include <QString>

namespace vantor {

class ImageProbe;
class FileLayer;

class Measurement {
public:
    // The probe is the calling activity's own instance; both must outlive this object.
    Measurement(ImageProbe &probe, const FileLayer &files);

    // Fingerprint: crc32 then md5, each only when null (or always, with `all`), both from one
    // read pass. Names like "*.mp3" (lower-cased) are hashed without their tags, so editing the
    // tags never changes them. A failure when the file could not be hashed (unreadable,
    // vanished, changed while read: the reason, without the path, and its kind); the row's
    // columns are then unchanged. Success, assigning nothing, when neither column is missing.
    Status fingerprint(CatalogRecord &row, const QString &fullPath, bool all = false);
    // Files fingerprinted and their bytes since this object was made (progress of a single run).
    qint64 filesHashed() const { return m_filesHashed; }
    qint64 bytesHashed() const { return m_bytesHashed; }
    // Counts a file fingerprinted elsewhere for this object's activity (measured ahead).
    void countHashed(qint64 bytes);

    // Image measures for a file whose name the probe takes as an image: Height, Width,
    // colordepth, average_r/g/b (when average_r is null), Pattern and pattern_diff (when Pattern
    // is null), each only when null. Returns false, assigning nothing, when the name is not an
    // image's or the picture could not be loaded. The image stays loaded (see release()).
    bool imageMeasures(CatalogRecord &row, const QString &fullPath);

    // Music data of a row whose FileType is exactly "Music" and whose seconds is null (".wma"
    // and ".mp3" names). Returns false when nothing was attempted (other names or types).
    bool musicData(CatalogRecord &row, const QString &fullPath);

    // A new disc row, after fingerprint(row, fullPath, true): every image measure without null
    // tests and the thumbnail of the last of the three cache switches that holds (50, 100, 200
    // pixels); for names the probe does not take as images, the music data of ".wma" and
    // ".mp3" names whatever the file type.
    void discNewRow(CatalogRecord &row, const QString &fullPath, bool thumbsLow, bool thumbsMed, bool thumbsHigh);
    // An existing disc row, after fingerprint(row, fullPath): for an image the groups whose key
    // column is null (Height; average_r; Pattern; Thumbnail), each followed by Height, Width and
    // colordepth again, loading the file's picture when the probe does not hold it; otherwise
    // the music data of ".wma" and ".mp3" names when seconds is null. Source and scandate are
    // the caller's.
    void discRefresh(CatalogRecord &row, const QString &fullPath, bool thumbsLow, bool thumbsMed, bool thumbsHigh);

    // Whether the last of the image steps above left its picture unloaded because a stop was
    // asked for: the row lacks measures it would otherwise have, so it is not measured yet.
    bool pictureStopped() const { return m_pictureStopped; }
    // The same as a status: a failure of kind Stopped when the picture's load was stopped.
    Status pictureStatus() const
    {
        return m_pictureStopped ? Status(Failure(QStringLiteral("Stopped before the picture was decoded."),
                                                 FailureKind::Stopped))
                                : Status();
    }

    // Releases the loaded image (ImageFile := "").
    void release();

private:
    enum class Only { Null, Always };
    void sizeColumns(CatalogRecord &row, Only only);
    void averageColumns(CatalogRecord &row);
    void patternColumns(CatalogRecord &row);
    void thumbnailColumn(CatalogRecord &row, bool thumbsLow, bool thumbsMed, bool thumbsHigh);
    // Loads the file's picture into the probe, noting whether a stop kept it from loading.
    bool load(const QString &fullPath);
    // The ".wma" / ".mp3" steps by the name's last four characters; false for other names.
    bool musicByName(CatalogRecord &row, const QString &fullPath);
    void wmaMusic(CatalogRecord &row, const QString &hostPath);
    void mp3Music(CatalogRecord &row, const QString &hostPath);

    ImageProbe &m_probe;
    const FileLayer &m_files;
    qint64 m_filesHashed = 0;
    qint64 m_bytesHashed = 0;
    bool m_pictureStopped = false;
    AudioTagReader m_tags;
};

// The WMA bitrate column: the bit rate as a 32-bit integer, divided by 1024, rounded to a whole
// number with halves to the even neighbour (1000 gives 1, 1536 gives 2, 128 x 1024 gives 128).
qint64 WmaBitrateColumn(qint64 bitsPerSecond);

}  // namespace vantor
