/*
 * Builds the temporary world a test runs in: an installation folder laid out as Windows drive C
 * with drives.ini, pellix.ini, a SQLite catalogue and, when the mingw-w64 binutils are found, a
 * minimal pellix.exe carrying a version resource. It also makes private PostgreSQL catalogues,
 * each with its own role and schema, and a unixODBC configuration inside a temporary folder. Every
 * external tool (sqlite3, psql, odbcinst, the binutils) runs through RunTool. Catalogue files and
 * executables are cached per process, keyed by version or resource text, and later written as byte
 * copies, so the schema and link steps run only once per key.
 */
#include "support/Installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

namespace vantor::test {

namespace {

// The binutils are named with their mingw-w64 target prefix; HaveExeTools needs all three to be on
// the PATH.
const QString kWindres = QStringLiteral("x86_64-w64-mingw32-windres");
const QString kAs = QStringLiteral("x86_64-w64-mingw32-as");
const QString kLd = QStringLiteral("x86_64-w64-mingw32-ld");

// VANTOR_SOURCE_DIR is a compile-time string, so schema scripts are read from the source tree, not
// from the build folder.
QString sourceFile(const QString &relative)
{
    return QStringLiteral(VANTOR_SOURCE_DIR) + u'/' + relative;
}

// `bytes` is left untouched on failure; `error` may be null.
bool readFile(const QString &path, QByteArray *bytes, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    *bytes = f.readAll();
    return true;
}

// Parent folders are made first and an existing file is truncated; success only when every byte
// was written.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The text is twice as long as the byte count: randomHex(6) gives 12 hex characters. It names
// connections and roles and makes passwords, so repeated or parallel runs do not collide.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// Makes an SQL string literal by doubling quotes: O'Neil becomes 'O''Neil'.
QString quoteLiteral(const QString &text)
{
    QString q = text;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

// -X skips the user's psqlrc. -q -A -t print bare, unaligned rows, so output can be compared as
// text. ON_ERROR_STOP turns a failing statement into a non-zero exit, which RunTool reports as
// failure. PGCONNECT_TIMEOUT caps the wait for an unreachable server at ten seconds.
bool runPsql(const PgServer &server, const QString &user, const QString &password, const QStringList &extra,
             QString *error, QString *output)
{
    QStringList args = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                        QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                        QStringLiteral("-h"), server.host, QStringLiteral("-p"), QString::number(server.port),
                        QStringLiteral("-U"), user, QStringLiteral("-d"), QStringLiteral("pellix")};
    args += extra;
    QByteArray out;
    const bool ok = RunTool(QStringLiteral("psql"), args, {}, &out, error,
                            {QStringLiteral("PGPASSWORD=") + password, QStringLiteral("PGCONNECT_TIMEOUT=10")});
    if (output)
        *output = QString::fromUtf8(out).trimmed();
    return ok;
}

}  // namespace

// The environment is replaced only when extra assignments are given, each split at its first '='.
// The input is written and the channel closed, so a tool reading a script sees its end. The wait
// has no limit, and standard output is read before the status check, so the caller gets it even on
// failure. A crash or a non-zero exit is failure, with standard error as the message.
bool RunTool(const QString &program, const QStringList &arguments, const QByteArray &input, QByteArray *output,
             QString *error, const QStringList &extraEnvironment)
{
    QProcess p;
    if (!extraEnvironment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &assignment : extraEnvironment) {
            const qsizetype eq = assignment.indexOf(u'=');
            env.insert(assignment.left(eq), assignment.mid(eq + 1));
        }
        p.setProcessEnvironment(env);
    }
    p.start(program, arguments);
    if (!p.waitForStarted()) {
        if (error)
            *error = program + QStringLiteral(": cannot start");
        return false;
    }
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (output)
        *output = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

bool HaveExeTools()
{
    return !QStandardPaths::findExecutable(kWindres).isEmpty() && !QStandardPaths::findExecutable(kAs).isEmpty()
        && !QStandardPaths::findExecutable(kLd).isEmpty();
}

// Pads the version to four numbers: "1.2" gives FILEVERSION 1,2,0,0, and parts past the fourth are
// dropped there. The full text still goes into the ProductVersion string.
QString VersionRc(const QString &version)
{
    QStringList parts = version.split(u'.');
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    const QString numbers = parts.mid(0, 4).join(u',');
    return QStringLiteral("1 VERSIONINFO\n"
                          "FILEVERSION %1\n"
                          "PRODUCTVERSION %1\n"
                          "FILEFLAGSMASK 0x3f\n"
                          "FILEFLAGS 0x0\n"
                          "FILEOS 0x40004\n"
                          "FILETYPE 0x1\n"
                          "FILESUBTYPE 0x0\n"
                          "BEGIN\n"
                          "  BLOCK \"StringFileInfo\"\n"
                          "  BEGIN\n"
                          "    BLOCK \"040904b0\"\n"
                          "    BEGIN\n"
                          "      VALUE \"ProductName\", \"Pellix\"\n"
                          "      VALUE \"ProductVersion\", \"%2\"\n"
                          "    END\n"
                          "  END\n"
                          "  BLOCK \"VarFileInfo\"\n"
                          "  BEGIN\n"
                          "    VALUE \"Translation\", 0x409, 1200\n"
                          "  END\n"
                          "END\n")
        .arg(numbers, version);
}

// The cache key is the resource text; empty text means an executable with no version resource. A
// cached executable is written without needing the tools.
bool BuildExe(const QString &path, const QString &rcText, QString *error)
{
    // Building costs three tool runs; tests ask for the same few executables again and again.
    static QHash<QString, QByteArray> built;
    if (const auto it = built.constFind(rcText); it != built.constEnd()) {
        if (writeBytes(path, *it))
            return true;
        if (error)
            *error = path + QStringLiteral(": cannot write");
        return false;
    }

    if (!HaveExeTools()) {
        if (error)
            *error = QStringLiteral("the mingw-w64 binutils are not installed");
        return false;
    }
    // The work folder and its intermediate files are deleted when the function returns.
    QTemporaryDir work;
    const QString dir = work.path() + u'/';
    // An entry point that returns at once, enough to make a valid executable for the version
    // resource to sit in.
    if (!writeBytes(dir + QStringLiteral("start.s"), QByteArrayLiteral(".globl _start\n.text\n_start:\n ret\n")))
        return false;
    QStringList objects = {dir + QStringLiteral("start.o")};
    // as assembles the entry, windres compiles the resource when there is one, and ld links them
    // with _start as the entry.
    if (!RunTool(kAs, {dir + QStringLiteral("start.s"), QStringLiteral("-o"), objects[0]}, {}, nullptr, error))
        return false;
    if (!rcText.isEmpty()) {
        writeBytes(dir + QStringLiteral("version.rc"), rcText.toUtf8());
        objects.append(dir + QStringLiteral("version.o"));
        // Without the mingw compiler there is no C preprocessor; the script needs none.
        if (!RunTool(kWindres, {QStringLiteral("--preprocessor=cat"), QStringLiteral("-i"),
                                dir + QStringLiteral("version.rc"), QStringLiteral("-o"), objects[1]},
                     {}, nullptr, error))
            return false;
    }
    const QString exe = dir + QStringLiteral("out.exe");
    if (!RunTool(kLd, QStringList{QStringLiteral("-e"), QStringLiteral("_start"), QStringLiteral("-o"), exe} + objects,
                 {}, nullptr, error))
        return false;
    QByteArray bytes;
    if (!readFile(exe, &bytes, error))
        return false;
    // Only a fully built executable is cached, so a failed build is retried on the next call.
    built.insert(rcText, bytes);
    if (writeBytes(path, bytes))
        return true;
    if (error)
        *error = path + QStringLiteral(": cannot write");
    return false;
}

// The script goes in on standard input. -bail stops at the first failing statement and exits
// non-zero, which RunTool reports with the shell's message.
bool SqliteExec(const QString &path, const QString &sql, QString *error, QString *output)
{
    QByteArray out;
    const bool ok = RunTool(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), path}, sql.toUtf8(), &out, error);
    if (output)
        *output = QString::fromUtf8(out).trimmed();
    return ok;
}

