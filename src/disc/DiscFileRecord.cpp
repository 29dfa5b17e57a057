#include "disc/DiscFileRecord.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogRecord.h"
#include "catalogue/Measurement.h"
#include "catalogue/RowWriter.h"
#include "config/FileTypeLists.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "disc/DiscDrives.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/Events.h"
#include "platform/FileLayer.h"
#include "platform/probe/ImageProbe.h"

#include <limits>

namespace vantor {

namespace {

// FileSize and diskspace are 32-bit columns; a DVD can hold files of 2 GiB and more, which are
// stored as the largest value the column holds ("at least this big") rather than wrapped.
qint32 toColumn32(qint64 v)
{
    constexpr qint64 lo = std::numeric_limits<qint32>::min();
    constexpr qint64 hi = std::numeric_limits<qint32>::max();
    return qint32(qBound(lo, v, hi));
}

}  // namespace

DiscFileRecord::DiscFileRecord(const Env &env, const RunState &state, const ScannerControls &controls,
                               LogBox &log, Catalogue &catalogue, ImageProbe &probe, Measurement &measure,
                               RowWriter &writer)
    : m_env(env), m_state(state), m_controls(controls), m_log(log), m_catalogue(catalogue), m_probe(probe),
      m_measure(measure), m_writer(writer)
{
}

void DiscFileRecord::logUnreadable(const QString &fullPath, const QString &reason)
{
    QString line = QStringLiteral("Unable to read file ") + fullPath;
    if (!reason.isEmpty())
        line += QStringLiteral(" - ") + reason;
    m_log.AppendLog(line + QStringLiteral("\r\n"));
}

DiscFileRecord::Result DiscFileRecord::CatalogueDiscFile(const QString &folder, const QString &name)
{
    m_measure.release();
    const QString fullPath = folder + name;
    const QString tag = m_probe.TagOfFolderAndFile(fullPath);
    if (tag.isEmpty()) {
        logUnreadable(fullPath, QString());
        return Result::Failed;
    }

    // The row is written only through the connection it was looked up with.
    const quint64 generation = m_catalogue.connectionGeneration();
    const RowResult found = m_catalogue.findByTag(tag);
    DoEvents();
    if (!found.ok) {
        m_log.AppendLog(QStringLiteral("Unable to catalogue file ") + fullPath + QStringLiteral(" - ")
                        + found.error + QStringLiteral("\r\n"));
        return Result::CatalogueRefused;
    }

    if (!found.row) {
        CatalogRecord row;
        if (!newRow(row, folder, name, fullPath, tag))
            return Result::Failed;
        m_writer.addNew(row, fullPath, generation);
        return Result::Added;
    }
    CatalogRecord row = *found.row;
    if (!refreshRow(row, fullPath))
        return Result::Failed;
    m_writer.addRefresh(row, fullPath, generation);
    return Result::Refreshed;
}

bool DiscFileRecord::newRow(CatalogRecord &row, const QString &folder, const QString &name,
                            const QString &fullPath, const QString &tag)
{
    const QString folderPath = m_probe.FolderPathOf(folder);
    const QDateTime fileDate = m_probe.FileDateOf(fullPath);

    row.set(u"Source", QStringLiteral("Scanned"));
    row.set(u"scandate", m_env.clock.todayText());
    row.set(u"filetag", m_probe.TagOfFile(fullPath));
    row.set(u"foldertag", m_probe.TagOfFolder(folder));
    row.set(u"FolderAndFileTag", tag);
    row.set(u"Drive", folder.left(1).toUpper());
    row.set(u"islocal", IsFixedOrNetworkDrive(folder, m_env.files.drives()) ? QStringLiteral("Y") : QStringLiteral("N"));
    row.set(u"Media", m_probe.DriveTypeOf(folder).left(10).toUpper());
    row.set(u"Volume", m_probe.VolumeLabelOf(folder));
    row.set(u"filefolder", folderPath.mid(folderPath.indexOf(u':') + 1));
    row.set(u"FileName", m_probe.FileNameOf(fullPath));
    row.set(u"FileType", FileTypeOf(name, m_controls.lstFILETYPESLIST.items()));
    row.set(u"basename", m_probe.BaseNameOf(name));
    row.set(u"basefilter", m_probe.BaseFilterOf(name));
    row.set(u"filedate", fileDate.isValid() ? QVariant(fileDate) : QVariant());
    row.set(u"FileSize", toColumn32(m_probe.FileSizeOf(fullPath)));
    row.set(u"diskspace", toColumn32(m_probe.DiskSpaceOf(fullPath)));

    QString error;
    if (!m_measure.fingerprint(row, fullPath, true, &error)) {
        logUnreadable(fullPath, error);
        return false;
    }
    m_measure.discNewRow(row, fullPath, m_state.CacheThumbsLow, m_state.CacheThumbsMed, m_state.CacheThumbsHigh);
    return true;
}

bool DiscFileRecord::refreshRow(CatalogRecord &row, const QString &fullPath)
{
    row.set(u"Source", QStringLiteral("Scanned"));
    row.set(u"scandate", m_env.clock.todayText());
    if (row.isNull(u"crc32") || row.isNull(u"md5")) {
        QString error;
        if (!m_measure.fingerprint(row, fullPath, false, &error)) {
            logUnreadable(fullPath, error);
            return false;
        }
    }
    m_measure.discRefresh(row, fullPath, m_state.CacheThumbsLow, m_state.CacheThumbsMed, m_state.CacheThumbsHigh);
    return true;
}

}  // namespace vantor
