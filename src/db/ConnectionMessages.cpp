/*
 * Builds the catalogue connection's message texts by joining fixed English paragraphs with the
 * caller's values. kLine separates lines inside a block, and kGap leaves an empty line between
 * blocks. The two support sentences from config/Support.h are shared by three of the messages.
 */
#include "db/ConnectionMessages.h"

#include "config/Support.h"

namespace vantor {

namespace {

const QString kLine = QStringLiteral("\r\n");
const QString kGap = QStringLiteral("\r\n\r\n");

}  // namespace

// The two support sentences sit one line apart, with no empty line between them.
QString SupportLines()
{
    return SupportPleaseEmailLine() + kLine + SupportNoteErrorLine();
}

// Ends with the delete-or-recreate advice instead of the support lines. For number 3 and
// description X it reads "Error 3", an empty line, "Description - X", an empty line, then the
// advice.
QString CorruptDatabaseMessage(const QString &number, const QString &description)
{
    return QStringLiteral("Error ") + number + kGap + QStringLiteral("Description - ") + description + kGap
        + QStringLiteral("This Database is Corrupted.  Please Delete or ReCreate this Database using the Database "
                         "Wizard in Pellix.");
}

QString FileConnectFailureMessage(const QString &number, const QString &description)
{
    return QStringLiteral("Error ") + number + kGap + QStringLiteral("Description - ") + description + kGap
        + SupportLines();
}

// Unlike the file variant, it labels the number "Error Number - " and appends a possible-cause
// paragraph about the server's authentication setting.
QString ServerConnectFailureMessage(const QString &number, const QString &description)
{
    return QStringLiteral("Error Number - ") + number + kGap + QStringLiteral("Description - ") + description + kGap
        + SupportLines() + kGap
        + QStringLiteral("Possible cause - Security Tab in MS SQL Server Properties not set to accept Mixed SQL "
                         "Server and Windows Authentication.");
}

// Takes only the server name; no error number or description appears.
QString DataSourceFailureMessage(const QString &server)
{
    return QStringLiteral("Error - Unable to Create DSN for ") + server + kGap + SupportLines() + kGap
        + QStringLiteral("Possible cause - Server Name incorrect or MSDE/SQL Server not running or installed "
                         "properly.");
}

// Only the path and the two version strings vary. The path sits on its own line under "Database",
// and the versions appear together in parentheses.
QString VersionMismatchMessage(const QString &databasePath, const QString &hostVersion,
                               const QString &catalogueVersion)
{
    return QStringLiteral("Database") + kLine + databasePath + kGap
        + QStringLiteral("Upgrade/Install detected (Pellix = ") + hostVersion
        + QStringLiteral(", Database Version = ") + catalogueVersion + u')' + kGap
        + QStringLiteral("Please launch Pellix and Compact your Database to look for missing Fields or Indexes.  "
                         "This is necessary to prevent program crashes related to database structures and make "
                         "sure that all new features perform as intended.")
        + kGap
        + QStringLiteral("Note - If you use multiple databases, you will be prompted for this check again when you "
                         "next access each of them.");
}

}  // namespace vantor