namespace {

// The statements of an SQL script: comment lines dropped, split at the semicolons (the schema
// files hold no semicolon inside a statement).
QStringList scriptStatements(const QString &script)
{
    // Only whole lines starting with "--" are dropped. "-- note\nCREATE TABLE a (x);\n" gives the
    // single statement "CREATE TABLE a (x)".
    QStringList kept;
    for (const QString &line : script.split(u'\n'))
        if (!line.trimmed().startsWith(QStringLiteral("--")))
            kept << line;
    QStringList statements;
    for (const QString &statement : kept.join(u'\n').split(u';'))
        if (!statement.trimmed().isEmpty())
            statements << statement.trimmed();
    return statements;
}

// Builds a catalogue file at `path` through Qt SQL: the schema, and the version row unless
// `atVersion` is null.
bool buildSqliteCatalogue(const QString &path, const QString &atVersion, QString *error)
{
    QByteArray schema;
    if (!readFile(sourceFile(QStringLiteral("schema/sqlite.sql")), &schema, error))
        return false;
    QStringList statements = scriptStatements(QString::fromUtf8(schema));
    if (!atVersion.isNull())
        statements << QStringLiteral("INSERT INTO DatabaseStats (AtVersion) VALUES (%1)").arg(quoteLiteral(atVersion));
    // Qt keeps connections in a registry by name; a unique name keeps this one apart from any
    // other connection in the process.
    const QString name = QStringLiteral("vantor-test-template-") + randomHex(6);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            failure = path + QStringLiteral(": ") + db.lastError().text();
        } else {
            QSqlQuery q(db);
            for (const QString &statement : statements) {
                if (!q.exec(statement)) {
                    failure = statement + QStringLiteral(": ") + q.lastError().text();
                    break;
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (failure.isEmpty())
        return true;
    if (error)
        *error = failure;
    return false;
}

}  // namespace

bool CreateSqliteCatalogue(const QString &path, const QString &atVersion, QString *error)
{
    // Every installation needs a catalogue; the schema is run once per version and process, and
    // each catalogue after that is a copy of the file it made.
    static QHash<QString, QByteArray> templates;
    const QString key = atVersion.isNull() ? QStringLiteral("<none>") : u'=' + atVersion;
    auto it = templates.constFind(key);
    if (it == templates.constEnd()) {
        QTemporaryDir work;
        const QString file = work.filePath(QStringLiteral("template.db"));
        QByteArray bytes;
        if (!work.isValid() || !buildSqliteCatalogue(file, atVersion, error) || !readFile(file, &bytes, error))
            return false;
        it = templates.insert(key, bytes);
    }
    // Any existing file is removed first, so the copy replaces it whole.
    QFile::remove(path);
    if (writeBytes(path, *it))
        return true;
    if (error)
        *error = path + QStringLiteral(": cannot write");
    return false;
}

// An empty host means no test server. The port falls back to 5432 when it is unset, not a number,
// zero or negative, and the user falls back to "pellix".
std::optional<PgServer> PgServer::fromEnvironment()
{
    const QString host = qEnvironmentVariable("VANTOR_TEST_PG_HOST");
    if (host.isEmpty())
        return std::nullopt;
    PgServer s;
    s.host = host;
    s.port = qEnvironmentVariableIntValue("VANTOR_TEST_PG_PORT");
    if (s.port <= 0)
        s.port = 5432;
    s.user = qEnvironmentVariable("VANTOR_TEST_PG_USER", QStringLiteral("pellix"));
    s.password = qEnvironmentVariable("VANTOR_TEST_PG_PASSWORD");
    return s;
}

// m_error is set by whichever step fails and cleared only when the schema run succeeds. psql runs
// the -f script and then the -c insert, in the order given. The role name is "vt_" plus 12 hex
// characters, which can be used unquoted as both role and schema name.
PgCatalogue::PgCatalogue(const PgServer &server, const QString &atVersion)
    : m_server(server), m_role(QStringLiteral("vt_") + randomHex(6)), m_password(randomHex(12))
{
    // The role, its schema and its search path; the tables are then made by the role itself, so
    // that they land in its schema and belong to it.
    const QString setup = QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2; CREATE SCHEMA %1 AUTHORIZATION %1; "
                                         "ALTER ROLE %1 SET search_path = %1;")
                              .arg(m_role, quoteLiteral(m_password));
    if (!execAsAdministrator(setup, &m_error))
        return;
    QStringList extra = {QStringLiteral("-f"), sourceFile(QStringLiteral("schema/postgresql.sql"))};
    if (!atVersion.isNull())
        extra += {QStringLiteral("-c"),
                  QStringLiteral("INSERT INTO DatabaseStats (AtVersion) VALUES (%1)").arg(quoteLiteral(atVersion))};
    if (runPsql(m_server, m_role, m_password, extra, &m_error, nullptr))
        m_error.clear();
}

// The role's open sessions, such as a lock holder's psql, are ended first, then the schema and
// everything in it (CASCADE), then the role. Errors are ignored, since nothing is left to report
// them to.
PgCatalogue::~PgCatalogue()
{
    execAsAdministrator(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = %1; "
                                       "DROP SCHEMA IF EXISTS %2 CASCADE; DROP ROLE IF EXISTS %2;")
                            .arg(quoteLiteral(m_role), m_role));
}

