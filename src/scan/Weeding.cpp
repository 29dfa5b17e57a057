#include "scan/Weeding.h"

#include "catalogue/Catalogue.h"
#include "config/RunState.h"
#include "log/LogBox.h"
#include "platform/Events.h"
#include "platform/FileLayer.h"
#include "platform/probe/ImageProbe.h"
#include "scan/EventPacer.h"

namespace vantor {

Weeding::Weeding(const FileLayer &files, RunState &state, StatusLine &status, LogBox &log, Catalogue &catalogue,
                 const ImageProbe &probe)
    : m_files(files), m_state(state), m_status(status), m_log(log), m_catalogue(catalogue), m_probe(probe)
{
}

WeedResult Weeding::weedFolder(const QString &folder)
{
    WeedResult result;
    const RowsResult rows = m_catalogue.rowsOfFolder(m_probe.TagOfFolder(folder));
    if (!rows.ok) {
        m_log.AppendLog(QStringLiteral("Unable to read the catalogued files of ") + folder + QStringLiteral(": ")
                        + rows.error + QStringLiteral("\r\n"));
        return result;
    }
    return weedRows(rows.rows);
}

WeedResult Weeding::weedRows(const QVector<CatalogRecord> &rows)
{
    WeedResult result;
    result.readRows = true;
    EventPacer pacer;
    for (const CatalogRecord &row : rows) {
        // A row whose path cannot be rebuilt names no file; it is left alone rather than
        // taken for a vanished one.
        if (!row.isNull(u"Drive") && !row.isNull(u"FileName") && !row.text(u"FileName").isEmpty()) {
            const QString path = row.fullPath();
            if (!m_files.exists(path)) {
                m_status.setText(QStringLiteral("Weeding"));
                DoEvents();
                QString error;
                if (m_catalogue.DeleteCatalogRecord(row.text(u"FolderAndFileTag"), &error)) {
                    ++result.removed;
                } else {
                    ++result.failed;
                    m_log.AppendLog(QStringLiteral("Unable to remove ") + path + QStringLiteral(" from the catalogue: ")
                                    + error + QStringLiteral("\r\n"));
                }
            }
        }
        pacer.yieldIfDue();
        if (m_state.AbortFolderScan)
            break;
    }
    return result;
}

}  // namespace vantor
