#pragma once
// The texts of the catalogue connection's message boxes: connect failures, data-source failure
// and the version mismatch. Paragraphs are joined by CR LF; an empty line is CR LF twice.
#include <QString>

namespace vantor {

// "Please email <support address> for assistance." CR LF "Be sure to note the error message
// and steps leading to this error."
QString SupportLines();

// A connect failure whose description begins "Unrecognized database format" (any engine).
QString CorruptDatabaseMessage(const QString &number, const QString &description);
// Any other connect failure of the file catalogue.
QString FileConnectFailureMessage(const QString &number, const QString &description);
// Any other connect failure of a server catalogue.
QString ServerConnectFailureMessage(const QString &number, const QString &description);
// The data source of a server catalogue could not be registered.
QString DataSourceFailureMessage(const QString &server);
// The catalogue's version differs from the host's.
QString VersionMismatchMessage(const QString &databasePath, const QString &hostVersion,
                               const QString &catalogueVersion);

}  // namespace vantor
