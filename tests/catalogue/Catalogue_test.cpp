// The statements on filedata against real catalogues: the SQLite file and, when the test server
// is set, PostgreSQL. Every case runs on both engines and must give the same result.
#include "CatalogueWorld.h"
#include "platform/Printable.h"

#include <QSqlDatabase>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;

namespace {

// The row a look-up found, if any; the look-up itself must succeed.
std::optional<CatalogRecord> rowOf(const RowResult &r)
{
    // EXPECT rather than ASSERT lets the case go on after a failed look-up, which is recorded.
    // value_or then turns the failure into "no row", so a caller checking has_value() sees nothing
    // found.
    EXPECT_TRUE(r.ok()) << r.error().toStdString();
    return r.value_or(std::nullopt);
}

// Each case runs once per engine listed in INSTANTIATE_TEST_SUITE_P below. GetParam() gives the
// engine, and `w` gives the catalogue, its connection and its log.
class CatalogueTest : public CatalogueWorldTest {
protected:
    // Only the engine parameter decides this. The PostgreSQL-only branches below quote mixed-case
    // table names and expect a refused insert.
    bool isPostgres() const { return GetParam() == Engine::PostgreSql; }
    Catalogue &catalogue() { return *w.catalogue; }
    // w.run gives an empty text when the statement succeeds and the engine's error otherwise.
    // Comparing with QString() prints that error and the statement on failure.
    void exec(const QString &sql) { ASSERT_EQ(w.run(sql), QString()) << sql.toStdString(); }
    // The row is taken by value. insert gives the copy its generated ID, and that ID is returned,
    // so the caller's row keeps no ID.
    qint32 add(CatalogRecord row)
    {
        // The ID read back afterwards is only meaningful if the insert succeeded, so the failure
        // text is printed with the check.
        const Status inserted = catalogue().insert(row);
        EXPECT_TRUE(inserted) << inserted.error().toStdString();
        return row.id();
    }
};

// Runs one row through insert, read, update and read again. It checks the value of each column
// type, a host-added column that must survive, and the refusal of a column name that is not one.
TEST_P(CatalogueTest, AddsARowAndReadsEveryColumnBack)
{
    // A column of the host's that the scanner does not know keeps its value through inserts and
    // updates.
    exec(u"alter table filedata add column HostNote varchar(20) default 'kept'"_qs);

    // newRow takes a tag, drive letter, folder and file name, and fills the other scanner columns
    // checked below.
    CatalogRecord row = CatalogueWorld::newRow(u"t1"_qs, u"C"_qs, u"\\Photos\\"_qs, u"a.jpg"_qs);
    const Status inserted = catalogue().insert(row);
    ASSERT_TRUE(inserted) << inserted.error().toStdString();
    // A successful insert writes the generated ID back into the row and clears its assigned set. A
    // second update of it therefore writes nothing.
    EXPECT_GT(row.id(), 0);
    EXPECT_TRUE(row.assigned().isEmpty());

    const RowResult found = catalogue().findByTag(u"t1"_qs);
    ASSERT_TRUE(found) << found.error().toStdString();
    ASSERT_TRUE(found->has_value());
    // found is a result holding an optional row, so it is dereferenced twice.
    const CatalogRecord &r = **found;
    EXPECT_EQ(r.id(), row.id());
    // fullPath is drive, colon, folder and name: "C" + ":" + "\\Photos\\" + "a.jpg" gives
    // C:\Photos\a.jpg.
    EXPECT_EQ(r.fullPath(), u"C:\\Photos\\a.jpg");
    // Column names are looked up in any letter case, as "SCANDATE", "basefilter" and later
    // "height" show.
    EXPECT_EQ(r.text(u"source"), u"Scanned");
    EXPECT_EQ(r.text(u"SCANDATE"), u"2026-01-05");
    EXPECT_EQ(r.text(u"foldertag"), CatalogueWorld::folderTag(u"C"_qs, u"\\Photos\\"_qs));
    EXPECT_EQ(r.text(u"islocal"), u"Y");
    EXPECT_EQ(r.text(u"Media"), u"FIXED");
    EXPECT_EQ(r.text(u"basefilter"), u"a");
    EXPECT_EQ(r.value(u"filedate").toDateTime(), QDateTime(QDate(2025, 12, 24), QTime(18, 30, 15)));
    EXPECT_EQ(r.value(u"FileSize").toLongLong(), 1234);
    EXPECT_EQ(r.value(u"diskspace").toLongLong(), 4096);
    // The host column's default filled it on insert, although the catalogue never named it.
    EXPECT_EQ(r.text(u"HostNote"), u"kept");
    // Every column of the row is there, the ones nobody wrote as nulls.
    EXPECT_EQ(r.fields().size(), 35);
    // These measurement columns were never set, so each reads back as null, not as zero or "".
    for (const char *column : {"crc32", "md5", "Height", "Width", "colordepth", "average_r", "Pattern", "pattern_diff",
                               "Thumbnail", "seconds", "artist", "Title", "bitrate", "currentscan"})
        EXPECT_TRUE(r.isNull(QString::fromLatin1(column))) << column;

    // A copy of the read row. Only the columns set on it become assigned, and update writes only
    // those.
    CatalogRecord measured = **found;
    // The length is given explicitly so the embedded NUL and the bytes after it are kept: 33
    // bytes, not the ones before the first NUL.
    const QByteArray thumbnail("\xFF\xD8\xFF\xE0 not quite a JPEG \0 with a NUL", 33);
    measured.set(u"crc32", u"0A1B2C3D"_qs);
    measured.set(u"md5", u"0123456789abcdef0123456789abcdef"_qs);
    measured.set(u"Height", 480);
    measured.set(u"Width", 640);
    measured.set(u"colordepth", u"24 bit"_qs);
    measured.set(u"average_r", 12.5);
    measured.set(u"average_g", 200.0);
    measured.set(u"average_b", 7.0);
    measured.set(u"Pattern", QString(100, u'x'));
    measured.set(u"pattern_diff", 37.0);
    measured.set(u"Thumbnail", thumbnail);
    measured.set(u"seconds", 3.25);
    measured.set(u"bitrate", u"128"_qs);
    // The host changes its own column behind the catalogue. measured still holds 'kept', so the
    // check at "mine" proves that update writes assigned columns only.
    exec(u"update filedata set HostNote = 'mine'"_qs);
    const Status updated = catalogue().update(measured);
    ASSERT_TRUE(updated) << updated.error().toStdString();
    // A successful update clears the assigned set, as insert does.
    EXPECT_TRUE(measured.assigned().isEmpty());

    // value() on an empty optional throws bad_optional_access, so a missing row stops the case
    // here.
    const CatalogRecord after = rowOf(catalogue().findByTag(u"t1"_qs)).value();
    EXPECT_EQ(after.text(u"crc32"), u"0A1B2C3D");
    EXPECT_EQ(after.value(u"height").toInt(), 480);
    EXPECT_EQ(after.value(u"average_r").toDouble(), 12.5);
    EXPECT_EQ(after.text(u"pattern"), QString(100, u'x'));
    EXPECT_EQ(after.value(u"Thumbnail").toByteArray(), thumbnail);
    EXPECT_EQ(after.value(u"seconds").toDouble(), 3.25);
    EXPECT_EQ(after.text(u"bitrate"), u"128");
    EXPECT_EQ(after.text(u"HostNote"), u"mine");
    // FileName was not assigned, so it keeps the inserted value.
    EXPECT_EQ(after.text(u"FileName"), u"a.jpg");

    // Nothing assigned: nothing written. A name that is not a column name never reaches SQL.
    EXPECT_TRUE(catalogue().update(measured));
    // The assigned name holds a closing bracket, quote and comment mark. It is refused by name,
    // before any SQL is built.
    CatalogRecord bad = CatalogueWorld::newRow(u"t2"_qs, u"C"_qs, u"\\Photos\\"_qs, u"b.jpg"_qs);
    bad.set(u"FileName) values ('x'); --", u"x"_qs);
    const Status refused = catalogue().insert(bad);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.error().startsWith(u"Not a column name: "_qs)) << refused.error().toStdString();
    // Still only the first row: the refused insert wrote nothing.
    EXPECT_EQ(w.scalar(u"select count(*) from filedata"_qs).toInt(), 1);
}

