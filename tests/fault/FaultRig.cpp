/*
 * Builds and drives the test rig that fault scenarios use: it writes a drive table, program
 * settings and a task file into an installation, fills drive D with real files, and launches the
 * program as a child process. Every file the rig writes has its CRC-32 and MD5 recorded. Sparse
 * files are known only by their size, and any other file is hashed on demand. Catalogue reads go
 * through a CatalogueAccess chosen by usePostgres, SQLite by default, so rows(), count() and the
 * integrity check work the same on either engine. Installation paths are turned into drive-letter
 * rows for the program, and hostPathOf maps rows back to host paths for comparison.
 */
#include "fault/FaultRig.h"
#include "support/VantorIni.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

namespace vantor::test {

namespace {

// Marker that the SQL in rows() puts in place of a null column, so that nullable() and
// nullableInt() can tell a null from an empty string.
const QString kNull = QStringLiteral("<null>");

QString vantorBinary() { return QStringLiteral(VANTOR_BINARY_DIR "/bin/vantor"); }

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folders first, so callers can write into nested folders that don't exist
    // yet; returns true only when every byte was written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An unreadable file and an empty file both give an empty array here, and callers treat empty
    // as failure.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// CRC-32 and MD5 of what `read` delivers, chunk by chunk, until it returns an empty chunk.
FaultRig::Digests digestStream(const std::function<QByteArray()> &read)
{
    // Both digests are fed the same chunks in one pass, so a large file is read only once.
    uLong crc = crc32(0L, Z_NULL, 0);
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_md5(), nullptr);
    for (QByteArray chunk = read(); !chunk.isEmpty(); chunk = read()) {
        crc = crc32(crc, reinterpret_cast<const Bytef *>(chunk.constData()), uInt(chunk.size()));
        EVP_DigestUpdate(md, chunk.constData(), size_t(chunk.size()));
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(md, out, &length);
    EVP_MD_CTX_free(md);
    // The CRC is zero-padded to 8 uppercase hex digits (0x1a2b gives "00001A2B"), while the MD5 is
    // lowercase hex from toHex.
    return {QStringLiteral("%1").arg(quint32(crc), 8, 16, QLatin1Char('0')).toUpper(),
            QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), int(length)).toHex())};
}

FaultRig::Digests digestBytes(const QByteArray &bytes)
{
    // Hands `bytes` over as a single chunk, then an empty one to end the stream; an empty `bytes`
    // ends it at once and gives the digests of no input.
    bool given = false;
    return digestStream([&] {
        if (given)
            return QByteArray();
        given = true;
        return bytes;
    });
}

class SqliteAccess final : public CatalogueAccess {
public:
    explicit SqliteAccess(QString file) : m_file(std::move(file)) {}
    // The .timeout line makes the sqlite client wait up to 20000 ms on a busy file before
    // reporting an error.
    bool query(const QString &sql, QString *output, QString *error) const override
    {
        // The program may hold the file for a moment: wait for it rather than fail.
        return SqliteExec(m_file, QStringLiteral(".timeout 20000\n") + sql, error, output);
    }
    QString integrityProblem() const override
    {
        QString out, error;
        if (!query(QStringLiteral("pragma integrity_check;"), &out, &error))
            return error.isEmpty() ? QStringLiteral("the integrity check cannot run") : error;
        // Only the exact single word "ok" counts as sound; any other output is returned as the
        // description of the problem.
        return out == u"ok" ? QString() : out;
    }

private:
    QString m_file;
};

class PostgresAccess final : public CatalogueAccess {
public:
    explicit PostgresAccess(const PgCatalogue &catalogue) : m_catalogue(catalogue) {}
    bool query(const QString &sql, QString *output, QString *error) const override
    {
        return m_catalogue.exec(sql, error, output);
    }
    QString integrityProblem() const override
    {
        // The server keeps its own files whole; what a fault can break is the table and its
        // indexes: every row must read back, and every index must agree with the table
        // (amcheck, made available by the server's administrator).
        QString out, error;
        // Counting every row makes the server read the whole table, so a table that cannot be read
        // shows up here.
        if (!query(QStringLiteral("select count(*) from filedata;"), &out, &error))
            return error;
        // The table is looked up in the schema named after the catalogue's user; the second
        // argument of bt_index_parent_check also checks that every table row has its index entry.
        const QString check = QStringLiteral(
            "create extension if not exists amcheck; "
            "select count(bt_index_parent_check(indexrelid, true)) from pg_index where indrelid = '%1.filedata'::regclass;")
                                  .arg(m_catalogue.user());
        if (!m_catalogue.execAsAdministrator(check, &error, &out))
            return QStringLiteral("the index check fails: ") + error;
        return QString();
    }

private:
    // Held by reference, so the PgCatalogue passed to usePostgres must outlive this access object
    // or the next call to usePostgres.
    const PgCatalogue &m_catalogue;
};

