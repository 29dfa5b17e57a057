#pragma once
// The measurements of one catalogued file: fingerprint (crc32, md5), image measures and music
// data, assigned to the row's fields. Two settings use them: the null-data pass fills only the
// columns that are null; the disc scan writes every column of a new row.
#include "catalogue/CatalogRecord.h"

#include <QString>

namespace vantor {

class ImageProbe;
class FileLayer;

class Measurement {
public:
    // The probe is the calling activity's own instance.
    Measurement(ImageProbe &probe, const FileLayer &files);

    // Fingerprint: crc32 then md5, each only when null (or always, with `all`). Names like
    // "*.mp3" (lower-cased) are hashed without their tags. False when the file could not be
    // hashed (`error` says why); the row's columns are then unchanged.
    bool fingerprint(CatalogRecord &row, const QString &fullPath, bool all = false, QString *error = nullptr);

    // Image measures for a row whose name the probe takes as an image: Height, Width,
    // colordepth, average_r/g/b (when average_r is null), Pattern and pattern_diff (when Pattern
    // is null), each only when null. Returns false when the image could not be loaded.
    bool imageMeasures(CatalogRecord &row, const QString &fullPath);

    // Music data of a "Music" row whose seconds is null (".wma" and ".mp3" names).
    // Returns false when nothing was attempted (other names or types).
    bool musicData(CatalogRecord &row, const QString &fullPath);

    // A new disc row: every measure without null tests; thumbnails by the three cache switches;
    // music data for ".wma"/".mp3" names that are not images, whatever the file type.
    void discNewRow(CatalogRecord &row, const QString &fullPath, bool thumbsLow, bool thumbsMed, bool thumbsHigh);
    // An existing disc row: the missing groups only (see the disc file record).
    void discRefresh(CatalogRecord &row, const QString &fullPath, bool thumbsLow, bool thumbsMed, bool thumbsHigh);

    // Releases the loaded image (ImageFile := "").
    void release();

private:
    ImageProbe &m_probe;
    const FileLayer &m_files;
};

}  // namespace vantor
