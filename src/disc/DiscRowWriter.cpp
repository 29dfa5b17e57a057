/*
 * Queues the disc scan's new and refreshed rows and writes them in one batch per flush. If the
 * batch cannot begin, write or commit, it is rolled back and every row is written on its own.
 */
#include "disc/DiscRowWriter.h"

#include "catalogue/Catalogue.h"
#include "log/LogBox.h"

#include <utility>

namespace vantor {

DiscRowWriter::DiscRowWriter(Catalogue &catalogue, LogBox &log) : m_catalogue(catalogue), m_log(log) {}

void DiscRowWriter::addNew(const CatalogRecord &row, const QString &path)
{
    m_pending.push_back({row, path, true});
}

void DiscRowWriter::addRefresh(const CatalogRecord &row, const QString &path)
{
    m_pending.push_back({row, path, false});
}

bool DiscRowWriter::write(Pending p, QString *error)
{
    // A copy: update() clears the assignments, which a retry after a rollback still needs.
    return p.isNew ? m_catalogue.insert(p.row, error) : m_catalogue.update(p.row, error);
}

void DiscRowWriter::flush()
{
    if (m_pending.isEmpty())
        return;
    // The queue is emptied before any write, so each queued row belongs to exactly one flush.
    const QVector<Pending> rows = std::exchange(m_pending, {});
    if (!m_catalogue.beginBatch()) {
        writeAlone(rows);
        return;
    }
    for (const Pending &p : rows) {
        if (!write(p, nullptr)) {
            // The rollback undoes the rows already written in this batch, so writing all of them
            // again alone makes no duplicates.
            m_catalogue.rollbackBatch();
            writeAlone(rows);
            return;
        }
    }
    if (!m_catalogue.commitBatch()) {
        m_catalogue.rollbackBatch();
        writeAlone(rows);
        return;
    }
    // Rows count as written only after the commit succeeds.
    m_written += int(rows.size());
}

void DiscRowWriter::writeAlone(const QVector<Pending> &rows)
{
    for (const Pending &p : rows) {
        QString error;
        if (write(p, &error)) {
            ++m_written;
            continue;
        }
        // A failing row is counted and logged, and the rows after it are still written.
        ++m_failed;
        m_log.AppendLog(QStringLiteral("Unable to catalogue file ") + p.path + QStringLiteral(" - ") + error
                        + QStringLiteral("\r\n"));
    }
}

}  // namespace vantor
