/*
 * Writes the rows gathered by add in transactions bounded by time, and falls back to one statement
 * per row when a transaction cannot be started or an insert or commit fails. flush walks m_pending
 * with the index next. writeAlone and logFailure keep the m_added and m_failed counts. The
 * destructor calls flush, so rows still pending are written before the object goes.
 */
#include "scan/RowBatch.h"

#include "catalogue/Catalogue.h"
#include "log/LogBox.h"
#include "platform/Events.h"
#include "scan/EventPacer.h"

#include <QElapsedTimer>

namespace vantor {

RowBatch::RowBatch(Catalogue &catalogue, LogBox &log) : m_catalogue(catalogue), m_log(log) {}

RowBatch::~RowBatch() { flush(); }

void RowBatch::add(const CatalogRecord &row, const QString &path) { m_pending.push_back({row, path}); }

void RowBatch::flush()
{
    qsizetype next = 0;
    while (next < m_pending.size()) {
        const qsizetype first = next;
        if (!m_catalogue.beginBatch()) {
            // No transaction to be had: every row on its own.
            writeAlone(first, m_pending.size());
            break;
        }
        QElapsedTimer slice;
        slice.start();
        bool voided = false;
        // The next == first test makes each transaction take at least one row even when the slice
        // is already spent, so every pass of the outer loop advances. For example, if kSliceMs has
        // already passed, one row is inserted and committed before events run.
        while (next < m_pending.size() && (next == first || slice.elapsed() < EventPacer::kSliceMs)) {
            CatalogRecord row = m_pending[next].row;
            QString error;
            if (m_catalogue.insert(row, &error)) {
                ++next;
                continue;
            }
            // The failed statement may have voided the transaction: take it back, write the
            // rows before this one on their own, and log this one.
            m_catalogue.rollbackBatch();
            writeAlone(first, next);
            logFailure(m_pending[next].path, error);
            ++next;
            voided = true;
            break;
        }
        if (!voided) {
            QString error;
            if (m_catalogue.commitBatch(&error)) {
                // A transaction's rows count as added only after the commit succeeds. On a failed
                // commit, writeAlone counts them again one by one instead.
                m_added += int(next - first);
            } else {
                m_catalogue.rollbackBatch();
                writeAlone(first, next);
            }
        }
        if (next < m_pending.size())
            DoEvents();
    }
    // The whole list is cleared only here, after every row was either committed, written alone or
    // logged as failed.
    m_pending.clear();
}

void RowBatch::writeAlone(qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        CatalogRecord row = m_pending[i].row;
        QString error;
        if (m_catalogue.insert(row, &error))
            ++m_added;
        else
            logFailure(m_pending[i].path, error);
    }
}

void RowBatch::logFailure(const QString &path, const QString &error)
{
    ++m_failed;
    m_log.AppendLog(QStringLiteral("Unable to add ") + path + QStringLiteral(" to the catalogue: ") + error
                    + QStringLiteral("\r\n"));
}

}  // namespace vantor
