// Connect, close, data source and version check against real catalogues: an SQLite file in a
// temporary installation and, when the test server is set, a PostgreSQL catalogue.
#include "config/HostSettings.h"
#include "db/CatalogueConnection.h"
#include "db/ConnectionMessages.h"
#include "log/LogBox.h"
#include "support/CatalogueTarget.h"
#include "support/Installation.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <memory>

using namespace vantor;
using namespace vantor::test;

namespace {

// Log and message lines end in CRLF; this builds expected logs and finds where one log line ends.
const QString kCrLf = QStringLiteral("\r\n");

// One fresh environment per case. The connection is declared last so that installed, host, log and
// busy already exist when it is built with references to them. Its callback appends each on/off
// call, so a connect shows up in busy as {true, false}.
struct World {
    InstalledEnv installed;
    HostSettings host;
    LogBox log;
    QVector<bool> busy;
    CatalogueConnection connection{installed.env, host, log, [this](bool on) { busy.append(on); }};

    // Defaults to the file engine at the installation's data folder, so a plain World opens the
    // SQLite file.
    World()
    {
        host.DatabaseEngine = QStringLiteral("ACCESS");
        host.DatabasePath = Installation::databasePath();
    }
    Installation &installation() { return installed.inst; }
    const QVector<MessageBoxRequest> &boxes() const { return installed.boxes.shown(); }
    // A step of the reconnect sequence, whose box is shown as the sequence shows it.
    bool step(const StepResult &result)
    {
        if (result.box)
            installed.boxes.show(*result.box);
        return result.ok;
    }
    // The expected log of one connect attempt: header, path and Ok or Error, each ending in CRLF.
    // For example, an ok connect to the data folder gives "Connecting to Database...", the folder,
    // then "Ok".
    QString connectLog(const QString &path, bool ok) const
    {
        return QStringLiteral("Connecting to Database...") + kCrLf + path + kCrLf
            + (ok ? QStringLiteral("Ok") : QStringLiteral("Error")) + kCrLf;
    }
};

// Runs statements on the open connection, for setting up a case.
void run(CatalogueConnection &connection, const QString &sql)
{
    // The lambda runs through connection.run and returns an empty string on success or the
    // driver's error text. ASSERT_TRUE in a void helper returns only from this helper, not from
    // the calling test.
    const QString error = connection.run([&] {
        QSqlQuery q(connection.database());
        return q.exec(sql) ? QString() : q.lastError().text();
    });
    ASSERT_TRUE(error.isEmpty()) << sql.toStdString() << ": " << error.toStdString();
}

TEST(CatalogueConnection, OpensTheFileCatalogueAndLogsEachStep)
{
    World w;
    ASSERT_TRUE(w.installation().isValid()) << w.installation().error().toStdString();
    ASSERT_TRUE(w.step(w.connection.ConnectDatabase()));
    EXPECT_TRUE(w.connection.isOpen());
    EXPECT_EQ(w.connection.dialect(), SqlDialect::Sqlite);
    EXPECT_EQ(w.log.text(), w.connectLog(u"C:\\Pellix\\Data\\"_qs, true));
    // Connecting raises busy and lowers it again once; closing below adds a second pair.
    EXPECT_EQ(w.busy, (QVector<bool>{true, false}));
    EXPECT_TRUE(w.boxes().isEmpty());

    w.connection.CloseDatabase();
    EXPECT_FALSE(w.connection.isOpen());
    EXPECT_TRUE(w.log.text().endsWith(QStringLiteral("Ok\r\nClosing Connection to Database...\r\n")));
    EXPECT_EQ(w.busy, (QVector<bool>{true, false, true, false}));

    // The host's file system ignores letter case: a file named in other letters is the catalogue.
    ASSERT_TRUE(QFile::rename(w.installation().catalogueFile(),
                              w.installation().hostPath(Installation::databasePath()) + u"PELLIX_DATA.MDB"_qs));
    EXPECT_TRUE(w.step(w.connection.ConnectDatabase()));
    // Two connections of one process do not share a name.
    World other;
    ASSERT_TRUE(other.step(other.connection.ConnectDatabase()));
    EXPECT_NE(other.connection.run([&] { return other.connection.database().connectionName(); }),
              w.connection.run([&] { return w.connection.database().connectionName(); }));
    EXPECT_TRUE(w.connection.isOpen());
}

TEST(CatalogueConnection, FileCatalogueFailuresShowTheirMessageAndCreateNothing)
{
    const QString file = u"C:\\Pellix\\Data\\pellix_Data.mdb"_qs;
    struct Case {
        const char *name;
        QString databasePath;
        std::function<void(Installation &)> prepare;
        QString message;
        // Besides -1, the cases use -2, which skips the file check; a size of zero or more must
        // match the file afterwards, so a failed connect neither creates nor rewrites the
        // catalogue.
        qint64 sizeAfter;   // -1: the file must not exist afterwards
    };
    const QVector<Case> cases = {
        {"missing file", Installation::databasePath(), [](Installation &i) { QFile::remove(i.catalogueFile()); },
         FileConnectFailureMessage(u"14"_qs, u"Could not find file '"_qs + file + u"'."_qs), -1},
        {"path without its backslash", u"C:\\Pellix\\Data"_qs, [](Installation &) {},
         FileConnectFailureMessage(u"14"_qs, u"Could not find file 'C:\\Pellix\\Datapellix_Data.mdb'."_qs), -2},
        {"unknown drive", u"Q:\\Data\\"_qs, [](Installation &) {},
         FileConnectFailureMessage(u"14"_qs, u"Could not find file 'Q:\\Data\\pellix_Data.mdb'."_qs), -2},
        {"not a database", Installation::databasePath(),
         [](Installation &i) {
             QFile f(i.catalogueFile());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             // The length is passed explicitly so the embedded NUL bytes stay in the array; 48
             // bytes repeated 100 times give the 4800 bytes expected afterwards.
             f.write(QByteArray("Standard Jet DB\0\0\0 this is no SQLite file at all", 48).repeated(100));
         },
         CorruptDatabaseMessage(u"26"_qs, u"Unrecognized database format '"_qs + file + u"'."_qs), 4800},
        {"empty file", Installation::databasePath(),
         [](Installation &i) { QFile(i.catalogueFile()).resize(0); },
         CorruptDatabaseMessage(u"26"_qs, u"Unrecognized database format '"_qs + file + u"'."_qs), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.host.DatabasePath = c.databasePath;
        c.prepare(w.installation());
        EXPECT_FALSE(w.step(w.connection.ConnectDatabase()));
        EXPECT_FALSE(w.connection.isOpen());
        // A file not found is followed by where it was looked for on this machine.
        const QString lookedFor = QStringLiteral("The catalogue ") + c.databasePath + QStringLiteral("pellix_Data.mdb was looked for in ");
        QString log = w.log.text();
        const qsizetype at = log.indexOf(lookedFor);
        EXPECT_EQ(at >= 0, c.sizeAfter < 0) << qPrintable(log);
        if (at >= 0) {
            // Takes the line up to and including its CRLF: end index plus 2 minus the start.
            const QString line = log.mid(at, log.indexOf(kCrLf, at) + 2 - at);
            // The unknown drive case must say no folder was found; the others must name the
            // installation's drive root.
            EXPECT_TRUE(line.contains(c.databasePath.startsWith(u'Q') ? QStringLiteral("no folder (its drive is unknown)")
                                                                      : w.installation().driveRoot()))
                << qPrintable(line);
            EXPECT_TRUE(line.contains(QStringLiteral("drives.ini"))) << qPrintable(line);
            // With the extra line removed, what remains must equal the plain three-line connect
            // log.
            log.remove(at, line.size());
        }
        EXPECT_EQ(log, w.connectLog(c.databasePath, false));
        ASSERT_EQ(w.boxes().size(), 1);
        EXPECT_EQ(w.boxes()[0].text, c.message);
        EXPECT_EQ(w.boxes()[0].style, mb::Critical);
        EXPECT_EQ(w.boxes()[0].title, u"Vantor");
        // Only -1 demands that the file be absent; -2 falls through both branches.
        if (c.sizeAfter == -1) {
            EXPECT_FALSE(QFile::exists(w.installation().catalogueFile()));
        } else if (c.sizeAfter >= 0) {
            EXPECT_EQ(QFile(w.installation().catalogueFile()).size(), c.sizeAfter);
        }
    }
}

// A lock is routine (the host writes): the connect fails after a bounded wait without a box
// asking the user to email support, says why in the log and is classed as a lock, so that the
// caller tries again later.
TEST(CatalogueConnection, ACatalogueLockedByTheHostFailsAfterABoundedWaitWithoutABox)
{
    World w;
    // The host in the middle of writing: an exclusive transaction keeps every reader out.
    {
        // A second connection under its own name holds an exclusive transaction on the same file,
        // which keeps the tested connection from reading.
        QSqlDatabase host = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("host-writer"));
        host.setDatabaseName(w.installation().catalogueFile());
        ASSERT_TRUE(host.open());
        QSqlQuery lock(host);
        ASSERT_TRUE(lock.exec(QStringLiteral("begin exclusive")));
        // A short busy time-out makes the connect give up after about 20 ms instead of waiting
        // long.
        w.connection.setBusyTimeoutMs(20);
        const StepResult connected = w.connection.ConnectDatabase();
        EXPECT_FALSE(w.step(connected));
        EXPECT_TRUE(w.boxes().isEmpty());
        EXPECT_EQ(connected.kind, FailureKind::Locked);
        EXPECT_TRUE(w.connection.faults() & LockedFault);
        EXPECT_TRUE(w.log.text().contains(u"The catalogue is locked by Pellix - database is locked"_qs))
            << w.log.text().toStdString();
        // The query is reset and the database closed inside the block, so no handle to
        // "host-writer" is still alive when removeDatabase runs after the block ends.
        ASSERT_TRUE(lock.exec(QStringLiteral("rollback")));
        lock = QSqlQuery();
        host.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("host-writer"));
    // Once the lock is released, the same connection object connects normally.
    EXPECT_TRUE(w.step(w.connection.ConnectDatabase()));
}

// Driver errors are classed by what they mean for a long run: time may mend a lock or a lost
// connection, not a refused row; a full disk ends the run.
TEST(CatalogueFaults, DriverErrorsAreClassed)
{
    const struct {
        SqlDialect dialect;
        const char *code;
        const char *text;
        QSqlError::ErrorType type;
        CatalogueFault fault;
    } cases[] = {
        {SqlDialect::Sqlite, "5", "database is locked", QSqlError::StatementError, LockedFault},
        {SqlDialect::Sqlite, "517", "database is locked", QSqlError::StatementError, LockedFault},
        {SqlDialect::Sqlite, "6", "database table is locked", QSqlError::StatementError, LockedFault},
        {SqlDialect::Sqlite, "13", "database or disk is full", QSqlError::StatementError, DiskFullFault},
        {SqlDialect::Sqlite, "10", "disk I/O error", QSqlError::StatementError, UnreachableFault},
        {SqlDialect::Sqlite, "14", "unable to open database file", QSqlError::ConnectionError, UnreachableFault},
        {SqlDialect::Sqlite, "19", "UNIQUE constraint failed", QSqlError::StatementError, StatementFault},
        {SqlDialect::PostgreSql, "57P01", "terminating connection due to administrator command",
         QSqlError::StatementError, UnreachableFault},
        {SqlDialect::PostgreSql, "08006", "connection failure", QSqlError::StatementError, UnreachableFault},
        {SqlDialect::PostgreSql, "", "server closed the connection unexpectedly", QSqlError::StatementError,
         UnreachableFault},
        {SqlDialect::PostgreSql, "", "could not connect to server", QSqlError::ConnectionError, UnreachableFault},
        {SqlDialect::PostgreSql, "57014", "canceling statement due to statement timeout", QSqlError::StatementError,
         LockedFault},
        {SqlDialect::PostgreSql, "53100", "could not extend file: No space left on device", QSqlError::StatementError,
         DiskFullFault},
        {SqlDialect::PostgreSql, "23505", "duplicate key value", QSqlError::StatementError, StatementFault},
        {SqlDialect::SqlServer, "08S01", "Communication link failure", QSqlError::StatementError, UnreachableFault},
        {SqlDialect::SqlServer, "HYT00", "Query timeout expired", QSqlError::StatementError, LockedFault},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The message goes in as database text and the code as native error code, with the driver
        // text empty. The PostgreSQL cases with an empty code must therefore be classed from the
        // text alone.
        const QSqlError error(QString(), QString::fromLatin1(c.text), c.type, QString::fromLatin1(c.code));
        EXPECT_EQ(FaultOf(c.dialect, error), c.fault);
    }
}

TEST(CatalogueConnection, UnknownEnginesConnectToNothing)
{
    // Engine names are matched exactly: lower case and a trailing blank count as unknown. The log
    // still shows the attempt ending in Error, with no box.
    for (const QString &engine : {u"access"_qs, u""_qs, u"ORACLE"_qs, u"Access "_qs}) {
        World w;
        w.host.DatabaseEngine = engine;
        EXPECT_FALSE(w.step(w.connection.ConnectDatabase()));
        EXPECT_FALSE(w.connection.isOpen());
        EXPECT_EQ(w.log.text(), w.connectLog(Installation::databasePath(), false));
        EXPECT_TRUE(w.boxes().isEmpty());
    }
}

TEST(CatalogueConnection, DataSourceOfAServerCatalogue)
{
    // The sandbox is shared by the whole process; reset gives each run a known data-source file.
    OdbcSandbox *odbc = &OdbcSandbox::instance();
    if (!odbc->hasDriver())
        GTEST_SKIP() << "no ODBC driver named \"SQL Server\"";
    odbc->reset();
    for (const QString &engine : {u"SQL SERVER"_qs, u"MSDE"_qs}) {
        SCOPED_TRACE(engine.toStdString());
        World w;
        w.host.DatabaseEngine = engine;
        w.host.DatabaseServer = u"CATALOGUE-HOST\\MSDE"_qs;
        // simplified collapses the file's line breaks and blanks, so the comparison ignores its
        // layout and checks only the section name and its keys.
        ASSERT_TRUE(w.step(w.connection.CreateDSN()));
        EXPECT_EQ(w.log.text(), u"Creating DSN\r\n"_qs);
        EXPECT_EQ(odbc->systemFileText().simplified(),
                  u"[vantor] Driver=SQL Server SERVER=CATALOGUE-HOST\\MSDE DESCRIPTION=Vantor - Pellix Background "
                  "Scanner DATABASE=pellix"_qs);

        // Another instance still uses the data source: it stays.
        EXPECT_TRUE(w.connection.DeleteDSN(true));
        EXPECT_EQ(w.log.text(), u"Creating DSN\r\n"_qs);
        EXPECT_TRUE(odbc->systemFileText().contains(u"[vantor]"_qs));

        EXPECT_TRUE(w.connection.DeleteDSN());
        EXPECT_EQ(w.log.text(), u"Creating DSN\r\nDeleting DSN\r\n"_qs);
        EXPECT_FALSE(odbc->systemFileText().contains(u"vantor"_qs));
        // Only the create and the real delete produce busy pairs; the kept delete produces none.
        EXPECT_EQ(w.busy, (QVector<bool>{true, false, true, false}));
        EXPECT_TRUE(w.boxes().isEmpty());
    }

    // The file catalogue and PostgreSQL need none; an empty catalogue folder fails at once.
    struct Case {
        QString engine, path;
        bool result;
    };
    // Engines that need no data source succeed without writing anything, while an empty catalogue
    // folder fails before any step is logged.
    for (const Case &c : {Case{u"ACCESS"_qs, Installation::databasePath(), true},
                          Case{u"POSTGRESQL"_qs, Installation::databasePath(), true},
                          Case{u"SQL SERVER"_qs, QString(), false}, Case{u"ACCESS"_qs, QString(), false}}) {
        World w;
        w.host.DatabaseEngine = c.engine;
        w.host.DatabaseServer = u"server"_qs;
        w.host.DatabasePath = c.path;
        EXPECT_EQ(w.step(w.connection.CreateDSN()), c.result);
        EXPECT_EQ(w.log.text(), u""_qs);
        EXPECT_TRUE(w.boxes().isEmpty());
        EXPECT_FALSE(odbc->systemFileText().contains(u"vantor"_qs));
    }

    // A file catalogue with a server name still removes a data source left behind.
    {
        World sql;
        sql.host.DatabaseEngine = u"SQL SERVER"_qs;
        sql.host.DatabaseServer = u"server"_qs;
        ASSERT_TRUE(sql.step(sql.connection.CreateDSN()));
        // This World keeps the default file engine but has a server name, and it still removes the
        // section the SQL Server World left behind. The noServer World, with no server name, logs
        // nothing at all.
        World w;
        w.host.DatabaseServer = u"server"_qs;
        EXPECT_TRUE(w.connection.DeleteDSN());
        EXPECT_EQ(w.log.text(), u"Deleting DSN\r\n"_qs);
        EXPECT_FALSE(odbc->systemFileText().contains(u"vantor"_qs));
        World noServer;
        EXPECT_TRUE(noServer.connection.DeleteDSN());
        EXPECT_EQ(noServer.log.text(), u""_qs);
    }

    // A system whose data-source file is missing gets one; one that cannot be written fails.
    QFile::remove(odbc->systemFile());
    {
        World w;
        w.host.DatabaseEngine = u"SQL SERVER"_qs;
        w.host.DatabaseServer = u"server"_qs;
        EXPECT_TRUE(w.step(w.connection.CreateDSN()));
        EXPECT_TRUE(odbc->systemFileText().contains(u"[vantor]"_qs));
    }
    QFile::remove(odbc->systemFile());
    // A directory now sits at the file's path, so the file cannot be written and the create fails
    // with a critical box naming the server.
    ASSERT_TRUE(QDir().mkpath(odbc->systemFile()));
    {
        World w;
        w.host.DatabaseEngine = u"SQL SERVER"_qs;
        w.host.DatabaseServer = u"DOWN-HOST"_qs;
        EXPECT_FALSE(w.step(w.connection.CreateDSN()));
        ASSERT_EQ(w.boxes().size(), 1);
        EXPECT_EQ(w.boxes()[0].text, DataSourceFailureMessage(u"DOWN-HOST"_qs));
        EXPECT_EQ(w.boxes()[0].text,
                  u"Error - Unable to Create DSN for DOWN-HOST\r\n\r\nPlease email support@quillon.example for "
                  "assistance.\r\nBe sure to note the error message and steps leading to this error.\r\n\r\n"
                  "Possible cause - Server Name incorrect or MSDE/SQL Server not running or installed properly."_qs);
        EXPECT_EQ(w.boxes()[0].style, mb::Critical);
    }
    // Reset so later tests start with a clean data-source file.
    odbc->reset();
}

// A server that cannot be reached: the server message, and the password nowhere.
TEST(CatalogueConnection, ServerConnectFailuresNeverShowThePassword)
{
    // The password mixes semicolons, equals signs, braces and a quote that could break
    // connection-string or SQL quoting; checks below search for its first four characters.
    const QString password = u"Pa55;PWD=x}{'wxqz"_qs;
    struct Case {
        QString engine, server;
    };
    // Port 1 on the loopback address is used as a server that does not answer; the SQL Server form
    // separates the port with a comma.
    QVector<Case> cases = {{u"POSTGRESQL"_qs, u"127.0.0.1:1"_qs}};
    if (OdbcSandbox::instance().hasDriver())
        cases.append({u"SQL SERVER"_qs, u"127.0.0.1,1"_qs});
    if (const auto pg = PgServer::fromEnvironment())
        cases.append({u"POSTGRESQL"_qs, pg->databaseServer()});   // reachable, wrong login
    for (const Case &c : cases) {
        SCOPED_TRACE((c.engine + u' ' + c.server).toStdString());
        World w;
        w.host.DatabaseEngine = c.engine;
        w.host.DatabaseServer = c.server;
        w.host.DatabaseUser = u"pellix_nobody"_qs;
        w.host.DatabasePassword = password;
        EXPECT_FALSE(w.step(w.connection.ConnectDatabase()));
        EXPECT_FALSE(w.connection.isOpen());
        ASSERT_EQ(w.boxes().size(), 1);
        const QString text = w.boxes()[0].text;
        EXPECT_TRUE(text.startsWith(u"Error Number - "_qs)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"\r\n\r\nDescription - "_qs));
        // The box ends with the support lines and the mixed-authentication cause, whatever the
        // engine.
        EXPECT_TRUE(text.endsWith(u"\r\n\r\n"_qs + SupportLines()
                                  + u"\r\n\r\nPossible cause - Security Tab in MS SQL Server Properties not set to "
                                    "accept Mixed SQL Server and Windows Authentication."_qs));
        EXPECT_FALSE(text.contains(u"Pa55"_qs));
        EXPECT_FALSE(w.log.text().contains(u"Pa55"_qs));
        EXPECT_EQ(w.log.text(), w.connectLog(Installation::databasePath(), false));
    }
}

