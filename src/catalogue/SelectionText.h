#pragma once
// Pieces of the selections that Catalogue builds, shared by its source files.
#include "db/Dialect.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace vantor {

// " and Drive not in (?, ...)" for the drives given, each in both letter cases; "" for none.
// A drive letter is one of at most 26, so the list stays short.
inline QString driveClause(const QStringList &drives, QVariantList &values)
{
    if (drives.isEmpty())
        return QString();
    QStringList marks;
    for (const QString &drive : drives) {
        values << drive.toUpper() << drive.toLower();
        marks << QStringLiteral("?") << QStringLiteral("?");
    }
    return QStringLiteral(" and Drive not in (%1)").arg(marks.join(QStringLiteral(", ")));
}

// "select <columns> " + `rest` limited to its first `n` rows.
inline QString selectTopColumns(SqlDialect d, int n, const QString &columns, const QString &rest)
{
    if (d == SqlDialect::SqlServer)
        return QStringLiteral("select top %1 %2 %3").arg(n).arg(columns, rest);
    return QStringLiteral("select %1 %2 limit %3").arg(columns, rest).arg(n);
}

// The rows the verification selection reads, before its clauses and order.
inline QString verifyRows(SqlDialect d)
{
    return QStringLiteral("from filedata where islocal %1 'Y' and source %1 'Scanned'").arg(LikeOperator(d));
}

}  // namespace vantor
