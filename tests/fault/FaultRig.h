#pragma once
// The rig of the fault-injection scenarios: a real Pellix installation (tests/support), a tree
// of real files on drive D, the real `vantor` program run as a child process (ProgramRun.h),
// and the checks that every scenario makes on the catalogue afterwards.
//
// A scenario builds a FaultRig, adds files, starts `vantor --home <program folder> --headless
// --once`, does something bad to it (a signal, a lock, a full disk, a stopped server) and then
// asks the rig whether the catalogue is sound. Every failed check is a GoogleTest failure with
// the program's output attached; nothing here aborts a scenario early except a broken set-up.
#include "fault/ProgramRun.h"
#include "support/Installation.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vantor::test {

// One row of `filedata` as the checks need it; null columns are nullopt.
struct CatalogueRow {
    qint64 id = 0;
    QString drive;
    QString folder;
    QString name;
    QString folderAndFileTag;
    std::optional<QString> fileType;
    std::optional<QString> crc32;
    std::optional<QString> md5;
    std::optional<int> height;
    std::optional<int> width;
    QString scandate;
};

// Where the catalogue lives: the installation's SQLite file, or a catalogue of its own on a
// PostgreSQL server.
class CatalogueAccess {
public:
    virtual ~CatalogueAccess() = default;
    // Runs SQL; `output` gets rows with "|" between columns. False with `error` on failure.
    virtual bool query(const QString &sql, QString *output, QString *error) const = 0;
    // The engine's own integrity check; "" when the catalogue is sound, else what is wrong.
    virtual QString integrityProblem() const = 0;
};

// The fixed settings of a rig: what the program looks for and where.
struct FaultRigOptions {
    QStringList fileTypes = {QStringLiteral(".jpg"), QStringLiteral(".dat")};
    // Folders on drive D named in the task file, relative ("photos", "data/big").
    QStringList taskFolders = {QStringLiteral("photos"), QStringLiteral("data")};
    // Further task folders in the Windows form ("C:\\Photos").
    QStringList moreTaskFolders;
    // The label drive C has in drives.ini; "" for none (the file system's own).
    QString driveCLabel;
    // Further lines of drives.ini ("S - remote - <directory> - SHARE").
    QStringList moreDrives;
};

class FaultRig {
public:
    explicit FaultRig(const FaultRigOptions &options = {});
    ~FaultRig();

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    Installation &installation() { return m_inst; }
    // The host folder that drive D maps onto.
    QString treeRoot() const { return m_inst.root() + QStringLiteral("/D"); }

    // `count` copies of the test pictures in `folder` (relative to drive D), named photo<n>.jpg.
    bool addPhotos(const QString &folder, int count);
    // `count` files of `size` pseudo-random bytes in `folder`, named data<n>.dat.
    bool addDataFiles(const QString &folder, int count, qint64 size);
    // A sparse file of `size` zero bytes (relative to drive D); its digests are computed once
    // per size, when first needed.
    bool addSparseFile(const QString &relativePath, qint64 size);
    // The work of a pass that lasts some seconds, so that a fault can land in its middle:
    // pictures in "photos", and in "data" a few small files of random bytes and many sparse
    // files that take long to hash but no room on disk.
    bool addPassWork();
    // Every file of the task folders whose type the program looks for, as host paths.
    QStringList expectedFiles() const;

    // Points the installation at a PostgreSQL catalogue (pellix.ini), or back at SQLite (null).
    bool usePostgres(const PgCatalogue *catalogue);
    const CatalogueAccess &catalogue() const { return *m_access; }
    QString sqliteFile() const { return m_inst.catalogueFile(); }
    // The folder of the catalogue file and the task file (C:\Pellix\Data\).
    QString dataFolder() const { return m_inst.hostPath(Installation::databasePath()); }

    // Writes `bytes` over a file of drive D (relative), as a user who edits it would.
    bool rewrite(const QString &relativePath, const QByteArray &bytes);
    // A second program folder beside the installation's (a copy of its settings and drive
    // table), so that two scanners run over the one catalogue; "" when it cannot be made.
    QString addProgramFolder(const QString &name) const;
    // Starts the program: --home <program folder> --headless --once, as `user` when not empty,
    // in `programFolder` when given.
    std::unique_ptr<RunningVantor> start(const QString &user = {}, const QString &programFolder = {}) const;
    RunResult runOnce(const QString &user = {}, int timeoutMs = 150000) const;
    // Starts the program in the background (--home <program folder> --headless, no single run):
    // it works on its timers until it is asked to quit.
    std::unique_ptr<RunningVantor> startInBackground() const;
    // Asks the running instance (`--status`, `--scan-now`, `--quit` ...) and returns the answer.
    RunResult ask(const QStringList &request) const;

    // The rows of filedata; empty with a failure noted when they cannot be read.
    QList<CatalogueRow> rows() const;
    // A count by SQL, -1 when it cannot be read (used while the program runs).
    int count(const QString &where) const;
    // Rows that have both fingerprints.
    int fingerprinted() const { return count(QStringLiteral("crc32 is not null and md5 is not null")); }
    // Rows that still lack fingerprints or measures, as the completion pass selects them.
    int incomplete() const;

    // What every scenario checks afterwards. Each problem is a GoogleTest failure naming
    // `context`; returns whether all held.
    struct Expect {
        bool everyFileHasARow = true;     // no row lost
        bool complete = true;             // every row has its fingerprints and measures
    };
    bool checkCatalogue(const QString &context, const Expect &expect) const;
    // Only the integrity, the unique tags and that every stored value is right: the rows that
    // exist are sound, whatever else is missing.
    bool checkRowsSound(const QString &context) const { return checkCatalogue(context, {false, false}); }

    // The digest texts a file should have: CRC-32 (8 hex digits) and MD5 (32 hex digits).
    struct Digests {
        QString crc32;
        QString md5;
    };
    std::optional<Digests> digestsOf(const QString &hostPath) const;
    // The host path of a row's file ("" when its drive is not one of the rig's).
    QString hostPathOf(const CatalogueRow &row) const;

private:
    std::unique_ptr<RunningVantor> launch(const QString &user, const QStringList &arguments) const;
    bool writeSettings();
    void remember(const QString &path, const QByteArray &bytes) const;

    Installation m_inst;
    FaultRigOptions m_options;
    QString m_error;
    std::unique_ptr<CatalogueAccess> m_access;
    mutable QHash<QString, Digests> m_knownDigests;
    QHash<QString, qint64> m_sparseSizes;
};

}  // namespace vantor::test