// Runs as the catalogue's own role, so unqualified names resolve through its search path to its
// schema.
bool PgCatalogue::exec(const QString &sql, QString *error, QString *output) const
{
    return runPsql(m_server, m_role, m_password, {QStringLiteral("-c"), sql}, error, output);
}

// Runs as the server user from the environment, which can create and drop roles and schemas.
bool PgCatalogue::execAsAdministrator(const QString &sql, QString *error, QString *output) const
{
    return runPsql(m_server, m_server.user, m_server.password, {QStringLiteral("-c"), sql}, error, output);
}

// A single sandbox per process, since its constructor changes the process environment for
// unixODBC.
OdbcSandbox &OdbcSandbox::instance()
{
    static OdbcSandbox sandbox;
    return sandbox;
}

// odbcinst lists the installed "SQL Server" driver entry; it is kept only when it names a Driver,
// so a failed or empty lookup leaves no entry. After this, ODBCSYSINI and ODBCINI point unixODBC
// in this process at the sandbox files.
OdbcSandbox::OdbcSandbox()
{
    // Asked of the installed configuration before this process points unixODBC elsewhere.
    QByteArray entry;
    if (RunTool(QStringLiteral("odbcinst"),
                {QStringLiteral("-q"), QStringLiteral("-d"), QStringLiteral("-n"), QStringLiteral("SQL Server")}, {},
                &entry)
        && entry.contains("Driver"))
        m_driverEntry = entry;
    qputenv("ODBCSYSINI", QFile::encodeName(m_dir.path()));
    qputenv("ODBCINI", QFile::encodeName(m_dir.filePath(QStringLiteral("user-odbc.ini"))));
    reset();
}

