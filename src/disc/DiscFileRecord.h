#pragma once
// The per-file step of the disc scan: finds the file's filedata row by its folder-and-file tag;
// without one it builds a complete new row (identity columns, file type, fingerprints, image
// measures or music data), which takes the place of the rows the same name had before the file
// changed; with one it refreshes Source and scandate and fills only the missing measurements. Unlike the folder scan, the disc scan measures while the disc is in the drive:
// the background pass never revisits rows with islocal "N".
//
// Rows are handed to a RowWriter, which writes them in short transactions; no transaction is
// open while the measurements run or pending events are let run.
#include "catalogue/Catalogue.h"
#include "catalogue/MeasureAhead.h"
#include "config/WorkerContext.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>

namespace vantor {

class CatalogRecord;
class ImageProbe;
class Measurement;
class RowWriter;

class DiscFileRecord {
public:
    enum class Result {
        Added,      // a new row was queued
        Replaced,   // a new row was queued in place of the rows of the file before it changed
        Refreshed,  // the existing row's refresh was queued
        Failed,     // logged: the file could not be read
        Stopped,    // the scan's stop called its read or decode off: no row, no change, no log
        CatalogueRefused,  // logged: the catalogue refused the look-up (closed, unreachable)
    };

    // `probe` and `measure` are the disc scan's own instances. All references must outlive this.
    DiscFileRecord(const WorkerContext &context, Catalogue &catalogue, ImageProbe &probe, Measurement &measure,
                   RowWriter &writer);

    // Catalogues the file `name` of the disc folder `folder` (ending in a backslash). A file that
    // cannot be read to its end (a scratched disc) is logged with its path and gets no row and no
    // change, as does, unlogged, one whose read the scan's stop ended; rows already written stay.
    // Lets pending events run once after the look-up.
    Result CatalogueDiscFile(const QString &folder, const QString &name);

    // A run begins: rows read for an earlier run are read again.
    void startRun() { m_namesFolder.clear(); }

    // The look-ahead a run measures new rows' files on (null: every file is measured in turn
    // here). Must outlive its use; the scan sets it for one walk.
    void setMeasureAhead(MeasureAhead *ahead) { m_ahead = ahead; }
    // The look-ahead's job for the file `name` of `folder`: the measurements of a new row, with
    // the thumbnail switches as they are now.
    AheadJob aheadJob(const QString &folder, const QString &name) const;

private:
    // The tags of the rows the file `name` of `folder` had before it changed (the folder's rows
    // of that name, read once per folder and connection).
    vantor::Result<QStringList> earlierTags(const QString &folder, const QString &name, quint64 generation);
    Status newRow(CatalogRecord &row, const QString &folder, const QString &name, const QString &fullPath,
                  const QString &tag);
    Status refreshRow(CatalogRecord &row, const QString &fullPath);
    // A file whose measurement failed: Stopped when the scan's stop ended the read, else logged
    // as unreadable and Failed.
    Result unreadable(const QString &fullPath, const QString &reason);
    QString aheadKey(const QString &fullPath) const;
    // The thumbnail sizes the host caches (the run state's switches).
    struct Thumbnails {
        bool low, med, high;
    };
    Thumbnails thumbnails() const;
    // The measurements of a new disc row, in their order, here or on a look-ahead worker.
    static Status measureNewRow(Measurement &measure, CatalogRecord &row, const QString &fullPath,
                                const Thumbnails &sizes);

    const Env &m_env;
    const RunState &m_state;
    const ScannerControls &m_controls;
    LogBox &m_log;
    Catalogue &m_catalogue;
    ImageProbe &m_probe;
    Measurement &m_measure;
    RowWriter &m_writer;
    MeasureAhead *m_ahead = nullptr;
    QString m_namesFolder;        // the folder whose rows m_folderTags holds
    quint64 m_namesGeneration = 0;
    FolderTags m_folderTags;
};

}  // namespace vantor
