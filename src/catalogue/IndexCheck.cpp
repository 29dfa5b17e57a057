/*
 * Compares the indexes defined on filedata with a fixed list of expected ones and logs each one
 * that is missing. MissingIndexes reads the definitions from the engine's own catalog, and parse
 * reduces each to its column list and its WHERE text. serves then tests that result against one
 * expected entry, and IndexReport::check runs the comparison once per catalogue key.
 */
#include "catalogue/IndexCheck.h"

#include "db/CatalogueConnection.h"
#include "db/Dialect.h"
#include "log/LogBox.h"

#include <QSqlQuery>

#include <algorithm>

namespace vantor {

namespace {

struct Expected {
    QStringList columns;   // the leading columns, lower case
    bool incompleteOnly;   // limited to the rows that still lack data
    const char *shown;     // the columns as the host's structure names them
    // What the index speeds up, as written into the log line.
    const char *serves;
};

const QVector<Expected> &expected()
{
    static const QVector<Expected> list = {
        {{QStringLiteral("folderandfiletag")}, false, "FolderAndFileTag", "looking up and deleting a file's row"},
        {{QStringLiteral("foldertag")}, false, "foldertag", "reading the rows of a folder"},
        {{QStringLiteral("drive"), QStringLiteral("filefolder")}, false, "Drive, filefolder", "counting a folder's rows"},
        {{QStringLiteral("scandate")}, false, "scandate", "choosing the row to verify"},
        {{QStringLiteral("id")}, true, "ID, of the rows lacking data", "choosing the row to complete"},
    };
    return list;
}

// One index as its definition gives it: its columns (lower case, bare names) and its condition.
struct Defined {
    QStringList columns;
    QString condition;
};

// The columns are taken between the first '(' after " on " and the next ')'. Each is trimmed, cut
// to its first word (which drops ASC or DESC), lowered and unquoted. For example, 'ON filedata
// ("Drive" ASC, filefolder)' gives ["drive", "filefolder"]. The condition is kept from " where "
// onward, in lower case. A definition without parentheses yields no columns and so serves nothing.
Defined parse(const QString &definition)
{
    Defined d;
    const qsizetype on = definition.indexOf(QStringLiteral(" on "), 0, Qt::CaseInsensitive);
    const qsizetype open = definition.indexOf(u'(', on < 0 ? 0 : on);
    const qsizetype close = definition.indexOf(u')', open);
    if (open < 0 || close < 0)
        return d;
    for (QString column : definition.mid(open + 1, close - open - 1).split(u',')) {
        column = column.trimmed().section(u' ', 0, 0).toLower();
        column.remove(u'"').remove(u'[').remove(u']').remove(u'`');
        d.columns.append(column);
    }
    const qsizetype where = definition.indexOf(QStringLiteral(" where "), close, Qt::CaseInsensitive);
    if (where >= 0)
        d.condition = definition.mid(where).toLower();
    return d;
}

bool serves(const Defined &index, const Expected &e)
{
    // The expected columns must lead the index in order. An index on (drive, filefolder, filename)
    // serves (drive, filefolder); one on (filefolder, drive) does not.
    if (index.columns.size() < e.columns.size() || index.columns.mid(0, e.columns.size()) != e.columns)
        return false;
    // The index of incomplete rows holds those rows only; a condition that is not the host's (or
    // none) would not serve the completion selection as the host's does.
    return e.incompleteOnly ? index.condition.contains(u"crc32") : index.condition.isEmpty();
}

}  // namespace

QStringList MissingIndexes(CatalogueConnection &connection)
{
    QString listing;
    if (connection.dialect() == SqlDialect::Sqlite)
        listing = QStringLiteral("select sql from sqlite_master where type = 'index' and lower(tbl_name) = 'filedata' "
                                 "and sql is not null");
    else if (connection.dialect() == SqlDialect::PostgreSql)
        listing = QStringLiteral("select indexdef from pg_indexes where lower(tablename) = 'filedata' and schemaname = "
                                 "any (current_schemas(false))");
    // Any other dialect has no listing, so nothing is reported missing.
    if (listing.isEmpty())
        return {};
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    // A listing that fails is treated like one with nothing missing.
    if (!q.exec(listing))
        return {};
    QVector<Defined> indexes;
    while (q.next())
        indexes.append(parse(q.value(0).toString()));
    QStringList missing;
    for (const Expected &e : expected()) {
        if (std::none_of(indexes.begin(), indexes.end(), [&](const Defined &d) { return serves(d, e); }))
            missing.append(QStringLiteral("filedata (%1): %2").arg(QLatin1String(e.shown), QLatin1String(e.serves)));
    }
    return missing;
}

void IndexReport::check(CatalogueConnection &connection)
{
    const QSqlDatabase db = connection.database();
    // The key is the host, port and database name, so connections to the same catalogue share one
    // report.
    const QString catalogue = db.hostName() + u':' + QString::number(db.port()) + u'/' + db.databaseName();
    if (m_reported.contains(catalogue))
        return;
    // The key is recorded before the check runs, so a catalogue whose listing fails is not queried
    // again.
    m_reported.insert(catalogue);
    for (const QString &index : MissingIndexes(connection))
        connection.report(QStringLiteral("The catalogue has no index on ") + index
                          + QStringLiteral(" reads more of the table without it\r\n"));
}

}  // namespace vantor