std::optional<QString> nullable(const QString &text)
{
    return text == kNull ? std::nullopt : std::optional<QString>(text);
}

std::optional<int> nullableInt(const QString &text)
{
    return text == kNull ? std::nullopt : std::optional<int>(text.toInt());
}

}  // namespace

// ---- FaultRig ----

FaultRig::FaultRig(const FaultRigOptions &options) : m_options(options)
{
    // On any set-up failure, m_error is set and construction stops, so isValid() is false and no
    // settings are written.
    if (!m_inst.isValid()) {
        m_error = m_inst.error();
        return;
    }
    if (!m_inst.hasHostExe()) {
        m_error = QStringLiteral("the host executable cannot be built (mingw-w64 binutils missing)");
        return;
    }
    m_access = std::make_unique<SqliteAccess>(m_inst.catalogueFile());
    // usePostgres(nullptr) writes pellix.ini for the SQLite catalogue, and only after that are the
    // drive table, settings and task file written.
    if (!usePostgres(nullptr) || !writeSettings())
        m_error = QStringLiteral("cannot write the settings of the installation");
}

FaultRig::~FaultRig() = default;

bool FaultRig::writeSettings()
{
    QDir().mkpath(treeRoot());
    // With the defaults this gives "C - fixed - <drive root>" and "D - fixed - <tree root>" lines
    // ending in CRLF; a label such as "Sys" adds " - Sys" to the C line.
    QByteArray drives = "C - fixed - " + m_inst.driveRoot().toUtf8()
                        + (m_options.driveCLabel.isEmpty() ? QByteArray() : " - " + m_options.driveCLabel.toUtf8())
                        + "\r\nD - fixed - " + treeRoot().toUtf8() + "\r\n";
    for (const QString &line : m_options.moreDrives)
        drives += line.toUtf8() + "\r\n";
    // Work is permitted by processor load, with a threshold no load exceeds.
    VantorIni settings;
    settings.lookFor = {QStringLiteral("Photos"), QStringLiteral("Data")};
    settings.fileTypes = m_options.fileTypes;
    const QByteArray ini = settings.bytes();
    QByteArray tasks;
    // Task numbers run on from the D folders into moreTaskFolders, so taskFolders {"photos",
    // "data/big"} give "Folder -1] Local D:\photos\"" and "Folder -2] Local D:\data\big\"".
    int n = 0;
    for (const QString &folder : m_options.taskFolders) {
        // Creating each task folder ensures the folder exists for the program even before any file
        // is added to it.
        QDir().mkpath(treeRoot() + u'/' + folder);
        tasks += "Folder -" + QByteArray::number(++n) + "] Local D:\\" + QString(folder).replace(u'/', u'\\').toUtf8()
                 + "\\\"\r\n";
    }
    for (const QString &folder : m_options.moreTaskFolders)
        tasks += "Folder -" + QByteArray::number(++n) + "] Local " + folder.toUtf8() + "\\\"\r\n";
    return writeBytes(m_inst.programFolder() + QStringLiteral("/drives.ini"), drives)
           && writeBytes(m_inst.programFolder() + QStringLiteral("/vantor.ini"), ini)
           && writeBytes(dataFolder() + QStringLiteral("fault.tsk"), tasks);
}

bool FaultRig::usePostgres(const PgCatalogue *catalogue)
{
    QStringList lines;
    if (catalogue) {
        // Replaces the access object before pellix.ini is rewritten, so queries follow the new
        // engine even when the write fails.
        lines = m_inst.pellixIniLines(*catalogue);
        m_access = std::make_unique<PostgresAccess>(*catalogue);
    } else {
        lines = m_inst.pellixIniLines();
        m_access = std::make_unique<SqliteAccess>(m_inst.catalogueFile());
    }
    // Adds the Data file type for .dat files to both engines' settings.
    lines << QStringLiteral("File Type - Data,.dat");
    return m_inst.writePellixIni(lines);
}

void FaultRig::remember(const QString &path, const QByteArray &bytes) const
{
    // Keys are absolute paths, so digestsOf finds the entry whatever relative form a caller used.
    m_knownDigests.insert(QFileInfo(path).absoluteFilePath(), digestBytes(bytes));
}