TEST(CatalogueConnection, DriverTextsLoseThePassword)
{
    World w;
    w.host.DatabasePassword = u"wxqz"_qs;
    // Traced: the braced PWD value "{a;b}" up to the first closing brace becomes ****, the quoted
    // value after "password=" becomes ****, and the bare password wxqz is replaced wherever it
    // appears.
    EXPECT_EQ(w.connection.scrub(u"DRIVER={SQL Server};UID=pellix;PWD={a;b}};x=1 password='q' login wxqz failed"_qs),
              u"DRIVER={SQL Server};UID=pellix;PWD=****};x=1 password=**** login **** failed"_qs);
}

// The version check on both engines: the catalogue's AtVersion against the host's pellix.exe.
class VersionCheck : public ::testing::TestWithParam<Engine> {
protected:
    // Skips when no host executable can be written, or when the target reports a skip reason; an
    // empty skip reason means preparation really failed. The connection is opened last so every
    // case starts connected.
    void SetUp() override
    {
        ASSERT_TRUE(w.installation().isValid()) << w.installation().error().toStdString();
        if (!w.installation().hasHostExe())
            GTEST_SKIP() << "the mingw-w64 binutils are not installed";
        if (!target.prepare(GetParam(), w.host)) {
            if (!target.skipReason.isEmpty())
                GTEST_SKIP() << target.skipReason.toStdString();
            FAIL() << target.error.toStdString();
        }
        ASSERT_TRUE(w.step(w.connection.ConnectDatabase()));
    }