// Folder and file names holding quote, percent, underscore, bracket and non-ASCII letters are
// stored and found exactly; the per-folder count treats none of them as a wildcard.
TEST_P(CatalogueTest, AwkwardNamesAreFoundAndCountedExactly)
{
    // One file to catalogue: drive letter, folder and name as UTF-8 text.
    struct Entry {
        const char *drive, *folder, *name;
    };
    // Entries come in look-alike pairs: O'Brien against O''Brien and o'brien, 100% against 100x
    // and 100%x, a_b against axb, and [x] against x and ?x]. There are also a folder with a
    // trailing space, a lower-case drive and a second drive.
    const Entry entries[] = {
        {"C", "\\O'Brien\\", "it's.jpg"},   {"C", "\\O'Brien\\", "B.JPG"},   {"C", "\\O''Brien\\", "x.jpg"},
        {"C", "\\o'brien\\", "y.jpg"},      {"C", "\\100%\\", "50%.jpg"},    {"C", "\\100x\\", "z.jpg"},
        {"C", "\\100%x\\", "z.jpg"},        {"C", "\\a_b\\", "a_b.jpeg"},    {"C", "\\axb\\", "q.jpg"},
        {"C", "\\[x]\\", "[1].jpg"},        {"C", "\\x\\", "w.jpg"},         {"C", "\\?x]\\", "v.jpg"},
        {"C", "\\Ärger ñandú\\", "Grüße.JPEG"}, {"C", "\\Ärger ñandú\\", "notes.txt"}, {"C", "\\Ärger ñandú\\", "x.jpgx"},
        {"c", "\\O'Brien\\", "lower drive.jpg"}, {"D", "\\O'Brien\\", "other drive.jpg"}, {"C", "\\O'Brien \\", "s.jpg"},
    };
    // n numbers the tags. The second loop resets it to rebuild the same tag for each entry.
    int n = 0;
    for (const Entry &e : entries) {
        // Each tag carries a quote, percent, underscore, bracket and a non-ASCII letter, so
        // look-ups must match them literally.
        const QString tag = u"tag'%_["_qs + QString::number(n++) + u"ü"_qs;
        add(CatalogueWorld::newRow(tag, QString::fromUtf8(e.drive), QString::fromUtf8(e.folder), QString::fromUtf8(e.name)));
    }
    n = 0;
    for (const Entry &e : entries) {
        const QString tag = u"tag'%_["_qs + QString::number(n++) + u"ü"_qs;
        const RowResult r = catalogue().findByTag(tag);
        ASSERT_TRUE(r && r->has_value()) << tag.toStdString();
        EXPECT_EQ((*r)->text(u"FileName"), QString::fromUtf8(e.name));
        EXPECT_EQ((*r)->text(u"filefolder"), QString::fromUtf8(e.folder));
    }
    // If % or _ were wildcards this tag would match every row. No row is found.
    EXPECT_FALSE(rowOf(catalogue().findByTag(u"tag'%_[%"_qs)).has_value());
    // This tag differs from tag 0 only in the case of "TAG" and "Ü", and it finds nothing, so tag
    // look-up is case-sensitive.
    EXPECT_FALSE(rowOf(catalogue().findByTag(u"TAG'%_[0Ü"_qs)).has_value());

    const QStringList photos = {u".jpg"_qs, u".jpeg"_qs};
    struct Count {
        QChar drive;
        const char *folder;
        qint64 expected;
    };
    const Count counts[] = {
        {u'C', "\\O'Brien\\", 3},  // it's.jpg, B.JPG and the row written with a lower-case drive letter
        {u'c', "\\O'Brien\\", 3},  {u'C', "\\o'brien\\", 1}, {u'C', "\\O''Brien\\", 1}, {u'C', "\\100%\\", 1},
        {u'C', "\\a_b\\", 1},      {u'C', "\\[x]\\", 1},     {u'C', "\\?x]\\", 1},       {u'C', "\\Ärger ñandú\\", 1},
        {u'C', "\\nowhere\\", 0},  {u'D', "\\O'Brien\\", 1}, {u'C', "\\O'Brien \\", 1},
    };
    // SCOPED_TRACE names the folder in any failure inside the loop.
    for (const Count &c : counts) {
        SCOPED_TRACE(c.folder);
        // The result is checked before being dereferenced, so an engine error shows its text
        // instead of a wrong count.
        const auto counted = catalogue().countFolderRows(c.drive, QString::fromUtf8(c.folder), photos);
        ASSERT_TRUE(counted) << counted.error().toStdString();
        EXPECT_EQ(*counted, c.expected);
    }
    // Only notes.txt ends in ".txt".
    EXPECT_EQ(catalogue().countFolderRows(u'C', u"\\Ärger ñandú\\"_qs, {u".txt"_qs}), 1);
    // Endings that are not plain ASCII are compared by the file list's own rule: "?" stands for
    // one character, and the case of any letter is ignored.
    EXPECT_EQ(catalogue().countFolderRows(u'C', u"\\Ärger ñandú\\"_qs, {u".JPE?"_qs}), 1);
    // Grüße.JPEG ends in "üße.JPEG", which matches "ÜßE.jpeg" once letter case is ignored, ü
    // against Ü included.
    EXPECT_EQ(catalogue().countFolderRows(u'C', u"\\Ärger ñandú\\"_qs, {u"ÜßE.jpeg"_qs}), 1);
    // The underscore matches only itself: a_b.jpeg ends in "_b.jpeg" literally.
    EXPECT_EQ(catalogue().countFolderRows(u'C', u"\\a_b\\"_qs, {u"_b.jpeg"_qs}), 1);
    // A percent sign matches only itself, and a_b.jpeg holds none, so 0.
    EXPECT_EQ(catalogue().countFolderRows(u'C', u"\\a_b\\"_qs, {u"%b.jpeg"_qs}), 0);
    // 50%.jpg ends in "%.jpg", matched here in any case.
    EXPECT_EQ(catalogue().countFolderRows(u'C', u"\\100%\\"_qs, {u"%.JPG"_qs}), 1);
    // With no endings to match, no row counts.
    EXPECT_EQ(catalogue().countFolderRows(u'C', u"\\Ärger ñandú\\"_qs, {}), 0);

    // The folder tag is built from the upper-case drive letter, so the row stored with 'c' shares
    // it with the two 'C' rows.
    const RowsResult folder = catalogue().rowsOfFolder(CatalogueWorld::folderTag(u"C"_qs, u"\\O'Brien\\"_qs));
    ASSERT_TRUE(folder) << folder.error().toStdString();
    // Both drive spellings share the folder tag (it is made of the upper-case letter).
    EXPECT_EQ(folder->size(), 3);
}

