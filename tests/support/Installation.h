#pragma once
// Temporary Pellix installations and catalogues for tests, built from the project's copy of the
// host's schema with Qt SQL (SQLite catalogues) and the real tools (the psql client, the
// mingw-w64 resource compiler, assembler and linker), so that this helper needs nothing of the
// scanner itself.
//
// Layout of an Installation (every Windows-form path lies on drive C):
//   <root>/Pellix/                 the host's folder: pellix.ini, pellix.exe
//   <root>/Pellix/Vantor/          the program folder: drives.ini ("C - fixed - <root>/C")
//   <root>/C/                      the root of drive C
//   <root>/C/Pellix/Data/          C:\Pellix\Data\, the catalogue folder: pellix_Data.mdb

#include "support/TestPlatform.h"
#include "support/ManualClock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace vantor::test {

// The product version of the host and the structure version of its catalogue in a fresh
// installation: they match.
inline const QString kHostProductVersion = QStringLiteral("4.0.0.15");
inline const QString kCatalogueVersion = QStringLiteral("4.0");

// Runs a program with `input` on its standard input. False (and `error`: the program's own
// message) when it cannot start or ends with a non-zero status; `output` gets standard output.
bool RunTool(const QString &program, const QStringList &arguments, const QByteArray &input = {},
             QByteArray *output = nullptr, QString *error = nullptr,
             const QStringList &extraEnvironment = {});

// True when the mingw-w64 tools that build a Windows executable are installed.
bool HaveExeTools();
// The resource script of a version resource whose file and product versions are `version`
// ("4.0.0.15"; up to four numbers).
QString VersionRc(const QString &version);
// Builds a small Windows executable at `path`, with the resources of `rcText` (none when
// empty). False with `error` when a tool is missing or fails.
bool BuildExe(const QString &path, const QString &rcText, QString *error = nullptr);

// Creates an SQLite catalogue at `path` from schema/sqlite.sql; with a non-null `atVersion`
// DatabaseStats gets one row holding it. An existing file is replaced. The schema is run once
// per version in a process (through Qt SQL); later catalogues are copies of that template.
bool CreateSqliteCatalogue(const QString &path, const QString &atVersion = kCatalogueVersion,
                           QString *error = nullptr);
// Runs SQL statements on an SQLite file with the sqlite3 client; `output` gets what they print
// (columns separated by "|", one row per line).
bool SqliteExec(const QString &path, const QString &sql, QString *error = nullptr, QString *output = nullptr);

// The throw-away PostgreSQL server of the tests (VANTOR_TEST_PG_HOST, _PORT, _USER, _PASSWORD).
struct PgServer {
    QString host;
    int port = 5432;
    QString user;
    QString password;

    // nullopt when VANTOR_TEST_PG_HOST is not set: the PostgreSQL cases are then skipped.
    static std::optional<PgServer> fromEnvironment();
    // The DatabaseServer value that names this server ("host:port").
    QString databaseServer() const { return host + u':' + QString::number(port); }
};

