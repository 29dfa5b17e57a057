#include "disc/DiscFileRecord.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogRecord.h"
#include "catalogue/Columns.h"
#include "catalogue/Measurement.h"
#include "catalogue/NewRow.h"
#include "catalogue/RowWriter.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "disc/DiscDrives.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/Events.h"
#include "platform/FileLayer.h"
#include "platform/probe/ImageProbe.h"

namespace vantor {

DiscFileRecord::DiscFileRecord(const WorkerContext &context, Catalogue &catalogue, ImageProbe &probe,
                               Measurement &measure, RowWriter &writer)
    : m_env(context.env), m_state(context.state), m_controls(context.controls), m_log(context.log),
      m_catalogue(catalogue), m_probe(probe), m_measure(measure), m_writer(writer)
{
}

DiscFileRecord::Result DiscFileRecord::unreadable(const QString &fullPath, const QString &reason)
{
    // A read or decode called off by the stop says nothing about the file: the next scan takes
    // it again.
    if (m_probe.stopRequested())
        return Result::Stopped;
    QString line = QStringLiteral("Unable to read file ") + fullPath;
    if (!reason.isEmpty())
        line += QStringLiteral(" - ") + reason;
    m_log.AppendLog(line + QStringLiteral("\r\n"));
    return Result::Failed;
}

DiscFileRecord::Result DiscFileRecord::CatalogueDiscFile(const QString &folder, const QString &name)
{
    m_measure.release();
    const QString fullPath = folder + name;
    const QString tag = m_probe.TagOfFolderAndFile(fullPath);
    if (tag.isEmpty())
        return unreadable(fullPath, QString());

    // The row is written only through the connection it was looked up with.
    const quint64 generation = m_catalogue.connectionGeneration();
    const RowResult found = m_catalogue.findByTag(tag);
    DoEvents();
    if (!found) {
        m_log.AppendLog(QStringLiteral("Unable to catalogue file ") + fullPath + QStringLiteral(" - ")
                        + found.error() + QStringLiteral("\r\n"));
        return Result::CatalogueRefused;
    }

    if (!found->has_value()) {
        // Rows of the same name under another tag are the rows of the file before it changed:
        // the new row takes their place.
        const vantor::Result<QStringList> replaces = earlierTags(folder, name, generation);
        if (!replaces) {
            m_log.AppendLog(QStringLiteral("Unable to catalogue file ") + fullPath + QStringLiteral(" - ")
                            + replaces.error() + QStringLiteral("\r\n"));
            return Result::CatalogueRefused;
        }
        CatalogRecord row;
        if (const Status measured = newRow(row, folder, name, fullPath, tag); !measured)
            return unreadable(fullPath, measured.error());
        m_writer.addNew(row, fullPath, generation, *replaces);
        return replaces->isEmpty() ? Result::Added : Result::Replaced;
    }
    CatalogRecord row = **found;
    if (const Status measured = refreshRow(row, fullPath); !measured)
        return unreadable(fullPath, measured.error());
    m_writer.addRefresh(row, fullPath, generation);
    return Result::Refreshed;
}

vantor::Result<QStringList> DiscFileRecord::earlierTags(const QString &folder, const QString &name, quint64 generation)
{
    // The folder's rows are read once, at its first new file: a look-up per file would read
    // every row of a large folder again for each of its files.
    if (folder != m_namesFolder || generation != m_namesGeneration) {
        const RowsResult rows = m_catalogue.rowsOfFolder(m_probe.TagOfFolder(folder));
        if (!rows)
            return rows.failure();
        m_folderTags = FolderTags::of(*rows);
        m_namesFolder = folder;
        m_namesGeneration = generation;
    }
    return m_folderTags.byName.value(name);
}

Status DiscFileRecord::newRow(CatalogRecord &row, const QString &folder, const QString &name,
                              const QString &fullPath, const QString &tag)
{
    // The disc scan measures its own rows (the background pass never visits islocal "N"), so a
    // file whose size or date cannot be read still gets a row to try: the fingerprint below
    // decides whether it can be read.
    const auto locality = IsFixedOrNetworkDrive(folder, m_env.files.drives()) ? NewRowBuilder::Locality::Local
                                                                               : NewRowBuilder::Locality::Removable;
    NewRowBuilder builder(m_probe, folder, locality, m_controls.lstFILETYPESLIST.items());
    row = *builder.build(name, tag, m_env.clock.todayText(), NewRowBuilder::MissingFacts::StoreNull);

    // A new row has no stored values: the look-ahead's job starts from an empty row alike.
    if (m_ahead && m_ahead->takeInto(aheadKey(fullPath), row, m_env.files.toHost(fullPath), m_measure))
        return {};
    return measureNewRow(m_measure, row, fullPath, thumbnails());
}

DiscFileRecord::Thumbnails DiscFileRecord::thumbnails() const
{
    return {m_state.CacheThumbsLow, m_state.CacheThumbsMed, m_state.CacheThumbsHigh};
}

Status DiscFileRecord::measureNewRow(Measurement &measure, CatalogRecord &row, const QString &fullPath,
                                     const Thumbnails &sizes)
{
    if (const Status hashed = measure.fingerprint(row, fullPath, true); !hashed)
        return hashed;
    measure.discNewRow(row, fullPath, sizes.low, sizes.med, sizes.high);
    return measure.pictureStatus();
}

QString DiscFileRecord::aheadKey(const QString &fullPath) const
{
    // The switches are part of the key: a job made under others is not this row's.
    const Thumbnails sizes = thumbnails();
    return QString::number(int(sizes.low) + 2 * int(sizes.med) + 4 * int(sizes.high)) + u'|' + fullPath;
}

AheadJob DiscFileRecord::aheadJob(const QString &folder, const QString &name) const
{
    const QString fullPath = folder + name;
    auto steps = [sizes = thumbnails()](Measurement &measure, CatalogRecord &row, const QString &path) {
        return measureNewRow(measure, row, path, sizes);
    };
    return AheadJob{aheadKey(fullPath), fullPath, m_env.files.toHost(fullPath), CatalogRecord(), steps};
}

Status DiscFileRecord::refreshRow(CatalogRecord &row, const QString &fullPath)
{
    row.set(col::Source, QStringLiteral("Scanned"));
    row.set(col::ScanDate, m_env.clock.todayText());
    if (const Status hashed = m_measure.fingerprint(row, fullPath); !hashed)
        return hashed;
    m_measure.discRefresh(row, fullPath, m_state.CacheThumbsLow, m_state.CacheThumbsMed, m_state.CacheThumbsHigh);
    return m_measure.pictureStatus();
}

}  // namespace vantor
