#pragma once
// The engines of a catalogue, and the kinds of trouble a failed statement or connect meets, told
// from the driver's error.
#include "platform/Result.h"

class QSqlError;

namespace vantor {

enum class SqlDialect { Sqlite, SqlServer, PostgreSql };

// The kind of trouble a failed statement or connect met, as flags.
enum CatalogueFault : unsigned {
    NoFault = 0,
    StatementFault = 1,   // the statement itself was refused (a constraint, a bad value, ...)
    LockedFault = 2,      // the catalogue is locked (the host writes) or a lock wait timed out
    UnreachableFault = 4, // the connection is closed or lost, the server or file cannot be reached
    DiskFullFault = 8,    // the catalogue's disk is full
};

// The class of a driver error of `dialect`.
CatalogueFault FaultOf(SqlDialect dialect, const QSqlError &error);
// The kind of failure of a class.
FailureKind KindOf(CatalogueFault fault);

}  // namespace vantor
