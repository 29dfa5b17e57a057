#pragma once
// The indexes of filedata that the scanner's statements are written for. The host owns the
// structure and the scanner never creates an index: a catalogue without one of them still
// works, only the statements that need it read more of the table. Each one missing is named in
// the log, once per catalogue while the program runs.
#include <QSet>
#include <QString>
#include <QStringList>

namespace vantor {

class CatalogueConnection;

// The expected indexes the open catalogue lacks, each as its columns and what it serves
// ("filedata (FolderAndFileTag): looking up a file"). Read from the engine's own list of
// indexes on SQLite and PostgreSQL; empty when that list cannot be read, and on SQL Server,
// whose list is not read.
QStringList MissingIndexes(CatalogueConnection &connection);

class IndexReport {
public:
    // Logs the indexes the open catalogue lacks, unless this catalogue was reported before.
    void check(CatalogueConnection &connection);

private:
    QSet<QString> m_reported;   // catalogues already checked
};

}  // namespace vantor
