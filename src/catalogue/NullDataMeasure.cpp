// How the null-data pass measures a row: from the look-ahead's result when it has one, else here;
// and the jobs it hands the look-ahead.
#include "catalogue/NullDataPass.h"

#include "catalogue/Catalogue.h"
#include "catalogue/MeasureAhead.h"
#include "catalogue/Measurement.h"
#include "platform/Env.h"
#include "platform/FileLayer.h"

#include <QScopeGuard>

#include <algorithm>

namespace vantor {

namespace {

// The measurements of a row taken for completion, in their order.
Status completionSteps(Measurement &measure, CatalogRecord &row, const QString &fullPath)
{
    if (const Status hashed = measure.fingerprint(row, fullPath); !hashed)
        return hashed;
    if (!measure.imageMeasures(row, fullPath) && measure.pictureStopped())
        return measure.pictureStatus();
    measure.musicData(row, fullPath);
    return {};
}

}  // namespace

Status NullDataPass::measureRow(CatalogRecord &row, const QString &fullPath)
{
    m_measuring = fullPath;
    const auto done = qScopeGuard([this] { m_measuring.clear(); });
    if (m_ahead && m_ahead->takeInto(QString::number(row.id()), row, m_env.files.toHost(fullPath), m_measure))
        return {};
    return completionSteps(m_measure, row, fullPath);
}

QVector<AheadJob> NullDataPass::nextJobs(const SetAside &aside, int wanted)
{
    QVector<AheadJob> jobs;
    const qint32 from = std::max(m_aheadAfter, aside.completeAfter);
    qint32 readTo = from;
    const RowsResult rows = m_catalogue.upcomingToComplete(from, aside.drives, wanted, &readTo);
    if (!rows)
        return jobs;
    // The next look-ahead reads on past what this one read, rows left out included.
    m_aheadAfter = std::max(m_aheadAfter, readTo);
    for (const CatalogRecord &row : *rows) {
        const QString fullPath = row.fullPath();
        jobs.append(AheadJob{QString::number(row.id()), fullPath, m_env.files.toHost(fullPath), row, completionSteps});
    }
    return jobs;
}

}  // namespace vantor