void OdbcSandbox::reset() const
{
    QDir(systemFile()).removeRecursively();
    QFile::remove(systemFile());
    writeBytes(systemFile(), QByteArray());
    writeBytes(m_dir.filePath(QStringLiteral("odbcinst.ini")), m_driverEntry);
}

// An empty string when the file cannot be read.
QString OdbcSandbox::systemFileText() const
{
    QByteArray bytes;
    return readFile(systemFile(), &bytes, nullptr) ? QString::fromUtf8(bytes) : QString();
}

// Each step stops at its first failure with m_error set. The host executable is built only when
// the binutils are present, so an installation without them has no pellix.exe.
Installation::Installation()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // drives.ini declares drive C as a fixed drive rooted at driveRoot(), which is where
    // hostPath() maps C: paths.
    QDir().mkpath(programFolder());
    QDir().mkpath(driveRoot());
    if (!writeBytes(programFolder() + QStringLiteral("/drives.ini"),
                    (QStringLiteral("C - fixed - ") + driveRoot() + QStringLiteral("\r\n")).toUtf8())
        || !writePellixIni(pellixIniLines())) {
        m_error = QStringLiteral("cannot write the settings files");
        return;
    }
    if (!CreateSqliteCatalogue(catalogueFile(), kCatalogueVersion, &m_error))
        return;
    m_error.clear();
    if (HaveExeTools()) {
        if (!writeHostExe(kHostProductVersion, &m_error))
            return;
        m_error.clear();
    }
}

