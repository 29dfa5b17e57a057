// The row writer against real catalogues (the SQLite file and, when the test server is set,
// PostgreSQL): a row the catalogue refuses costs only that row, logged with its file's path;
// every other new and refreshed row of the batch is written.
#include "CatalogueWorld.h"
#include "catalogue/RowWriter.h"
#include "db/CatalogueConnection.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;

namespace {

class RowWriterTest : public CatalogueWorldTest {
protected:
    static CatalogRecord row(const QString &tag)
    {
        return CatalogueWorld::newRow(tag, u"C"_qs, u"\\Photos\\"_qs, tag + u".jpg"_qs);
    }
    // A row of the catalogue as a scan reads it back, ready to be refreshed.
    CatalogRecord stored(const QString &tag)
    {
        CatalogRecord r = row(tag);
        const Status inserted = w.catalogue->insert(r);
        EXPECT_TRUE(inserted) << inserted.error().toStdString();
        const RowResult found = w.catalogue->findByTag(tag);
        EXPECT_TRUE(found && found->has_value()) << found.error().toStdString();
        return found.value_or(std::nullopt).value_or(CatalogRecord());
    }
    QString md5Of(const QString &tag)
    {
        return w.scalar(u"select md5 from filedata where folderandfiletag = ?"_qs, {tag}).toString();
    }
};

TEST_P(RowWriterTest, ARefusedRowCostsOnlyThatRow)
{
    CatalogRecord early = stored(u"early"_qs);
    CatalogRecord late = stored(u"late"_qs);
    early.set(u"md5", u"11111111111111111111111111111111"_qs);
    late.set(u"md5", u"22222222222222222222222222222222"_qs);
    CatalogRecord refused = row(u"refused"_qs);
    refused.set(u"NoSuchColumn", u"x"_qs);

    {
        RowWriter writer(*w.catalogue, w.log, w.installed.clock, RowWriter::FailureText::CatalogueFile);
        writer.addNew(row(u"n1"_qs), u"D:\\Photos\\n1.jpg"_qs);
        // Written in the transaction the refused row voids, then again on its own.
        writer.addRefresh(early, u"D:\\Photos\\early.jpg"_qs);
        writer.addNew(refused, u"D:\\Photos\\refused.jpg"_qs);
        writer.addNew(row(u"n2"_qs), u"D:\\Photos\\n2.jpg"_qs);
        writer.addRefresh(late, u"D:\\Photos\\late.jpg"_qs);
        EXPECT_EQ(writer.pending(), 5);
        writer.flush();

        EXPECT_EQ(writer.pending(), 0);
        EXPECT_EQ(writer.written(), 4);
        EXPECT_EQ(writer.failed(), 1);
    }
    EXPECT_EQ(w.count(u"filedata"_qs, u"n1"_qs), 1);
    EXPECT_EQ(w.count(u"filedata"_qs, u"n2"_qs), 1);
    EXPECT_EQ(w.count(u"filedata"_qs, u"refused"_qs), 0);
    EXPECT_EQ(md5Of(u"early"_qs), u"11111111111111111111111111111111");
    EXPECT_EQ(md5Of(u"late"_qs), u"22222222222222222222222222222222");
    EXPECT_TRUE(w.log.text().contains(u"Unable to catalogue file D:\\Photos\\refused.jpg - "_qs))
        << w.log.text().toStdString();
    EXPECT_FALSE(w.log.text().contains(u"n1.jpg"_qs));
    EXPECT_FALSE(w.log.text().contains(u"n2.jpg"_qs));
    EXPECT_FALSE(w.log.text().contains(u"early.jpg"_qs));
    EXPECT_FALSE(w.log.text().contains(u"late.jpg"_qs));

    // The folder scan's wording, and rows still queued are written when the writer goes.
    {
        RowWriter writer(*w.catalogue, w.log, w.installed.clock, RowWriter::FailureText::AddToCatalogue);
        writer.addNew(refused, u"E:\\Photos\\refused.jpg"_qs);
        writer.addNew(row(u"n3"_qs), u"E:\\Photos\\n3.jpg"_qs);
    }
    EXPECT_EQ(w.count(u"filedata"_qs, u"n3"_qs), 1);
    EXPECT_EQ(w.count(u"filedata"_qs, u"refused"_qs), 0);
    EXPECT_TRUE(w.log.text().contains(u"Unable to add E:\\Photos\\refused.jpg to the catalogue: "_qs))
        << w.log.text().toStdString();
}

TEST_P(RowWriterTest, RowsCheckedUnderAnEarlierConnectionAreNeverWritten)
{
    // Queued, then the catalogue was closed and reopened (the gate's rebuild) or switched (the
    // rotation, the disc chooser): rows checked before must not be written through the new
    // connection, where they could duplicate rows.
    for (const bool closedOnly : {false, true}) {
        SCOPED_TRACE(closedOnly ? "closed" : "reopened");
        w.log.clear();
        CatalogRecord existing = stored(closedOnly ? u"kept2"_qs : u"kept1"_qs);
        existing.set(u"md5", u"33333333333333333333333333333333"_qs);
        RowWriter writer(*w.catalogue, w.log, w.installed.clock, RowWriter::FailureText::AddToCatalogue);
        writer.addNew(row(u"q1"_qs), u"C:\\Photos\\q1.jpg"_qs);
        writer.addRefresh(existing, u"C:\\Photos\\kept.jpg"_qs);
        w.connection->CloseDatabase();
        if (!closedOnly) {
            ASSERT_TRUE(w.connection->ConnectDatabase());
        }
        writer.flush();
        EXPECT_EQ(writer.written(), 0);
        EXPECT_EQ(writer.failed(), 0);
        EXPECT_EQ(writer.dropped(), 2);
        if (closedOnly) {
            ASSERT_TRUE(w.connection->ConnectDatabase());
        }
        EXPECT_EQ(w.count(u"filedata"_qs, u"q1"_qs), 0);
        EXPECT_TRUE(md5Of(existing.text(u"FolderAndFileTag")).isEmpty());
        EXPECT_FALSE(w.log.text().contains(u"Unable to add"_qs)) << w.log.text().toStdString();
        EXPECT_TRUE(w.log.text().contains(u"2 rows not written"_qs)) << w.log.text().toStdString();
    }
}

TEST_P(RowWriterTest, ASwitchWhileEventsRunBetweenSlicesStopsTheFlush)
{
    // Each row takes a whole slice on the clock: one row per transaction, events between them.
    // The first pending event reopens the catalogue.
    w.installed.clock.tickMs = RowWriter::kDefaultSliceMs;
    RowWriter writer(*w.catalogue, w.log, w.installed.clock, RowWriter::FailureText::AddToCatalogue);
    const QStringList tags = {u"s1"_qs, u"s2"_qs, u"s3"_qs};
    for (const QString &tag : tags)
        writer.addNew(row(tag), tag);
    bool reopened = false;
    QTimer::singleShot(0, [&] { reopened = w.connection->ConnectDatabase().ok; });
    writer.flush();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(writer.written(), 1);
    EXPECT_EQ(writer.dropped(), 2);
    EXPECT_EQ(w.count(u"filedata"_qs, u"s1"_qs), 1);
    EXPECT_EQ(w.count(u"filedata"_qs, u"s2"_qs), 0);
    EXPECT_EQ(w.count(u"filedata"_qs, u"s3"_qs), 0);

    // Rows queued under the new connection are written.
    writer.addNew(row(u"s2"_qs), u"s2"_qs);
    writer.flush();
    EXPECT_EQ(w.count(u"filedata"_qs, u"s2"_qs), 1);
}

// Two scanners writing one catalogue (two program folders on one file catalogue, two machines on
// a server): a new row the other added after it was looked up is not added again, and a new row
// in place of a changed file's rows takes their place in the same transaction, task rows included.
TEST_P(RowWriterTest, ARowAnotherWriterAddedMeanwhileIsNotAddedTwice)
{
    LogBox otherLog;
    CatalogueConnection other(w.installed.env, w.host, otherLog);
    ASSERT_TRUE(other.ConnectDatabase()) << otherLog.text().toStdString();
    Catalogue otherCatalogue(other);

    stored(u"old"_qs);
    w.exec(u"insert into task_1 (folderandfiletag) values ('old')"_qs);
    RowWriter writer(*w.catalogue, w.log, w.installed.clock, RowWriter::FailureText::AddToCatalogue);
    writer.addNew(row(u"both"_qs), u"C:\\Photos\\both.jpg"_qs);
    writer.addNew(row(u"mine"_qs), u"C:\\Photos\\mine.jpg"_qs);
    writer.addNew(row(u"changed"_qs), u"C:\\Photos\\changed.jpg"_qs, w.catalogue->connectionGeneration(),
                  {u"old"_qs});
    CatalogRecord theirs = row(u"both"_qs);
    ASSERT_TRUE(otherCatalogue.insert(theirs));

    writer.flush();
    EXPECT_EQ(writer.alreadyThere(), 1);
    EXPECT_EQ(writer.written(), 2);
    EXPECT_EQ(writer.replaced(), 1);
    EXPECT_EQ(writer.failed(), 0) << w.log.text().toStdString();
    for (const auto &[tag, rows] : {std::pair{u"both"_qs, 1}, {u"mine"_qs, 1}, {u"changed"_qs, 1}, {u"old"_qs, 0}}) {
        EXPECT_EQ(w.count(u"filedata"_qs, tag), rows) << tag.toStdString();
    }
    EXPECT_EQ(w.count(u"task_1"_qs, u"old"_qs), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, RowWriterTest, ::testing::Values(Engine::Sqlite, Engine::PostgreSql), EngineName);

}  // namespace
