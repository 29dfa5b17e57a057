/*
 * Sorts a driver error into one fault class: SQLite by its numeric native code, the server engines
 * by SQLSTATE code, and, where no code matches, by phrases in the error text. KindOf then turns a
 * class into the platform's FailureKind.
 */
#include "db/CatalogueFault.h"

#include <QSqlError>
#include <QString>

#include <initializer_list>

namespace vantor {

namespace {

// Case-insensitive substring test that returns true at the first part found, and false for an
// empty list.
bool containsAny(const QString &text, std::initializer_list<const char *> parts)
{
    for (const char *part : parts)
        if (text.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    return false;
}

}  // namespace

CatalogueFault FaultOf(SqlDialect dialect, const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    const QString text = error.text();
    if (dialect == SqlDialect::Sqlite) {
        bool numeric = false;
        // An empty or non-numeric code leaves numeric false, so only the text check below can pick
        // the class.
        const int extended = code.toInt(&numeric);
        // For example, an extended code of 266 masks to 10 and counts as SQLITE_IOERR.
        const int primary = extended & 0xff;  // extended codes keep the primary one below
        // SQLITE_READONLY_DBMOVED: the file was renamed or deleted under the open connection.
        if (numeric && extended == 1032)
            return UnreachableFault;
        // 1032 is tested before the switch because its primary part, 8, matches no case and would
        // otherwise end as StatementFault.
        if (numeric) {
            switch (primary) {
            case 5:   // SQLITE_BUSY
            case 6:   // SQLITE_LOCKED
                return LockedFault;
            case 13:  // SQLITE_FULL
                return DiskFullFault;
            case 10:  // SQLITE_IOERR
            case 14:  // SQLITE_CANTOPEN
                return UnreachableFault;
            default:
                break;
            }
        }
        // Text fallback for a driver that reports no numeric code.
        if (containsAny(text, {"database is locked"}))
            return LockedFault;
        // Everything else, constraint and value errors included, is blamed on the statement
        // itself.
        return StatementFault;
    }
    // Server engines report SQLSTATE codes; a connection that went away often reports none.
    if (code.startsWith(QLatin1String("08")) || code == u"57P01" || code == u"57P02" || code == u"57P03")
        return UnreachableFault;
    if (code == u"53100")
        return DiskFullFault;
    if (code == u"55P03" || code == u"40P01" || code == u"57014" || code == u"HYT00" || code == u"HYT01")
        return LockedFault;
    // Reached only when no code matched: a connection error type, or a phrase about a lost or
    // refused connection, still counts as unreachable.
    if (error.type() == QSqlError::ConnectionError
        || containsAny(text, {"server closed the connection", "no connection to the server", "could not connect",
                              "connection refused", "terminating connection", "connection to server",
                              "communication link failure"}))
        return UnreachableFault;
    return StatementFault;
}

// NoFault falls through to Other, and so does any value outside the enum, such as two flags ORed
// together.
FailureKind KindOf(CatalogueFault fault)
{
    switch (fault) {
    case LockedFault:
        return FailureKind::Locked;
    case UnreachableFault:
        return FailureKind::Unreachable;
    case DiskFullFault:
        return FailureKind::DiskFull;
    case StatementFault:
        return FailureKind::Refused;
    case NoFault:
        break;
    }
    return FailureKind::Other;
}

}  // namespace vantor