// The verification order: rows with no scandate first, then the oldest scandate, ties by ID. Disc
// rows (islocal N) and rows whose Source is not "Scanned" are never chosen, judging by the
// expected order.
TEST_P(CatalogueTest, VerificationTakesUnconfirmedRowsFirstThenTheOldest)
{
    struct Row {
        const char *tag;
        QVariant scandate;
        const char *islocal, *source;
    };
    // The disc row and the imported row are older than all the others, yet neither appears in the
    // order at the check below.
    const Row rows[] = {
        {"recent", u"2025-11-30"_qs, "Y", "Scanned"},   {"disc", u"1999-01-01"_qs, "N", "Scanned"},
        {"imported", u"1998-01-01"_qs, "Y", "Imported"}, {"never", QVariant(), "Y", "Scanned"},
        {"old", u"2024-06-01"_qs, "Y", "Scanned"},
    };
    for (const Row &r : rows) {
        CatalogRecord row = CatalogueWorld::newRow(QLatin1String(r.tag), u"C"_qs, u"\\P\\"_qs, QString::fromLatin1(r.tag) + u".jpg"_qs);
        row.set(u"scandate", r.scandate);
        row.set(u"islocal", QLatin1String(r.islocal));
        row.set(u"Source", QLatin1String(r.source));
        add(row);
    }
    // The scan recordsets open on a catalogue holding only these rows.
    EXPECT_TRUE(catalogue().OpenScanRecordsets());
    // Reading on from each row in turn gives the same order without writing anything: rows of
    // equal scandate by ID, past a row without a scandate too.
    CatalogRecord twin = CatalogueWorld::newRow(u"never twin"_qs, u"c"_qs, u"\\P\\"_qs, u"twin.jpg"_qs);
    twin.set(u"scandate", QVariant());
    add(twin);
    CatalogRecord oldTwin = CatalogueWorld::newRow(u"old twin"_qs, u"C"_qs, u"\\P\\"_qs, u"twin2.jpg"_qs);
    oldTwin.set(u"scandate", u"2024-06-01"_qs);
    add(oldTwin);
    // A default position starts before the first row.
    VerifyPosition after;
    QStringList order;
    // Each call reads on from the position of the row before. The loop stops on an error or when
    // no row is left, and writes nothing.
    for (RowResult r = catalogue().firstToVerify(after); r && r->has_value(); r = catalogue().firstToVerify(after)) {
        order << (*r)->text(u"FolderAndFileTag");
        after = VerifyPosition::of(**r);
    }
    // never and its twin (no scandate, by ID), old and its twin (2024-06-01, by ID), then recent.
    // disc and imported are left out.
    EXPECT_EQ(order, QStringList({u"never"_qs, u"never twin"_qs, u"old"_qs, u"old twin"_qs, u"recent"_qs}));
    // The rows of a drive left out are passed over, whatever the letter case stored.
    const RowResult notC = catalogue().firstToVerify({}, {u"C"_qs});
    EXPECT_TRUE(notC && !notC->has_value()) << notC.error().toStdString();
    // Removes the twins so the loop below sees the three original candidates only.
    for (const char *tag : {"never twin", "old twin"})
        ASSERT_TRUE(catalogue().DeleteCatalogRecord(QLatin1String(tag)));

    // With no position the oldest candidate is always taken. Each pass stamps it 2026-01-05, later
    // than recent's 2025-11-30, so the next call yields the next row: never, old, recent.
    for (const char *expected : {"never", "old", "recent"}) {
        RowResult r = catalogue().firstToVerify();
        ASSERT_TRUE(r && r->has_value()) << r.error().toStdString();
        EXPECT_EQ((*r)->text(u"FolderAndFileTag"), QLatin1String(expected));
        (*r)->set(u"scandate", u"2026-01-05"_qs);
        // The update must reach the catalogue; otherwise the next call would take the same row
        // again.
        ASSERT_TRUE(catalogue().update(**r));
        // The update leaves the written value in the in-memory row.
        EXPECT_EQ((*r)->text(u"scandate"), u"2026-01-05");
    }
}

