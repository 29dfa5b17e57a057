/*
 * Batches the null-data pass's row writes into catalogue transactions. open() begins one and
 * resets its counts, row count, start time and undo action. stepDone() reports when the batch is
 * full. close() commits and adds the counts to the summary, or rolls back and runs the undo
 * action.
 */
#include "catalogue/PassBatch.h"

#include "catalogue/Catalogue.h"
#include "platform/Clock.h"

#include <utility>

namespace vantor {

PassCounts &PassCounts::operator+=(const PassCounts &other)
{
    confirmed += other.confirmed;
    deleted += other.deleted;
    completed += other.completed;
    replaced += other.replaced;
    skipped += other.skipped;
    unreadable += other.unreadable;
    unmeasurable += other.unmeasurable;
    return *this;
}

PassBatch::PassBatch(Catalogue &catalogue, const IClock &clock) : m_catalogue(catalogue), m_clock(clock) {}

void PassBatch::open(std::function<void()> undo)
{
    if (m_open)
        return;
    // If beginBatch() fails, no batch is open, and counts() sends rows to the unbatched tally.
    m_open = m_catalogue.beginBatch();
    m_spoilt = false;
    m_undo = std::move(undo);
    m_counts = PassCounts{};
    m_rows = 0;
    m_openedAt = m_clock.elapsedMs();
}

bool PassBatch::stepDone()
{
    // Rows count only while a batch is open; the 50th step returns true even inside 1000 ms.
    return m_open && (++m_rows >= kRows || m_clock.elapsedMs() - m_openedAt >= kMs);
}

bool PassBatch::close(PassCounts &summary)
{
    if (!m_open)
        return true;
    m_open = false;
    if (!m_spoilt && m_catalogue.commitBatch()) {
        summary += m_counts;
        return true;
    }
    // A failed commit has rolled back already.
    if (m_spoilt)
        m_catalogue.rollbackBatch();
    m_spoilt = false;
    if (m_undo)
        m_undo();
    return false;
}

}  // namespace vantor