    // Declared before w, so it is destroyed after w and its catalogue outlives the connection.
    CatalogueTarget target;   // outlives the connection to its catalogue
    World w;
};

TEST_P(VersionCheck, MatchesMajorAndMinorNumber)
{
    struct Case {
        const char *name;
        QString statements;
        QString productVersion;   // "" : an executable without version resource; "-": none at all
        QString catalogueShown;   // "" : the versions match
        QString hostShown;
    };
    const QVector<Case> cases = {
        {"same version", u"update DatabaseStats set AtVersion = '4.0'"_qs, u"4.0.0.15"_qs, QString(), QString()},
        {"blanks around it", u"update DatabaseStats set AtVersion = ' 4.0 '"_qs, u"4.0.0.15"_qs, QString(), QString()},
        {"other build", u"update DatabaseStats set AtVersion = '3.5'"_qs, u"3.5.0.123"_qs, QString(), QString()},
        {"4.00", u"update DatabaseStats set AtVersion = '4.00'"_qs, u"4.0.0.15"_qs, u"4.00"_qs, u"4.0"_qs},
        {"empty", u"update DatabaseStats set AtVersion = ''"_qs, u"4.0.0.15"_qs, u"0.0"_qs, u"4.0"_qs},
        {"null", u"update DatabaseStats set AtVersion = null"_qs, u"4.0.0.15"_qs, u"UnKnown"_qs, u"4.0"_qs},
        {"no row", u"delete from DatabaseStats"_qs, u"4.0.0.15"_qs, u"UnKnown"_qs, u"4.0"_qs},
        {"no table", u"drop table DatabaseStats"_qs, u"4.0.0.15"_qs, u"UnKnown"_qs, u"4.0"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's World is shared by all cases, so each case clears the boxes and rebuilds
        // the table with one "4.0" row before applying its own statements.
        World &world = w;
        world.installed.boxes.clear();
        run(world.connection, u"drop table if exists DatabaseStats"_qs);
        run(world.connection, u"create table DatabaseStats (AtVersion varchar(20))"_qs);
        run(world.connection, u"insert into DatabaseStats (AtVersion) values ('4.0')"_qs);
        run(world.connection, c.statements);
        ASSERT_TRUE(world.installation().writeHostExe(c.productVersion));
        const bool ok = world.step(world.connection.DatabaseVersionOk());
        // The matching cases leave catalogueShown null, so a null value means the check must pass.
        EXPECT_EQ(ok, c.catalogueShown.isNull());
        if (ok) {
            EXPECT_TRUE(world.boxes().isEmpty());
            continue;
        }
        ASSERT_EQ(world.boxes().size(), 1);
        EXPECT_EQ(world.boxes()[0].title, u"Vantor - Check Database");
        EXPECT_EQ(world.boxes()[0].style, mb::Information);
        EXPECT_EQ(world.boxes()[0].text,
                  VersionMismatchMessage(Installation::databasePath(), c.hostShown, c.catalogueShown));
    }
}

TEST_P(VersionCheck, AHostWithoutVersionNeverMatches)
{
    // A host executable without a version resource gives two boxes: a note that no version is
    // available, then the mismatch message with an empty host version.
    ASSERT_TRUE(w.installation().writeHostExe(QString()));
    EXPECT_FALSE(w.step(w.connection.DatabaseVersionOk()));
    ASSERT_EQ(w.boxes().size(), 2);
    EXPECT_EQ(w.boxes()[0].text, u"No version information available");
    EXPECT_EQ(w.boxes()[1].text,
              u"Database\r\nC:\\Pellix\\Data\\\r\n\r\nUpgrade/Install detected (Pellix = , Database Version = 4.0)\r\n\r\n"
              "Please launch Pellix and Compact your Database to look for missing Fields or Indexes.  This is "
              "necessary to prevent program crashes related to database structures and make sure that all new "
              "features perform as intended.\r\n\r\nNote - If you use multiple databases, you will be prompted "
              "for this check again when you next access each of them."_qs);

    // Removing the executable entirely gives the same first box.
    QFile::remove(w.installation().hostFolder() + u"/pellix.exe"_qs);
    w.installed.boxes.clear();
    EXPECT_FALSE(w.step(w.connection.DatabaseVersionOk()));
    ASSERT_EQ(w.boxes().size(), 2);
    EXPECT_EQ(w.boxes()[0].text, u"No version information available");
}

// Runs each VersionCheck test once on the SQLite file and once on PostgreSQL, named by EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, VersionCheck, ::testing::Values(Engine::Sqlite, Engine::PostgreSql), EngineName);

}  // namespace