// Rows lacking data: a missing fingerprint, or missing image data on a local photo. Music rows
// count when seconds is null on a name the music reader accepts.
TEST_P(CatalogueTest, CompletionFindsRowsThatLackData)
{
    // Every row gets crc32 and md5, so only the columns in `set` decide whether it lacks data. The
    // file name is the tag unless `set` overrides it.
    auto row = [&](const char *tag, const char *type, std::initializer_list<std::pair<const char *, QVariant>> set) {
        CatalogRecord r = CatalogueWorld::newRow(QLatin1String(tag), u"C"_qs, u"\\P\\"_qs, QLatin1String(tag), QLatin1String(type));
        r.set(u"crc32", u"00000000"_qs);
        r.set(u"md5", u"d41d8cd98f00b204e9800998ecf8427e"_qs);
        for (const auto &[column, value] : set)
            r.set(QString::fromLatin1(column), value);
        return add(r);
    };
    // Height, average_r and Pattern present make a photo complete in this catalogue.
    row("complete photo", "Photos", {{"Height", 1}, {"average_r", 1.0}, {"Pattern", u"p"_qs}});
    // A seconds of 0.0 counts as music data already attempted.
    row("complete music", "Music", {{"seconds", 0.0}});
    row("complete other", "Documents", {});
    // A disc row (islocal N) lacking image data is not taken.
    row("disc photo", "Photos", {{"islocal", u"N"_qs}});
    // None of the four rows above is incomplete.
    EXPECT_FALSE(rowOf(catalogue().firstToComplete()).has_value());

    const qint32 noPattern = row("no pattern", "Photos", {{"Height", 1}, {"average_r", 1.0}});
    // Music data comes only from ".mp3" and ".wma" names of the type "Music" itself: other rows
    // that lack only music data are not taken, since nothing could fill it.
    row("flac", "Music", {{"FileName", u"song.flac"_qs}});
    // The type must be "Music" exactly: "music" with a ".mp3" name is not taken.
    row("lower-case type", "music", {{"FileName", u"song.mp3"_qs}});
    // The ending is matched in any case, so SONG.MP3 is taken.
    const qint32 noSeconds = row("no seconds", "Music", {{"FileName", u"SONG.MP3"_qs}});
    const qint32 noMd5 = row("no md5", "Documents", {{"md5", QVariant()}});
    // The flac row is taken for its missing md5, not its music data.
    const qint32 flacNoMd5 = row("flac without md5", "Music", {{"FileName", u"song.flac"_qs}, {"md5", QVariant()}});
    // The rows come by ID, each read on from the one before.
    qint32 after = 0;
    // IDs follow insertion order, so the rows lacking data come in the order they were added.
    for (qint32 expected : {noPattern, noSeconds, noMd5, flacNoMd5}) {
        const RowResult r = catalogue().firstToComplete(after);
        ASSERT_TRUE(r && r->has_value()) << r.error().toStdString();
        EXPECT_EQ((*r)->id(), expected);
        after = (*r)->id();
    }
    // Nothing after the last one.
    EXPECT_FALSE(rowOf(catalogue().firstToComplete(after)).has_value());
    // A drive left out takes all its rows with it.
    EXPECT_FALSE(rowOf(catalogue().firstToComplete(0, {u"C"_qs})).has_value());
}

