#pragma once
// The few places where the engines' SQL differs. The statements keep their shape on every
// engine; only these pieces change.
#include "db/CatalogueConnection.h"

#include <QString>

class QSqlDriver;

namespace vantor {

// "select top N * <rest>" in the engine's form; `rest` begins with "from" and may end with an
// "order by" clause ("limit N" is appended for SQLite and PostgreSQL).
QString SelectTop(SqlDialect dialect, int n, const QString &rest);

// The pattern operator that compares without regard to case on every engine, as the host's
// own engines do: "like", or "ilike" on PostgreSQL, whose "like" heeds case.
QString LikeOperator(SqlDialect dialect);

// "order by <column>" with rows whose column is null first on every engine.
QString OrderNullsFirst(SqlDialect dialect, const QString &column);

// A table name as listed by the driver, quoted as an identifier. PostgreSQL lists a table of
// another schema than "public" as "schema.table"; both parts are then quoted.
QString QuotedTableName(SqlDialect dialect, const QString &listedName);

// The table's own name of a listed name (without a PostgreSQL schema).
QString BareTableName(SqlDialect dialect, const QString &listedName);

// True for a column name made of letters, digits and "_" that does not begin with a digit:
// the only column names that are written into statement texts.
bool IsPlainIdentifier(const QString &name);

}  // namespace vantor
