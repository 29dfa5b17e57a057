#pragma once
// The one place that builds the identity columns of a new filedata row: the 17 columns from
// Source to diskspace that a scan sets, in the order an insert writes them, before any
// measurement. The folder scan and the disc scan both build their new rows here; what really
// differs between them is a parameter:
// - whether the folder's drive counts as local (Locality);
// - what to do with a file whose size or date cannot be read (MissingFacts).
#include "catalogue/CatalogRecord.h"
#include "platform/FileLayer.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantor {

class ImageProbe;

// FileSize and diskspace are 32-bit columns: a size of 2 GiB or more (a DVD holds such files)
// is stored as the largest value they hold, 2147483647 ("at least this big"), never as a
// wrapped negative number; a size that could not be read (negative) is stored as 0.
qint32 SizeColumnValue(qint64 bytes);

class NewRowBuilder {
public:
    // A file whose size or modification date cannot be read (it vanished or cannot be examined
    // since its folder was listed):
    enum class MissingFacts {
        NoRow,      // gets no row; the next visit of its folder sees it again
        StoreNull,  // gets a row with a NULL filedate and the size it could read (0 when none)
    };

    // Where the folder is: a local drive (fixed or network: islocal "Y", the background pass
    // completes the row later) or a removable one (a disc: islocal "N", measured while it is in).
    enum class Locality { Local, Removable };

    // Works out what depends on the folder alone (its tag, drive, media, volume and the
    // filefolder column) once. `folder` ends in a backslash; `fileTypesList` is the hidden list
    // of "Type,.ext" entries that FileTypeOf reads. `probe` must outlive the builder.
    NewRowBuilder(const ImageProbe &probe, const QString &folder, Locality locality,
                  const QStringList &fileTypesList);

    // The folder's tag (the foldertag column of its rows).
    const QString &folderTag() const { return m_folderTag; }

    // The identity columns of the file `name` of the folder, whose folder-and-file tag `tag` the
    // caller has already worked out for its look-up, with `scanDate` as scandate. Nullopt only
    // when the size or date cannot be read and `missing` is NoRow.
    std::optional<CatalogRecord> build(const QString &name, const QString &tag, const QString &scanDate,
                                       MissingFacts missing);
    // The same from the file's facts read by the caller (nullopt: they could not be read), so
    // that the tag, size, space and date all come from one look-up of the file.
    std::optional<CatalogRecord> build(const QString &name, const QString &tag, const QString &scanDate,
                                       const std::optional<FileFacts> &facts, MissingFacts missing);

private:
    const QString &fileTypeOf(const QString &name);

    const ImageProbe &m_probe;
    const QString m_folder;
    const QStringList m_fileTypesList;
    const QString m_isLocal;
    QString m_folderTag;
    QString m_drive;
    QString m_media;
    QString m_volume;
    QString m_fileFolder;
    // A folder holds many files of few kinds: the type of each name ending is looked up once.
    QHash<QString, QString> m_typeByExtension;
};

}  // namespace vantor
