#pragma once
// The completion rule, in one place: which rows still lack data that measuring can give, as the
// catalogue's selection asks for them (SQL) and as the null-data pass judges a row it has just
// measured (whether the selection would take it again).
//
// A row is incomplete while it lacks a fingerprint (crc32, md5), a picture's measures (Height,
// average_r, Pattern of a "Photos" row) or a song's length (seconds of a "Music" row). Music data
// comes only from names ending in ".mp3" or ".wma": other music rows are complete once
// fingerprinted, or they would be taken, and passed over, again every day.
#include "db/Dialect.h"

#include <QString>

namespace vantor {

class CatalogRecord;

// The host's selection of incomplete rows, word for word the condition of its index of them, so
// that the index serves the selection.
QString IncompleteRowsSql(SqlDialect dialect);
// The rows the null-data pass completes, after "from filedata where ": this machine's scanned
// rows, incomplete, leaving out music data no name can give.
QString CompletionConditionSql(SqlDialect dialect);

// Whether the completion selection would still take the row, judged on the values it holds now
// (the stored ones with the assignments not yet written).
bool StillSelectable(const CatalogRecord &row);
// Why a row that was measured still lacks what the completion selection looks for.
QString UnmeasurableCause(const CatalogRecord &row);

}  // namespace vantor