// Deleting a record removes its row from filedata and from task tables by tag. The filedata delete
// comes first, and its failure leaves the task tables untouched.
TEST_P(CatalogueTest, DeletingARecordEmptiesEveryTaskTable)
{
    // PostgreSQL keeps capitals only in a quoted name, so the quoted form is needed there to get a
    // mixed-case table.
    exec(isPostgres() ? u"create table \"Task_12\" (folderandfiletag varchar(64))"_qs
                      : u"create table Task_12 (folderandfiletag varchar(64))"_qs);
    // tasks_x only resembles a task table name, and its row must survive the delete.
    exec(u"create table tasks_x (folderandfiletag varchar(64))"_qs);
    // The tag holds a quote and a percent sign, so a pattern match on it could also take "stays".
    for (const QString &tag : {u"gone'%"_qs, u"stays"_qs}) {
        add(CatalogueWorld::newRow(tag, u"C"_qs, u"\\P\\"_qs, tag + u".jpg"_qs));
        for (const QString &table : {u"task_1"_qs, u"\"Task_12\""_qs, u"tasks_x"_qs}) {
            // The rows are written on the catalogue's own connection with a bound tag. The lambda
            // returns an empty text or the engine's error.
            const QString error = w.connection->run([&] {
                QSqlQuery q(w.connection->database());
                q.prepare(u"insert into "_qs + table + u" (folderandfiletag) values (?)"_qs);
                q.addBindValue(tag);
                return q.exec() ? QString() : q.lastError().text();
            });
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
    }
    // Deleting by the exact tag.
    const Status deleted = catalogue().DeleteCatalogRecord(u"gone'%"_qs);
    ASSERT_TRUE(deleted) << deleted.error().toStdString();
    EXPECT_EQ(w.count(u"filedata"_qs, u"gone'%"_qs), 0);
    EXPECT_EQ(w.count(u"task_1"_qs, u"gone'%"_qs), 0);
    EXPECT_EQ(w.count(u"\"Task_12\""_qs, u"gone'%"_qs), 0);
    // The row in tasks_x is kept.
    EXPECT_EQ(w.count(u"tasks_x"_qs, u"gone'%"_qs), 1);
    for (const QString &table : {u"filedata"_qs, u"task_1"_qs, u"\"Task_12\""_qs, u"tasks_x"_qs})
        EXPECT_EQ(w.count(table, u"stays"_qs), 1) << table.toStdString();

    // When filedata cannot be written the task tables stay as they were.
    exec(u"drop table filedata"_qs);
    const Status refused = catalogue().DeleteCatalogRecord(u"stays"_qs);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.error().isEmpty());
    EXPECT_EQ(w.count(u"task_1"_qs, u"stays"_qs), 1);
    EXPECT_EQ(w.count(u"\"Task_12\""_qs, u"stays"_qs), 1);
}

