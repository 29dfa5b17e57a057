#pragma once
// The engine a test runs against and where its catalogue lives: the SQLite file of a temporary
// installation ("ACCESS"), or a private catalogue on the PostgreSQL test server ("POSTGRESQL").
// Header-only: it sets the config layer's host settings, which the support library does not
// link; the test programs that include it do.
#include "support/Installation.h"

#include "config/HostSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace vantor::test {

// The catalogue engines a test can run against.
enum class Engine { Sqlite, PostgreSql };

inline const char *EngineText(Engine engine)
{
    return engine == Engine::Sqlite ? "Sqlite" : "PostgreSql";
}
inline void PrintTo(Engine engine, std::ostream *os) { *os << EngineText(engine); }
// The name of a parameterised case: ".../Sqlite", ".../PostgreSql".
inline std::string EngineName(const testing::TestParamInfo<Engine> &info) { return EngineText(info.param); }

// Where a test's catalogue lives: the SQLite file of the installation (C:\Pellix\Data\), or a
// new private catalogue on the test server, owned here.
class CatalogueTarget {
public:
    // Points `host` at the catalogue of `engine`. False with `skipReason` when there is no test
    // server, with `error` when the server catalogue cannot be made.
    bool prepare(Engine engine, HostSettings &host)
    {
        host.DatabaseEngine = QStringLiteral("ACCESS");
        host.DatabasePath = Installation::databasePath();
        if (engine == Engine::Sqlite)
            return true;
        const auto server = PgServer::fromEnvironment();
        if (!server) {
            skipReason = QStringLiteral("VANTOR_TEST_PG_HOST is not set");
            return false;
        }
        pg = std::make_unique<PgCatalogue>(*server);
        if (!pg->isValid()) {
            error = pg->error();
            return false;
        }
        host.DatabaseEngine = QStringLiteral("POSTGRESQL");
        host.DatabaseServer = server->databaseServer();
        host.DatabaseUser = pg->user();
        host.DatabasePassword = pg->password();
        return true;
    }
    // Why the catalogue is not there: the skip reason or the error.
    QString notReady() const { return skipReason.isEmpty() ? error : skipReason; }

    std::unique_ptr<PgCatalogue> pg;   // the server catalogue (PostgreSQL only)
    QString skipReason;
    QString error;
};

}  // namespace vantor::test
