/*
 * Walks the catalogue rows of one folder, checks each row's file through the file layer and
 * deletes the rows whose file is known to be gone. weedFolder notes the connection generation,
 * reads the rows and hands both to weedRows. weedRows and deleteRow compare that generation with
 * the current one after letting events run, so a reconnect or database switch ends the walk. The
 * counts go into the WeedResult that weedRows returns.
 */
#include "scan/Weeding.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Columns.h"
#include "config/RunState.h"
#include "log/LogBox.h"
#include "platform/Events.h"
#include "platform/FileLayer.h"
#include "platform/probe/ImageProbe.h"
#include "scan/EventPacer.h"

namespace vantor {

Weeding::Weeding(const FileLayer &files, const IClock &clock, RunState &state, StatusLine &status, LogBox &log,
                 Catalogue &catalogue, const ImageProbe &probe)
    : m_files(files), m_clock(clock), m_state(state), m_status(status), m_log(log), m_catalogue(catalogue),
      m_probe(probe)
{
}

WeedResult Weeding::weedFolder(const QString &folder)
{
    WeedResult result;
    // The generation is taken before the read, so a switch during rowsOfFolder also shows up later
    // as a mismatch.
    const quint64 generation = m_catalogue.connectionGeneration();
    const RowsResult rows = m_catalogue.rowsOfFolder(m_probe.TagOfFolder(folder));
    if (!rows) {
        m_log.AppendLog(QStringLiteral("Unable to read the catalogued files of ") + folder + QStringLiteral(": ")
                        + rows.error() + QStringLiteral("\r\n"));
        // On a failed read the result keeps readRows false, so a caller can tell it apart from a
        // folder with no rows.
        return result;
    }
    return weedRows(*rows, generation);
}

WeedResult Weeding::weedRows(const QVector<CatalogRecord> &rows, quint64 readUnder)
{
    WeedResult result;
    result.readRows = true;
    EventPacer pacer(m_clock);
    QString uncheckedFolder;
    QString uncheckedReason;
    for (const CatalogRecord &row : rows) {
        // A row whose path cannot be rebuilt names no file; it is left alone rather than
        // taken for a vanished one.
        if (!row.isNull(col::Drive) && !row.isNull(col::FileName) && !row.text(col::FileName).isEmpty()) {
            const QString path = row.fullPath();
            const PathCheck found = m_files.check(path);
            if (found.fileGone()) {
                if (!deleteRow(row, path, readUnder, result))
                    break;
            } else if (!found.known()) {
                // Only "no such file" means gone: a file behind a folder that cannot be entered or
                // on a drive answering with an error is still there, and comes back next visit.
                if (result.unchecked++ == 0) {
                    uncheckedFolder = path.left(path.lastIndexOf(u'\\') + 1);
                    uncheckedReason = found.reason;
                }
            }
        }
        pacer.yieldIfDue();
        if (m_state.AbortFolderScan || m_catalogue.connectionGeneration() != readUnder)
            break;
    }
    if (result.unchecked > 0) {
        m_log.AppendLog(QStringLiteral("Unable to check ") + QString::number(result.unchecked)
                        + (result.unchecked == 1 ? QStringLiteral(" file in ") : QStringLiteral(" files in "))
                        + uncheckedFolder + QStringLiteral(" - ") + uncheckedReason
                        + QStringLiteral("; their rows are kept\r\n"));
    }
    return result;
}

bool Weeding::deleteRow(const CatalogRecord &row, const QString &path, quint64 readUnder, WeedResult &result)
{
    m_status.setText(QStringLiteral("Weeding"));
    // Events run before the delete and may close or switch the catalogue, so the generation is
    // compared after them. Returning false makes weedRows stop.
    DoEvents();
    if (m_catalogue.connectionGeneration() != readUnder)
        return false;
    const Status deleted = m_catalogue.DeleteCatalogRecord(row.text(col::FolderAndFileTag));
    if (deleted) {
        ++result.removed;
    } else {
        ++result.failed;
        m_log.AppendLog(QStringLiteral("Unable to remove ") + path + QStringLiteral(" from the catalogue: ") + deleted.error()
                        + QStringLiteral("\r\n"));
    }
    // A failed delete still returns true, so the walk goes on to the next row.
    return true;
}

}  // namespace vantor