// beginBatch holds inserts until commitBatch or rollbackBatch. Closing the connection with a batch
// still open keeps its rows.
TEST_P(CatalogueTest, ABatchOpenAtCloseIsKeptAndARolledBackOneIsNot)
{
    ASSERT_TRUE(catalogue().beginBatch());
    for (int i = 0; i < 3; ++i)
        add(CatalogueWorld::newRow(u"kept"_qs + QString::number(i), u"C"_qs, u"\\P\\"_qs, u"k.jpg"_qs));
    // Closing with the batch open must keep all three rows, as the count after reconnecting shows.
    w.connection->CloseDatabase();
    ASSERT_TRUE(w.connection->ConnectDatabase());
    EXPECT_EQ(w.scalar(u"select count(*) from filedata"_qs).toInt(), 3);

    ASSERT_TRUE(catalogue().beginBatch());
    add(CatalogueWorld::newRow(u"dropped"_qs, u"C"_qs, u"\\P\\"_qs, u"d.jpg"_qs));
    // The rolled-back row is gone; the committed one, in a new batch, stays.
    catalogue().rollbackBatch();
    ASSERT_TRUE(catalogue().beginBatch());
    add(CatalogueWorld::newRow(u"committed"_qs, u"C"_qs, u"\\P\\"_qs, u"c.jpg"_qs));
    ASSERT_TRUE(catalogue().commitBatch());
    EXPECT_FALSE(rowOf(catalogue().findByTag(u"dropped"_qs)).has_value());
    EXPECT_TRUE(rowOf(catalogue().findByTag(u"committed"_qs)).has_value());
}

// FileSize and diskspace are 32-bit in the host's structure: a value that does not fit is never
// cut silently. SQLite keeps it whole; PostgreSQL refuses the row.
TEST_P(CatalogueTest, LargeSizesAreStoredWholeOrRefused)
{
    // 3 << 30 is 3221225472, above 2147483647, the largest 32-bit signed value.
    CatalogRecord row = CatalogueWorld::newRow(u"big"_qs, u"C"_qs, u"\\P\\"_qs, u"big.jpg"_qs);
    row.set(u"FileSize", qint64(3) << 30);
    // PostgreSQL refuses the insert with an "out of range" error and no row is stored. SQLite
    // stores the whole value and reads it back unchanged.
    if (isPostgres()) {
        const Status refused = catalogue().insert(row);
        EXPECT_FALSE(refused);
        EXPECT_TRUE(refused.error().contains(u"out of range"_qs)) << refused.error().toStdString();
        EXPECT_FALSE(rowOf(catalogue().findByTag(u"big"_qs)).has_value());
    } else {
        ASSERT_TRUE(catalogue().insert(row));
        EXPECT_EQ(rowOf(catalogue().findByTag(u"big"_qs)).value().value(u"FileSize").toLongLong(), qint64(3) << 30);
    }
}

