// The verification selection of Catalogue: the local scanned row confirmed longest ago.
#include "catalogue/Catalogue.h"

#include "catalogue/Columns.h"
#include "catalogue/SelectionText.h"
#include "db/CatalogueConnection.h"

#include <limits>

namespace vantor {

// Finds the date of the next group to verify, past `after`. With no start it takes the first row's
// date in nulls-first order. Past the null-date group it takes the lowest non-null date, and
// otherwise the lowest date above after.scandate. Values are appended in the order their '?' marks
// appear in the text: the date, then the drives, then whatever owned() adds. An empty optional
// means no such row is left.
Result<std::optional<QVariant>> Catalogue::nextVerifyDate(const VerifyPosition &after, const QStringList &skipDrives)
{
    const SqlDialect d = m_connection.dialect();
    QVariantList values;
    QString rest = verifyRows(d);
    if (after.started && after.scandate.isNull()) {
        rest += QStringLiteral(" and scandate is not null");
    } else if (after.started) {
        rest += QStringLiteral(" and scandate > ?");
        values << after.scandate;
    }
    rest += driveClause(skipDrives, values);
    rest += owned(values);
    rest += u' ' + OrderNullsFirst(d, QStringLiteral("scandate"));
    return firstValue(selectTopColumns(d, 1, QStringLiteral("scandate"), rest), values);
}

RowResult Catalogue::firstToVerify(const VerifyPosition &after, const QStringList &skipDrives)
{
    return m_connection.run([&]() -> RowResult {
        // A key cursor over (scandate, ID): rows passed over cost nothing however many there are.
        VerifyPosition from = after;
        // Without a start, a date is read before any group. A started cursor first finishes its
        // own date group.
        bool readDate = !from.started;
        for (;;) {
            if (readDate) {
                const Result<std::optional<QVariant>> date = nextVerifyDate(from, skipDrives);
                if (!date)
                    return date.failure();
                if (!date->has_value())
                    return std::optional<CatalogRecord>();
                // ID 0 admits every row of the new date whose ID is above 0, so the group is read
                // from its first row.
                from = {true, **date, 0};
            }
            QVariantList values;
            QString rest = verifyRows(m_connection.dialect());
            if (from.scandate.isNull()) {
                rest += QStringLiteral(" and scandate is null and ID > ?");
            } else {
                rest += QStringLiteral(" and scandate = ? and ID > ?");
                values << from.scandate;
            }
            values << from.id;
            rest += driveClause(skipDrives, values);
            rest += owned(values);
            // Example: from = (D, 17) reads the lowest ID above 17 dated D. If there is none, the
            // loop asks nextVerifyDate for the first date after D and starts again there at ID 0.
            // A failure or a found row ends the loop.
            RowResult row = firstRow(rest + QStringLiteral(" order by ID"), values);
            if (!row || row->has_value())
                return row;
            // Nothing left of that date: the next date, from its first row.
            readDate = true;
        }
    });
}

RowResult Catalogue::firstToVerifyPast(VerifyPosition &after, const QStringList &skipDrives, const QString &today)
{
    return m_connection.run([&]() -> RowResult {
        RowResult found = firstToVerify(after, skipDrives);
        // A row scanned today, compared as text, is passed over together with all of today's
        // group. An ID at qint32's maximum admits none of that group's rows, so the second search
        // moves on to the next date, and `after` keeps that position for the caller.
        if (found && found->has_value() && (*found)->text(col::ScanDate) == today) {
            after = VerifyPosition{true, today, std::numeric_limits<qint32>::max()};
            found = firstToVerify(after, skipDrives);
        }
        return found;
    });
}

}  // namespace vantor
