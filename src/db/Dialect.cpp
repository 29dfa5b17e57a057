/*
 * Builds the engine-specific fragments of statement texts from a dialect and plain strings.
 * quoteIdentifier is the one escaping step, used by QuotedTableName. Nothing is checked here: rest
 * and column go into the text as given.
 */
#include "db/Dialect.h"

namespace vantor {

namespace {

// SQL Server brackets the name and doubles each "]"; the other engines double-quote it and double
// each quote. For example, a]b becomes [a]]b].
QString quoteIdentifier(SqlDialect dialect, const QString &name)
{
    if (dialect == SqlDialect::SqlServer) {
        QString q = name;
        q.replace(u']', QStringLiteral("]]"));
        return u'[' + q + u']';
    }
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

}  // namespace

// For example, SQLite with n 5 and rest "from t order by x" gives "select * from t order by x
// limit 5".
QString SelectTop(SqlDialect dialect, int n, const QString &rest)
{
    if (dialect == SqlDialect::SqlServer)
        return QStringLiteral("select top %1 * %2").arg(n).arg(rest);
    return QStringLiteral("select * %1 limit %2").arg(rest).arg(n);
}

QString LikeOperator(SqlDialect dialect)
{
    return dialect == SqlDialect::PostgreSql ? QStringLiteral("ilike") : QStringLiteral("like");
}

QString OrderNullsFirst(SqlDialect dialect, const QString &column)
{
    // SQLite and SQL Server sort nulls first in ascending order; PostgreSQL sorts them last.
    if (dialect == SqlDialect::PostgreSql)
        return QStringLiteral("order by ") + column + QStringLiteral(" nulls first");
    return QStringLiteral("order by ") + column;
}

// Only PostgreSQL listings carry a schema. Everything after the first dot is kept, so
// "public.files" becomes "files".
QString BareTableName(SqlDialect dialect, const QString &listedName)
{
    if (dialect != SqlDialect::PostgreSql)
        return listedName;
    const qsizetype dot = listedName.indexOf(u'.');
    return dot < 0 ? listedName : listedName.mid(dot + 1);
}

// A name is split at its first dot only on PostgreSQL; on the other engines a dotted name is
// quoted whole as one identifier.
QString QuotedTableName(SqlDialect dialect, const QString &listedName)
{
    if (dialect == SqlDialect::PostgreSql) {
        const qsizetype dot = listedName.indexOf(u'.');
        if (dot >= 0)
            return quoteIdentifier(dialect, listedName.left(dot)) + u'.'
                + quoteIdentifier(dialect, listedName.mid(dot + 1));
    }
    return quoteIdentifier(dialect, listedName);
}

// ASCII only: any non-ASCII letter fails, and the empty name is rejected.
bool IsPlainIdentifier(const QString &name)
{
    if (name.isEmpty() || (name[0] >= u'0' && name[0] <= u'9'))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'))
            return false;
    }
    return true;
}

}  // namespace vantor