// After filedata is dropped every statement fails with an error naming the table, and opening the
// recordsets writes one log line.
TEST_P(CatalogueTest, ACatalogueWithoutFiledataFailsEveryStatementCleanly)
{
    add(CatalogueWorld::newRow(u"t"_qs, u"C"_qs, u"\\P\\"_qs, u"t.jpg"_qs));
    exec(u"drop table filedata"_qs);
    // The log is cleared so it holds only the line written by the failed open.
    w.log.clear();
    const Status opened = catalogue().OpenScanRecordsets();
    EXPECT_FALSE(opened);
    // The engine's reason as the log writes it: a line break of it as an escape.
    EXPECT_EQ(w.log.text(), u"Unable to open the scan records - "_qs + PrintableText(opened.error()) + u"\r\n"_qs);
    // Every failure says why, in the engine's words ("no such table").
    CatalogRecord row = CatalogueWorld::newRow(u"u"_qs, u"C"_qs, u"\\P\\"_qs, u"u.jpg"_qs);
    // Each step's error text, with its name. Each must mention filedata, in any letter case.
    const std::pair<const char *, QString> failures[] = {
        {"OpenScanRecordsets", opened.error()},
        {"findByTag", catalogue().findByTag(u"t"_qs).error()},
        {"rowsOfFolder", catalogue().rowsOfFolder(u"x"_qs).error()},
        {"firstToVerify", catalogue().firstToVerify().error()},
        {"firstToComplete", catalogue().firstToComplete().error()},
        {"countFolderRows", catalogue().countFolderRows(u'C', u"\\P\\"_qs, {u".jpg"_qs}).error()},
        {"countFolderRows by name", catalogue().countFolderRows(u'C', u"\\P\\"_qs, {u".jp?"_qs}).error()},
        {"countToComplete", catalogue().countToComplete().error()},
        {"insert", catalogue().insert(row).error()},
        {"deleteRow", catalogue().deleteRow(1).error()},
        {"DeleteCatalogRecord", catalogue().DeleteCatalogRecord(u"t"_qs).error()},
    };
    // The step name is printed with any error that does not name the table.
    for (const auto &[step, error] : failures)
        EXPECT_TRUE(error.contains(u"filedata"_qs, Qt::CaseInsensitive)) << step << ": " << error.toStdString();
}

// A catalogue without an index the statements rely on still works, and the log names each
// missing index once, however often the catalogue is opened again.
TEST_P(CatalogueTest, AMissingIndexIsNamedInTheLogOnce)
{
    // Both indexes named in the log lines below are dropped before any statement runs.
    exec(u"drop index filedata_scandate"_qs);
    exec(u"drop index filedata_incomplete"_qs);
    CatalogRecord row = CatalogueWorld::newRow(u"t1"_qs, u"C"_qs, u"\\A\\"_qs, u"a.jpg"_qs);
    ASSERT_TRUE(catalogue().insert(row));
    w.log.clear();
    // Opening twice must still give one line per missing index, two in all.
    ASSERT_TRUE(catalogue().OpenScanRecordsets());
    ASSERT_TRUE(catalogue().OpenScanRecordsets());
    const QString log = w.log.text();
    EXPECT_EQ(log.count(u"The catalogue has no index on "_qs), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(u"filedata (scandate): choosing the row to verify"_qs));
    EXPECT_TRUE(log.contains(u"filedata (ID, of the rows lacking data): choosing the row to complete"_qs));
    // The statements still find the row without their indexes.
    EXPECT_TRUE(rowOf(catalogue().firstToVerify()).has_value());
    EXPECT_TRUE(rowOf(catalogue().firstToComplete()).has_value());
}

// Each case runs on SQLite and PostgreSQL. EngineName gives each run its engine's name.
INSTANTIATE_TEST_SUITE_P(Engines, CatalogueTest, ::testing::Values(Engine::Sqlite, Engine::PostgreSql), EngineName);