bool FaultRig::addPhotos(const QString &folder, int count)
{
    static const QStringList pictures = {QStringLiteral("photo.jpg"), QStringLiteral("other.jpg"),
                                         QStringLiteral("grey.jpg"), QStringLiteral("odd.jpg"),
                                         QStringLiteral("photo_half.jpg"), QStringLiteral("photo_q55.jpg")};
    for (int i = 0; i < count; ++i) {
        // Cycles through the six fixtures: i = 7 uses other.jpg and is written as photo0007.jpg.
        const QByteArray bytes = readAll(QStringLiteral(VANTOR_SOURCE_DIR "/tests/fixtures/media/") + pictures[i % pictures.size()]);
        const QString path = treeRoot() + u'/' + folder + QStringLiteral("/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (bytes.isEmpty() || !writeBytes(path, bytes))
            return false;
        remember(path, bytes);
    }
    return true;
}

bool FaultRig::addDataFiles(const QString &folder, int count, qint64 size)
{
    // The seed depends only on count and size, so the same call writes the same bytes in every
    // run.
    QRandomGenerator random(quint32(count * 7919 + size));
    for (int i = 0; i < count; ++i) {
        QByteArray bytes(size, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        const QString path = treeRoot() + u'/' + folder + QStringLiteral("/data%1.dat").arg(i, 4, 10, QLatin1Char('0'));
        if (!writeBytes(path, bytes))
            return false;
        remember(path, bytes);
    }
    return true;
}

bool FaultRig::addSparseFile(const QString &relativePath, qint64 size)
{
    const QString path = treeRoot() + u'/' + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // resize() extends the new file to `size` without writing data, so its content reads back as
    // zeros.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || !f.resize(size))
        return false;
    // Only the size is kept; digestsOf turns it into digests through zeroDigests without reading
    // the file.
    m_sparseSizes.insert(QFileInfo(path).absoluteFilePath(), size);
    return true;
}

// Zeros of one size always give the same digests: they are read once per test program, and
// only when a row's value is to be checked (a file of gigabytes may never be hashed).
static FaultRig::Digests zeroDigests(qint64 size)
{
    // Cached for the life of the test program, so each distinct size is hashed once however many
    // rigs use it.
    static QHash<qint64, FaultRig::Digests> zeros;
    if (!zeros.contains(size)) {
        const QByteArray chunk(1 << 20, '\0');
        qint64 left = size;
        zeros.insert(size, digestStream([&] {
            // A 64 MiB file streams as 64 chunks of 1 MiB, and left reaching 0 yields an empty
            // chunk, which ends the stream.
            const qint64 n = std::min<qint64>(left, chunk.size());
            left -= n;
            return chunk.left(n);
        }));
    }
    return zeros.value(size);
}

bool FaultRig::addPassWork()
{
    if (!addPhotos(QStringLiteral("photos"), 120) || !addDataFiles(QStringLiteral("data"), 10, 1 << 20))
        return false;
    // Thirty files of 64 MiB named sparse00.dat to sparse29.dat: about 1920 MiB of zeros to hash,
    // which lengthens the pass without using disk space.
    for (int i = 0; i < 30; ++i)
        if (!addSparseFile(QStringLiteral("data/sparse%1.dat").arg(i, 2, 10, QLatin1Char('0')), qint64(64) << 20))
            return false;
    return true;
}

QStringList FaultRig::expectedFiles() const
{
    QStringList files;
    for (const QString &folder : m_options.taskFolders)
        for (QDirIterator it(treeRoot() + u'/' + folder, QDir::Files); it.hasNext();) {
            const QString path = it.next();
            for (const QString &type : m_options.fileTypes)
                if (path.endsWith(type))
                    files << path;
        }
    // Sorted so that callers can compare the list with other sorted path lists.
    files.sort();
    return files;
}

bool FaultRig::rewrite(const QString &relativePath, const QByteArray &bytes)
{
    const QString path = treeRoot() + u'/' + relativePath;
    if (!writeBytes(path, bytes))
        return false;
    remember(path, bytes);
    return true;
}

QString FaultRig::addProgramFolder(const QString &name) const
{
    // The new folder sits beside the installation's program folder, under the same parent.
    const QString folder = QFileInfo(m_inst.programFolder()).dir().filePath(name);
    if (!QDir().mkpath(folder))
        return QString();
    for (const QString &file : {QStringLiteral("vantor.ini"), QStringLiteral("drives.ini")}) {
        const QString from = QDir(m_inst.programFolder()).filePath(file);
        // QFile::copy does not overwrite, so a second call with the same name fails and returns
        // "".
        if (QFile::exists(from) && !QFile::copy(from, QDir(folder).filePath(file)))
            return QString();
    }
    return folder;
}

std::unique_ptr<RunningVantor> FaultRig::start(const QString &user, const QString &programFolder) const
{
    return launch(user, {QStringLiteral("--home"), programFolder.isEmpty() ? m_inst.programFolder() : programFolder,
                         QStringLiteral("--headless"), QStringLiteral("--once")});
}

std::unique_ptr<RunningVantor> FaultRig::startInBackground() const
{
    return launch(QString(), {QStringLiteral("--home"), m_inst.programFolder(), QStringLiteral("--headless")});
}

RunResult FaultRig::ask(const QStringList &request) const
{
    // Without --headless or --once, this talks to an instance already started; the answer is
    // awaited for up to 30 s.
    return launch(QString(), QStringList{QStringLiteral("--home"), m_inst.programFolder()} + request)->finish(30000);
}

std::unique_ptr<RunningVantor> FaultRig::launch(const QString &user, const QStringList &vantorArgs) const
{
    // HOME and XDG_RUNTIME_DIR both point into the installation root, so the program's per-user
    // files stay inside the test tree.
    const QStringList env = {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("HOME=") + m_inst.root(),
                             QStringLiteral("XDG_RUNTIME_DIR=") + m_inst.root()};
    if (user.isEmpty())
        return std::make_unique<RunningVantor>(vantorBinary(), vantorArgs, env);
    // As another user: runuser resets part of the environment, so env sets it again.
    return std::make_unique<RunningVantor>(
        QStringLiteral("runuser"),
        QStringList{QStringLiteral("-u"), user, QStringLiteral("--"), QStringLiteral("env")} + env
            + QStringList{vantorBinary()} + vantorArgs,
        QStringList{});
}

RunResult FaultRig::runOnce(const QString &user, int timeoutMs) const
{
    return start(user)->finish(timeoutMs);
}

int FaultRig::count(const QString &where) const
{
    QString out, error;
    // `where` is pasted into the SQL as given; "1 = 1" counts every row.
    if (!m_access->query(QStringLiteral("select count(*) from filedata where %1;").arg(where), &out, &error))
        return -1;
    bool ok = false;
    const int n = out.trimmed().toInt(&ok);
    // Gives -1 both when the query fails and when its output is not a whole number.
    return ok ? n : -1;
}

QList<CatalogueRow> FaultRig::rows() const
{
    // Height and Width are cast to text so that coalesce with the marker is valid on both engines;
    // a null scandate becomes "" rather than the marker.
    const QString sql = QStringLiteral(
        "select ID, Drive, filefolder, FileName, coalesce(FolderAndFileTag, '%1'), coalesce(FileType, '%1'), "
        "coalesce(crc32, '%1'), coalesce(md5, '%1'), coalesce(cast(Height as varchar(20)), '%1'), "
        "coalesce(cast(Width as varchar(20)), '%1'), coalesce(scandate, '') from filedata order by ID;")
                            .arg(kNull);
    QString out, error;
    QList<CatalogueRow> rows;
    if (!m_access->query(sql, &out, &error)) {
        ADD_FAILURE() << "the rows of the catalogue cannot be read: " << qPrintable(error);
        return rows;
    }
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList c = line.split(u'|');
        // A value containing "|" splits into more than 11 parts, so its row is reported as a
        // failure and skipped.
        if (c.size() != 11) {
            ADD_FAILURE() << "unexpected row text: " << qPrintable(line);
            continue;
        }
        rows.append({c[0].toLongLong(), c[1], c[2], c[3], c[4], nullable(c[5]), nullable(c[6]), nullable(c[7]),
                     nullableInt(c[8]), nullableInt(c[9]), c[10]});
    }
    return rows;
}

QString FaultRig::hostPathOf(const CatalogueRow &row) const
{
    QString root;
    // Drive letters compare without regard to case; any drive other than C or D gives "".
    if (row.drive.compare(u"D", Qt::CaseInsensitive) == 0)
        root = treeRoot();
    else if (row.drive.compare(u"C", Qt::CaseInsensitive) == 0)
        root = m_inst.driveRoot();
    else
        return QString();
    QString folder = row.folder;
    // Windows separators become "/", and the folder is given one leading and one trailing slash:
    // folder "photos\" on D gives <tree root>/photos/<name>, and an empty folder gives <tree
    // root>/<name>.
    folder.replace(u'\\', u'/');
    if (!folder.startsWith(u'/'))
        folder.prepend(u'/');
    if (!folder.endsWith(u'/'))
        folder.append(u'/');
    return root + folder + row.name;
}

std::optional<FaultRig::Digests> FaultRig::digestsOf(const QString &hostPath) const
{
    const QString key = QFileInfo(hostPath).absoluteFilePath();
    // Recorded digests come first, then sparse sizes, and only then is the file read.
    if (const auto it = m_knownDigests.constFind(key); it != m_knownDigests.constEnd())
        return *it;
    if (const auto it = m_sparseSizes.constFind(key); it != m_sparseSizes.constEnd())
        return zeroDigests(*it);
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const Digests d = digestStream([&] { return f.read(1 << 20); });
    // A file read here is cached, so later changes to it go unseen unless rewrite() records its
    // new bytes.
    m_knownDigests.insert(key, d);
    return d;
}

}  // namespace vantor::test