// A server catalogue's statements end after the time-out the connection asks for, and a session
// the server ends is classed as a lost connection (which a long run reconnects), not as a
// refused row.
TEST(ServerCatalogue, StatementTimeOutAndALostSession)
{
    // Runs only when a PostgreSQL test server is named in the environment.
    const auto server = PgServer::fromEnvironment();
    if (!server)
        GTEST_SKIP() << "VANTOR_TEST_PG_HOST is not set";
    PgCatalogue pg(*server);
    ASSERT_TRUE(pg.isValid()) << pg.error().toStdString();
    World w;
    w.host.DatabaseEngine = u"POSTGRESQL"_qs;
    w.host.DatabaseServer = server->databaseServer();
    w.host.DatabaseUser = pg.user();
    w.host.DatabasePassword = pg.password();
    ASSERT_TRUE(w.step(w.connection.ConnectDatabase()));

    const QString timeout = w.connection.run([&] {
        QSqlQuery show(w.connection.database());
        return show.exec(u"show statement_timeout"_qs) && show.next() ? show.value(0).toString() : QString();
    });
    // The connection must have set the session's statement time-out to 100 seconds.
    EXPECT_EQ(timeout, u"100s"_qs);

    // Ends every server session of the test user from an administrator connection, so the tested
    // connection's session is gone.
    ASSERT_TRUE(pg.execAsAdministrator(
        QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where usename = '%1'").arg(pg.user())));
    // Clears earlier faults so only those raised by the next statement are checked.
    w.connection.clearFaults();
    // Preparing may itself fail and return its kind; otherwise a failed exec is classed through
    // failure. A successful exec returns Other, so the expectation below fails.
    const FailureKind kind = w.connection.run([&] {
        const Result<QSqlQuery *> q = w.connection.prepared(u"select count(*) from filedata"_qs);
        if (!q)
            return q.kind();
        return (*q)->exec() ? FailureKind::Other : w.connection.failure((*q)->lastError()).kind;
    });
    EXPECT_EQ(kind, FailureKind::Unreachable);
    EXPECT_TRUE(w.connection.faults() & UnreachableFault) << w.connection.faults();
    EXPECT_FALSE(w.connection.faults() & StatementFault);
}