// Statements end with their step: right after each one the host can take the file for itself.
TEST(CatalogueFile, NoStatementHoldsALockAfterItsStep)
{
    // SQLite only: a second connection on the same file stands in for the host.
    CatalogueWorld w;
    ASSERT_TRUE(w.setUp(Engine::Sqlite)) << w.error.toStdString();
    Catalogue &c = *w.catalogue;
    CatalogRecord row = CatalogueWorld::newRow(u"t"_qs, u"C"_qs, u"\\P\\"_qs, u"t.jpg"_qs);
    CatalogRecord second = CatalogueWorld::newRow(u"u"_qs, u"C"_qs, u"\\P\\"_qs, u"u.jpg"_qs);
    ASSERT_TRUE(c.insert(row));
    ASSERT_TRUE(c.insert(second));

    // A separate named connection on the catalogue file, so its locks compete with the
    // catalogue's.
    QSqlDatabase host = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"host-writer"_qs);
    host.setDatabaseName(w.installed.inst.catalogueFile());
    // A busy timeout of 0 makes "begin exclusive" fail at once if any statement of the catalogue
    // still holds a lock, instead of waiting.
    host.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=0"_qs);
    ASSERT_TRUE(host.open());
    // Each step runs one catalogue statement. The update step changes Height so a real write
    // happens.
    const std::pair<const char *, std::function<void()>> steps[] = {
        {"findByTag", [&] { EXPECT_TRUE(c.findByTag(u"t"_qs)); }},
        {"rowsOfFolder", [&] { EXPECT_TRUE(c.rowsOfFolder(CatalogueWorld::folderTag(u"C"_qs, u"\\P\\"_qs))); }},
        {"countFolderRows", [&] { EXPECT_TRUE(c.countFolderRows(u'C', u"\\P\\"_qs, {u".jpg"_qs})); }},
        {"firstToVerify", [&] { EXPECT_TRUE(c.firstToVerify()); }},
        {"firstToComplete", [&] { EXPECT_TRUE(c.firstToComplete()); }},
        {"OpenScanRecordsets", [&] { EXPECT_TRUE(c.OpenScanRecordsets()); }},
        {"update", [&] { row.set(u"Height", 5); EXPECT_TRUE(c.update(row)); }},
        {"DeleteCatalogRecord", [&] { EXPECT_TRUE(c.DeleteCatalogRecord(u"nothing"_qs)); }},
    };
    for (const auto &[name, step] : steps) {
        step();
        QSqlQuery q(host);
        // An exclusive transaction can only begin if no catalogue statement still has the file
        // open for reading or writing.
        EXPECT_TRUE(q.exec(u"begin exclusive"_qs)) << name << ": " << q.lastError().text().toStdString();
        EXPECT_TRUE(q.exec(u"update filedata set Width = 1"_qs)) << name;
        EXPECT_TRUE(q.exec(u"commit"_qs)) << name;
    }
    // The handle is emptied before removeDatabase, since Qt warns when a named connection is
    // removed while a QSqlDatabase still refers to it.
    host.close();
    host = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"host-writer"_qs);
}

// A server that goes away in the middle of the work: every statement fails with its error, no
// row is lost, and the next reconnect finds everything again.
TEST(CatalogueServer, AServerThatGoesAwayFailsCleanlyAndTheNextConnectWorks)
{
    // PostgreSQL only. With no test server setUp gives a skip reason and the case is skipped; any
    // other setup failure fails it.
    CatalogueWorld w;
    if (!w.setUp(Engine::PostgreSql)) {
        if (!w.skipReason.isEmpty())
            GTEST_SKIP() << w.skipReason.toStdString();
        FAIL() << w.error.toStdString();
    }
    Catalogue &c = *w.catalogue;
    CatalogRecord row = CatalogueWorld::newRow(u"t"_qs, u"C"_qs, u"\\P\\"_qs, u"t.jpg"_qs);
    ASSERT_TRUE(c.insert(row));
    ASSERT_TRUE(rowOf(c.findByTag(u"t"_qs)).has_value());

    QString error;
    // An administrator connection ends every server session of the catalogue's user, cutting the
    // catalogue's connection mid-work.
    ASSERT_TRUE(w.pg->execAsAdministrator(
        u"select pg_terminate_backend(pid) from pg_stat_activity where usename = '"_qs + w.pg->user() + u"'"_qs, &error))
        << error.toStdString();
    // The next statement finds the connection gone and fails with the driver's text.
    const RowResult lost = c.findByTag(u"t"_qs);
    EXPECT_FALSE(lost);
    EXPECT_FALSE(lost.error().isEmpty());
    // The error text must not reveal the password.
    EXPECT_FALSE(lost.error().contains(w.pg->password()));
    CatalogRecord more = CatalogueWorld::newRow(u"u"_qs, u"C"_qs, u"\\P\\"_qs, u"u.jpg"_qs);
    EXPECT_FALSE(c.insert(more));
    EXPECT_FALSE(c.countFolderRows(u'C', u"\\P\\"_qs, {u".jpg"_qs}).ok());
    EXPECT_FALSE(c.DeleteCatalogRecord(u"t"_qs));

    // After a reconnect the row written before the cut is there again, and the folder count is 1.
    w.connection->CloseDatabase();
    ASSERT_TRUE(w.connection->ConnectDatabase());
    EXPECT_TRUE(rowOf(c.findByTag(u"t"_qs)).has_value());
    EXPECT_EQ(c.countFolderRows(u'C', u"\\P\\"_qs, {u".jpg"_qs}), 1);
}

}  // namespace
