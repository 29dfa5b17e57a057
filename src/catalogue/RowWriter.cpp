#include "catalogue/RowWriter.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Columns.h"
#include "db/CatalogueConnection.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/Events.h"

#include <utility>

namespace vantor {

RowWriter::RowWriter(Catalogue &catalogue, LogBox &log, const IClock &clock, FailureText failureText,
                     qint64 sliceMs)
    : m_catalogue(catalogue), m_log(log), m_clock(clock), m_failureText(failureText), m_sliceMs(sliceMs)
{
}

RowWriter::~RowWriter() { flush(); }

void RowWriter::addNew(const CatalogRecord &row, const QString &path)
{
    addNew(row, path, m_catalogue.connectionGeneration());
}

void RowWriter::addNew(const CatalogRecord &row, const QString &path, quint64 checkedUnder,
                       const QStringList &replaces)
{
    m_pending.push_back({row, path, true, checkedUnder, replaces});
}

void RowWriter::addRefresh(const CatalogRecord &row, const QString &path)
{
    addRefresh(row, path, m_catalogue.connectionGeneration());
}

void RowWriter::addRefresh(const CatalogRecord &row, const QString &path, quint64 checkedUnder)
{
    m_pending.push_back({row, path, false, checkedUnder, {}});
}

void RowWriter::Tally::add(Outcome outcome)
{
    written += outcome != Outcome::AlreadyThere;
    replaced += outcome == Outcome::Replaced;
    alreadyThere += outcome == Outcome::AlreadyThere;
}

void RowWriter::count(const Tally &tally)
{
    m_written += tally.written;
    m_replaced += tally.replaced;
    m_alreadyThere += tally.alreadyThere;
}

bool RowWriter::stale(const Pending &p) const
{
    return p.generation != m_catalogue.connectionGeneration();
}

Status RowWriter::write(const Pending &p, Outcome *outcome)
{
    *outcome = Outcome::Written;
    // A copy: insert() and update() settle the assignments, which a retry after a rollback still
    // needs.
    CatalogRecord row = p.row;
    if (!p.isNew)
        return m_catalogue.update(row);
    bool alreadyThere = false;
    const Status added = m_catalogue.addInPlaceOf(row, p.replaces, &alreadyThere);
    if (added)
        *outcome = alreadyThere ? Outcome::AlreadyThere : p.replaces.isEmpty() ? Outcome::Written : Outcome::Replaced;
    return added;
}

void RowWriter::flush()
{
    // Taken out of the queue first: a handler running between transactions may queue more.
    const QVector<Pending> rows = std::exchange(m_pending, {});
    const int droppedBefore = m_dropped;
    qsizetype next = 0;
    while (next < rows.size()) {
        // Events ran since the last slice (and run in every log line): the connection may have
        // changed. No events run within a slice.
        if (stale(rows[next])) {
            ++m_dropped;
            ++next;
            continue;
        }
        const qsizetype first = next;
        const SliceEnd end = m_catalogue.inOneGo([&] { return writeSlice(rows, first); });
        if (!end.begun) {
            // No transaction to be had: every row on its own.
            writeAlone(rows, first, rows.size());
            break;
        }
        next = end.next;
        if (end.committed)
            count(end.tally);
        else
            writeAlone(rows, first, next);
        m_catalogue.locks().reportRefusal();
        if (next < rows.size())
            DoEvents();
    }
    if (m_dropped > droppedBefore)
        m_log.AppendLog(QStringLiteral("%1 rows not written: the catalogue was closed or changed since they were "
                                       "checked; they are looked at again at the next scan\r\n")
                            .arg(m_dropped - droppedBefore));
}

RowWriter::SliceEnd RowWriter::writeSlice(const QVector<Pending> &rows, qsizetype first)
{
    SliceEnd end;
    end.next = first;
    if (!m_catalogue.beginBatch(CatalogueConnection::WriteLock::AtStart))
        return end;
    end.begun = true;
    const ClockTimer slice(m_clock);
    while (end.next < rows.size() && !stale(rows[end.next]) && (end.next == first || slice.elapsed() < m_sliceMs)) {
        Outcome outcome = Outcome::Written;
        if (!write(rows[end.next], &outcome)) {
            // The failed statement may have voided the transaction: take it back; its rows, this
            // one included, are written on their own.
            m_catalogue.rollbackBatch();
            ++end.next;
            return end;
        }
        end.tally.add(outcome);
        ++end.next;
    }
    end.committed = m_catalogue.commitBatch().ok();
    if (!end.committed)
        m_catalogue.rollbackBatch();
    return end;
}

void RowWriter::writeAlone(const QVector<Pending> &rows, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        // A failure's log line lets events run, which may change the connection.
        if (stale(rows[i])) {
            ++m_dropped;
            continue;
        }
        Outcome outcome = Outcome::Written;
        // A new row written alone takes a transaction of its own (Catalogue::addInPlaceOf).
        const Status written = write(rows[i], &outcome);
        m_catalogue.locks().reportRefusal();
        if (!written) {
            logFailure(rows[i].path, written.error());
        } else {
            Tally tally;
            tally.add(outcome);
            count(tally);
        }
    }
}

void RowWriter::logFailure(const QString &path, const QString &error)
{
    ++m_failed;
    if (m_failureText == FailureText::AddToCatalogue)
        m_log.AppendLog(QStringLiteral("Unable to add ") + path + QStringLiteral(" to the catalogue: ") + error
                        + QStringLiteral("\r\n"));
    else
        m_log.AppendLog(QStringLiteral("Unable to catalogue file ") + path + QStringLiteral(" - ") + error
                        + QStringLiteral("\r\n"));
}

}  // namespace vantor