// The drive letter is matched in either case. "C:\Pellix\Data" maps to driveRoot() +
// "/Pellix/Data" and "c:" to driveRoot() + "/". Any other drive, or text shorter than two
// characters, gives an empty string.
QString Installation::hostPath(const QString &winPath) const
{
    if (winPath.size() < 2 || winPath[0].toUpper() != u'C' || winPath[1] != u':')
        return QString();
    QString rest = winPath.mid(2);
    rest.replace(u'\\', u'/');
    if (!rest.startsWith(u'/'))
        rest.prepend(u'/');
    return driveRoot() + rest;
}

// Lines in the "Key - value" form; writePellixIni joins them with CRLF and ends the file with one.
QStringList Installation::pellixIniLines(const QString &engine, const QString &server) const
{
    return {
        QStringLiteral("Database Engine - ") + engine,
        QStringLiteral("Database Server - ") + server,
        QStringLiteral("Database Path - ") + databasePath(),
        QStringLiteral("Thumbnail Spec - tn_"),
        QStringLiteral("Thumbnail Spec Type - prefix"),
        QStringLiteral("File Type - Photos,.jpg"),
        QStringLiteral("File Type - Photos,.jpeg"),
        QStringLiteral("File Type - Photos,.png"),
        QStringLiteral("File Type - Photos,.gif"),
        QStringLiteral("File Type - Photos,.bmp"),
        QStringLiteral("File Type - Music,.mp3"),
        QStringLiteral("File Type - Music,.wma"),
        QStringLiteral("Cache Thumbs Low - False"),
        QStringLiteral("Cache Thumbs Med - True"),
        QStringLiteral("Cache Thumbs High - False"),
    };
}

// The common lines for a PostgreSQL engine, followed by the role's user and password.
QStringList Installation::pellixIniLines(const PgCatalogue &catalogue) const
{
    return pellixIniLines(QStringLiteral("POSTGRESQL"), catalogue.server().databaseServer())
        << QStringLiteral("Database User - ") + catalogue.user()
        << QStringLiteral("Database Password - ") + catalogue.password();
}

bool Installation::writePellixIni(const QStringList &lines)
{
    return writeBytes(hostFolder() + QStringLiteral("/pellix.ini"), (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

// An empty version builds an executable with no version resource. m_hasHostExe follows the result,
// so a failed rebuild marks the executable as missing.
bool Installation::writeHostExe(const QString &productVersion, QString *error)
{
    const bool ok = BuildExe(hostFolder() + QStringLiteral("/pellix.exe"),
                             productVersion.isEmpty() ? QString() : VersionRc(productVersion), error);
    m_hasHostExe = ok;
    return ok;
}

// The catalogue file is named pellix_Data.mdb inside the mapped folder; writeBytes makes the
// folder when it is missing.
bool Installation::createCatalogue(const QString &winFolder, const QString &atVersion, QString *error)
{
    const QString folder = hostPath(winFolder);
    if (folder.isEmpty()) {
        if (error)
            *error = winFolder + QStringLiteral(": not on drive C");
        return false;
    }
    return CreateSqliteCatalogue(QDir(folder).filePath(QStringLiteral("pellix_Data.mdb")), atVersion, error);
}

// Runs through the sqlite3 shell on the installation's catalogue, stopping at the first failing
// statement.
bool Installation::sql(const QString &statements, QString *error, QString *output) const
{
    return SqliteExec(catalogueFile(), statements, error, output);
}

// Returns the host path written to, or an empty string when the path is not on drive C or the
// write fails.
QString Installation::writeFile(const QString &winPath, const QByteArray &bytes)
{
    const QString path = hostPath(winPath);
    return !path.isEmpty() && writeBytes(path, bytes) ? path : QString();
}

}  // namespace vantor::test
