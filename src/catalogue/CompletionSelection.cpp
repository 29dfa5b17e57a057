// The completion selection of Catalogue: the rows that still lack fingerprints or measures, in
// windows of the index of incomplete rows, and their counts.
#include "catalogue/Catalogue.h"

#include "catalogue/CompletionRule.h"
#include "catalogue/SelectionText.h"
#include "db/CatalogueConnection.h"

namespace vantor {

// Walks the index of incomplete rows one window after another, at most kCompletionWindows of them,
// starting after afterId. Each window is filtered by the completion condition, the skipped drives
// and the owned rows. It collects up to count rows, and readTo tells how far the IDs were read.
// For example, with count 1, an empty window (0, 500] and a window (500, 900] holding row 620, the
// result is row 620 and readTo is 620.
RowsResult Catalogue::upcomingToComplete(qint32 afterId, const QStringList &skipDrives, int count, qint32 *readTo)
{
    return m_connection.run([&]() -> RowsResult {
        const SqlDialect d = m_connection.dialect();
        qint32 from = afterId;
        QVector<CatalogRecord> rows;
        for (int window = 0; window < kCompletionWindows; ++window) {
            const Result<std::optional<qint32>> end = completionWindowEnd(from);
            if (!end)
                return end.failure();
            // There are no incomplete rows after from, so the walk ends. readTo then stays at the
            // end of the last window read.
            if (!end->has_value())
                break;
            const qint32 last = **end;
            QVariantList values{from, last};
            QString rest = QStringLiteral("from filedata where ") + CompletionConditionSql(d)
                + QStringLiteral(" and ID > ? and ID <= ?");
            rest += driveClause(skipDrives, values);
            rest += owned(values);
            // The limit shrinks by the rows already found, so the windows together never return
            // more than count rows.
            const int wanted = count - int(rows.size());
            const RowsResult found = selectWith(SelectTop(d, wanted, rest + QStringLiteral(" order by ID")), values, wanted);
            if (!found)
                return found;
            rows += *found;
            if (rows.size() >= count) {
                // When the result is full, the resume point is the last row returned rather than
                // the window's end, so the rest of that window is read next time.
                from = rows.last().id();
                break;
            }
            // This window could not fill the result, so the next window starts just past it.
            from = last;
        }
        if (readTo)
            *readTo = from;
        return rows;
    });
}

// A window ends at the highest of the next kCompletionWindow incomplete IDs after from, so each
// window spans at most that many index entries. The end is reused while the connection's
// generation is unchanged and from lies inside the remembered window.
Result<std::optional<qint32>> Catalogue::completionWindowEnd(qint32 from)
{
    const quint64 generation = m_connection.generation();
    const KnownWindow &known = m_knownWindow;
    if (known.generation == generation && from >= known.from && from < known.end)
        return std::optional<qint32>(known.end);
    const SqlDialect d = m_connection.dialect();
    const QString windowEnd = QStringLiteral("select max(ID) from (")
        + selectTopColumns(d, kCompletionWindow, QStringLiteral("ID"),
                           QStringLiteral("from filedata where ") + IncompleteRowsSql(d)
                               + QStringLiteral(" and ID > ? order by ID"))
        + QStringLiteral(") w");
    const Result<std::optional<QVariant>> end = firstValue(windowEnd, {from});
    if (!end)
        return end.failure();
    // An empty result or a null max means no incomplete row follows from.
    if (!end->has_value() || (*end)->isNull())
        return std::optional<qint32>();
    m_knownWindow = {generation, from, (*end)->toInt()};
    return std::optional<qint32>(m_knownWindow.end);
}

RowResult Catalogue::firstToComplete(qint32 afterId, const QStringList &skipDrives, qint32 *passedTo)
{
    return m_connection.run([&]() -> RowResult {
        qint32 readTo = afterId;
        const RowsResult rows = upcomingToComplete(afterId, skipDrives, 1, &readTo);
        if (!rows)
            return rows.failure();
        if (passedTo)
            *passedTo = rows->isEmpty() ? readTo : rows->first().id() - 1;
        if (rows->isEmpty())
            return std::optional<CatalogRecord>();
        return std::optional<CatalogRecord>(rows->first());
    });
}

Result<qint64> Catalogue::countToComplete()
{
    return m_connection.run([&]() -> Result<qint64> {
        QVariantList values;
        const QString ownedRows = owned(values);
        const Result<std::optional<QVariant>> count = firstValue(
            QStringLiteral("select count(*) from filedata where ") + CompletionConditionSql(m_connection.dialect()) + ownedRows,
            values);
        if (!count)
            return count.failure();
        // A missing count reads as a null QVariant, which converts to 0.
        return count->value_or(QVariant()).toLongLong();
    });
}

Result<Catalogue::Totals> Catalogue::totals()
{
    return m_connection.run([&]() -> Result<Totals> {
        QVariantList values;
        const QString ownedRows = owned(values);
        const Result<std::optional<QVariant>> rows =
            firstValue(QStringLiteral("select count(*) from filedata where 1 = 1") + ownedRows, values);
        if (!rows)
            return rows.failure();
        const Result<qint64> waiting = countToComplete();
        if (!waiting)
            return waiting.failure();
        // Both counts cover only the owned rows: all of them, and those still to complete.
        return Totals{rows->value_or(QVariant()).toLongLong(), *waiting};
    });
}

}  // namespace vantor
