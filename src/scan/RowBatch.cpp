#include "scan/RowBatch.h"

#include "catalogue/Catalogue.h"
#include "log/LogBox.h"

namespace vantor {

RowBatch::RowBatch(Catalogue &catalogue, LogBox &log) : m_catalogue(catalogue), m_log(log) {}

RowBatch::~RowBatch() { commit(); }

void RowBatch::begin()
{
    if (!m_open)
        m_open = m_catalogue.beginBatch();
}

void RowBatch::add(const CatalogRecord &row, const QString &path)
{
    if (!m_open) {
        insertAlone(row, path);
        return;
    }
    CatalogRecord written = row;
    QString error;
    if (m_catalogue.insert(written, &error)) {
        m_pending.push_back({row, path});
        return;
    }
    // The failed statement may have voided the transaction: take the batch back and write its
    // rows on their own, then log this row and carry on in a new batch.
    m_catalogue.rollbackBatch();
    m_open = false;
    writeAlone(std::exchange(m_pending, {}));
    logFailure(path, error);
    begin();
}

void RowBatch::commit()
{
    if (!m_open)
        return;
    m_open = false;
    QString error;
    if (m_catalogue.commitBatch(&error)) {
        m_added += int(m_pending.size());
        m_pending.clear();
        return;
    }
    m_catalogue.rollbackBatch();
    writeAlone(std::exchange(m_pending, {}));
}

bool RowBatch::insertAlone(CatalogRecord row, const QString &path)
{
    QString error;
    if (m_catalogue.insert(row, &error)) {
        ++m_added;
        return true;
    }
    logFailure(path, error);
    return false;
}

void RowBatch::writeAlone(QVector<Pending> rows)
{
    for (Pending &p : rows)
        insertAlone(std::move(p.row), p.path);
}

void RowBatch::logFailure(const QString &path, const QString &error)
{
    ++m_failed;
    m_log.AppendLog(QStringLiteral("Unable to add ") + path + QStringLiteral(" to the catalogue: ") + error
                    + QStringLiteral("\r\n"));
}

}  // namespace vantor
