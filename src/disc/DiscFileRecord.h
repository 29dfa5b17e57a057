#pragma once
// The per-file step of the disc scan: finds the file's filedata row by its folder-and-file tag;
// without one it builds a complete new row (identity columns, file type, fingerprints, image
// measures or music data), with one it refreshes Source and scandate and fills only the missing
// measurements. Unlike the folder scan, the disc scan measures while the disc is in the drive:
// the background pass never revisits rows with islocal "N".
//
// Rows are handed to a RowWriter, which writes them in short transactions; no transaction is
// open while the measurements run or pending events are let run.
#include "config/WorkerContext.h"

#include <QString>
#include <QStringList>

namespace vantor {

class Catalogue;
class CatalogRecord;
class ImageProbe;
class Measurement;
class RowWriter;

class DiscFileRecord {
public:
    enum class Result {
        Added,      // a new row was queued
        Refreshed,  // the existing row's refresh was queued
        Failed,     // logged: the file could not be read (or its read was stopped)
        CatalogueRefused,  // logged: the catalogue refused the look-up (closed, unreachable)
    };

    // `probe` and `measure` are the disc scan's own instances. All references must outlive this.
    DiscFileRecord(const WorkerContext &context, Catalogue &catalogue, ImageProbe &probe, Measurement &measure,
                   RowWriter &writer);

    // Catalogues the file `name` of the disc folder `folder` (ending in a backslash). A file that
    // cannot be read to its end (a scratched disc) is logged with its path and gets no row and no
    // change; rows already written stay. Lets pending events run once after the look-up.
    Result CatalogueDiscFile(const QString &folder, const QString &name);

private:
    bool newRow(CatalogRecord &row, const QString &folder, const QString &name, const QString &fullPath,
                const QString &tag);
    bool refreshRow(CatalogRecord &row, const QString &fullPath);
    void logUnreadable(const QString &fullPath, const QString &reason);

    const Env &m_env;
    const RunState &m_state;
    const ScannerControls &m_controls;
    LogBox &m_log;
    Catalogue &m_catalogue;
    ImageProbe &m_probe;
    Measurement &m_measure;
    RowWriter &m_writer;
};

}  // namespace vantor