// A fresh, private catalogue on the test server inside its database "pellix": a login role of
// its own whose search path is a schema of its own, holding the tables of schema/postgresql.sql.
// A connection made with user() and password() sees this catalogue and no other, so tests may
// run side by side. Role and schema are dropped on destruction.
class PgCatalogue {
public:
    explicit PgCatalogue(const PgServer &server, const QString &atVersion = kCatalogueVersion);
    ~PgCatalogue();
    PgCatalogue(const PgCatalogue &) = delete;
    PgCatalogue &operator=(const PgCatalogue &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    const PgServer &server() const { return m_server; }
    QString user() const { return m_role; }
    QString password() const { return m_password; }
    // Runs SQL as the catalogue's role; `output` gets unaligned rows ("|" between columns).
    bool exec(const QString &sql, QString *error = nullptr, QString *output = nullptr) const;
    // Runs SQL as the server's administrator (to end the catalogue's sessions, for instance).
    bool execAsAdministrator(const QString &sql, QString *error = nullptr, QString *output = nullptr) const;

private:
    PgServer m_server;
    QString m_role;
    QString m_password;
    QString m_error;
};

class Installation {
public:
    // Builds the layout above with an "ACCESS" pellix.ini, an SQLite catalogue whose version is
    // kCatalogueVersion and, when the mingw-w64 tools are installed, a pellix.exe whose product
    // version is kHostProductVersion. isValid() says whether that worked.
    Installation();

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString root() const { return m_dir.path(); }
    QString hostFolder() const { return root() + QStringLiteral("/Pellix"); }
    QString programFolder() const { return hostFolder() + QStringLiteral("/Vantor"); }
    QString driveRoot() const { return root() + QStringLiteral("/C"); }
    // "C:\Pellix\Data\": the DatabasePath of the installation.
    static QString databasePath() { return QStringLiteral("C:\\Pellix\\Data\\"); }
    // The host path of a Windows-form path on drive C ("" for another drive).
    QString hostPath(const QString &winPath) const;
    QString catalogueFile() const { return hostPath(databasePath()) + QStringLiteral("pellix_Data.mdb"); }
    bool hasHostExe() const { return m_hasHostExe; }

    // pellix.ini as written by the installation: engine, server, path, thumbnails, file types.
    QStringList pellixIniLines(const QString &engine = QStringLiteral("ACCESS"), const QString &server = {}) const;
    // pellix.ini of an installation whose catalogue is `catalogue`: engine "POSTGRESQL", its
    // server, user and password.
    QStringList pellixIniLines(const PgCatalogue &catalogue) const;
    // Replaces pellix.ini (lines joined with CR LF, as the host writes it).
    bool writePellixIni(const QStringList &lines);
    // Replaces pellix.exe: with `productVersion` "" an executable without a version resource.
    bool writeHostExe(const QString &productVersion, QString *error = nullptr);
    // Creates a further catalogue in the Windows-form folder `winFolder` (created as needed).
    bool createCatalogue(const QString &winFolder, const QString &atVersion = kCatalogueVersion,
                         QString *error = nullptr);
    // Runs SQL on the installation's catalogue with the sqlite3 client.
    bool sql(const QString &statements, QString *error = nullptr, QString *output = nullptr) const;
    // Writes a file at a Windows-form path on drive C, creating its folders; returns its host path.
    QString writeFile(const QString &winPath, const QByteArray &bytes = QByteArray("x"));

private:
    QTemporaryDir m_dir;
    QString m_error;
    bool m_hasHostExe = false;
};

// A private unixODBC configuration for the tests of one process: the system data-source file and
// a copy of the installed "SQL Server" driver entry (when there is one) in a temporary folder.
// unixODBC reads the folder of its system files once per process, so every test of a program
// shares one sandbox, which must exist before the process makes its first ODBC call. Any test
// that may register or remove the data source "vantor" (CreateDSN, DeleteDSN with a server
// name) uses it, so that no test touches the machine's own data sources.
class OdbcSandbox {
public:
    static OdbcSandbox &instance();

    // Whether the "SQL Server" driver is installed (ODBC connections can then be tried).
    bool hasDriver() const { return !m_driverEntry.isEmpty(); }
    QString systemFile() const { return m_dir.filePath(QStringLiteral("odbc.ini")); }
    // An empty data-source file and the driver entry, as after installation.
    void reset() const;
    QString systemFileText() const;

private:
    OdbcSandbox();

    QTemporaryDir m_dir;
    QByteArray m_driverEntry;
};

// The base of a rig that owns a test installation, listed before TestPlatform so that the
// installation's program folder exists when the platform is built over it.
struct InstallationBase {
    Installation inst;
};

// An installation with the platform of a test over it.
struct InstalledEnv : InstallationBase, TestPlatform {
    explicit InstalledEnv(const QDateTime &now = ManualClock().now()) : TestPlatform(inst.programFolder(), now) {}
};

}  // namespace vantor::test
