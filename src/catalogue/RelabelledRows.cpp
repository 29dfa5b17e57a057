// The count of Catalogue::relabelledRows: rows of this machine's fixed and network drives that a
// server catalogue keeps under another label than the drive has now.
#include "catalogue/Catalogue.h"

#include "catalogue/RowOwnership.h"
#include "db/CatalogueConnection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vantor {

bool Catalogue::shared() const
{
    // Any dialect other than SQLite is treated as a server catalogue that several machines may
    // share.
    return m_connection.dialect() != SqlDialect::Sqlite;
}

Result<QVector<RelabelledRows>> Catalogue::relabelledRows()
{
    return m_connection.run([&]() -> Result<QVector<RelabelledRows>> {
        QVector<RelabelledRows> found;
        // Without row ownership, or on a file catalogue, the result is empty rather than a
        // failure.
        if (!m_ownership || !shared())
            return found;
        for (const RowOwnership::FixedDrive &drive : m_ownership->fixedDrives()) {
            // Both cases of the letter are bound, so rows stored under either case match.
            QVariantList values{QString(drive.letter), QString(drive.letter.toLower())};
            QString sql = QStringLiteral("select Volume, count(*) from filedata where Drive in (?, ?) and ");
            // For an unlabelled drive, any non-empty Volume counts as another label. For a
            // labelled drive, a null or different Volume does: label DATA finds rows under '' or
            // OLD, but not DATA.
            if (drive.label.isEmpty()) {
                sql += QStringLiteral("Volume is not null and Volume <> ''");
            } else {
                sql += QStringLiteral("(Volume is null or Volume <> ?)");
                values << drive.label;
            }
            const Result<QSqlQuery *> done = executed(sql + QStringLiteral(" group by Volume"), values);
            if (!done)
                return done.failure();
            QSqlQuery *q = *done;
            // Each result row becomes one entry: the letter, the Volume found, the label the drive
            // has now, and the row count.
            while (q->next())
                found.append({drive.letter, q->value(0).toString(), drive.label, q->value(1).toLongLong()});
            // The error is read before finish() releases the query, so a failure partway through
            // the results is returned instead of a partial list.
            const QSqlError error = q->lastError();
            q->finish();
            if (error.isValid())
                return m_connection.failure(error);
        }
        return found;
    });
}

}  // namespace vantor
