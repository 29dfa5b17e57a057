// A catalogue that holds the rows of other machines and other media beside this machine's: the
// selections that verify, complete, weed and count take this machine's rows only: on a server,
// its drive table's letters with their labels; on a file catalogue, which one machine owns, its
// fixed drives' letters whatever their labels, and its removable drives' letters with their labels. On PostgreSQL, a second connection stands
// for a second scanner: a row one claims is left alone by the other, and a new row the other
// committed first is not added again.
#include "CatalogueWorld.h"
#include "catalogue/RowOwnership.h"
#include "catalogue/RowWriter.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;

namespace {

const QString kFolder = QStringLiteral("\\Photos\\");

class SharedCatalogueTest : public CatalogueWorldTest {
protected:
    void SetUp() override
    {
        CatalogueWorldTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // This machine: drive C labelled MINE. Drive E is not in its table.
        QFile drives(w.installed.inst.programFolder() + QStringLiteral("/drives.ini"));
        ASSERT_TRUE(drives.open(QIODevice::WriteOnly));
        drives.write("C - fixed - " + w.installed.inst.driveRoot().toUtf8() + " - MINE\r\n");
        drives.close();
        ownership = std::make_unique<RowOwnership>(w.installed.drives, w.installed.clock);
        // The same folder and name on this machine, on another machine, and on a drive this
        // machine does not have.
        mine = add(u"mine"_qs, u"C"_qs, u"MINE"_qs);
        theirs = add(u"theirs"_qs, u"C"_qs, u"THEIRS"_qs);
        add(u"unknown"_qs, u"E"_qs, u"MINE"_qs);
    }
    qint32 add(const QString &tag, const QString &drive, const QString &volume)
    {
        CatalogRecord row = CatalogueWorld::newRow(tag, drive, kFolder, u"a.jpg"_qs);
        row.set(u"Volume", volume);
        const Status inserted = w.catalogue->insert(row);
        EXPECT_TRUE(inserted) << inserted.error().toStdString();
        return row.id();
    }
    // What each selection of the workers sees: the row IDs of completion and verification, the
    // count of rows to complete, the folder's count and its rows.
    struct Seen {
        QList<qint32> completion, verification;
        qint64 toComplete = -1, folderCount = -1, folderRows = -1;
    };
    Seen seen()
    {
        Catalogue &c = *w.catalogue;
        Seen s;
        for (RowResult r = c.firstToComplete(); r && r->has_value(); r = c.firstToComplete((*r)->id()))
            s.completion << (*r)->id();
        for (RowResult r = c.firstToVerify(); r && r->has_value(); r = c.firstToVerify(VerifyPosition::of(**r)))
            s.verification << (*r)->id();
        s.toComplete = c.countToComplete().value_or(-1);
        s.folderCount = c.countFolderRows(u'C', kFolder, {u".jpg"_qs}).value_or(-1);
        s.folderRows = c.rowsOfFolder(CatalogueWorld::folderTag(u"C"_qs, kFolder)).value_or(QVector<CatalogRecord>()).size();
        return s;
    }

    bool server() const { return GetParam() != Engine::Sqlite; }

    std::unique_ptr<RowOwnership> ownership;
    qint32 mine = 0;
    qint32 theirs = 0;   // drive C under another label: this drive before a relabel, or another machine's
};

TEST_P(SharedCatalogueTest, SelectionsTakeOnlyTheRowsOfThisMachinesDrivesAndLabels)
{
    // Without an ownership every row is taken: the fixture holds the other machine's rows.
    const Seen all = seen();
    EXPECT_EQ(all.completion.size(), 3);
    EXPECT_EQ(all.folderCount, 2);

    w.catalogue->setOwnership(ownership.get());
    const Seen own = seen();
    const Result<QVector<RelabelledRows>> relabelled = w.catalogue->relabelledRows();
    ASSERT_TRUE(relabelled) << relabelled.error().toStdString();
    if (server()) {
        EXPECT_EQ(own.completion, QList<qint32>{mine});
        EXPECT_EQ(own.verification, QList<qint32>{mine});
        EXPECT_EQ(own.toComplete, 1);
        EXPECT_EQ(own.folderCount, 1) << "another machine's rows of the same folder stood in for this machine's files";
        EXPECT_EQ(own.folderRows, 1) << "weeding would check another machine's rows against this machine's files";
        // Left alone, but counted for the log and the status.
        ASSERT_EQ(relabelled->size(), 1);
        EXPECT_EQ((*relabelled)[0].drive, u'C');
        EXPECT_EQ((*relabelled)[0].label, u"THEIRS");
        EXPECT_EQ((*relabelled)[0].driveLabel, u"MINE");
        EXPECT_EQ((*relabelled)[0].rows, 1);
    } else {
        // One machine's catalogue: a relabelled fixed drive keeps its rows looked after.
        EXPECT_EQ(own.completion, (QList<qint32>{mine, theirs}));
        EXPECT_EQ(own.verification, (QList<qint32>{mine, theirs}));
        EXPECT_EQ(own.toComplete, 2);
        EXPECT_EQ(own.folderCount, 2);
        EXPECT_EQ(own.folderRows, 2);
        EXPECT_TRUE(relabelled->isEmpty());
    }
}

TEST_P(SharedCatalogueTest, ANewMediumInTheDriveOwnsNoneOfTheOldMediumsRows)
{
    w.catalogue->setOwnership(ownership.get());
    QFile drives(w.installed.inst.programFolder() + QStringLiteral("/drives.ini"));
    ASSERT_TRUE(drives.open(QIODevice::WriteOnly | QIODevice::Append));
    drives.write("D - removable - " + w.installed.inst.root().toUtf8() + " - NEW\r\n");
    drives.close();
    add(u"old-medium"_qs, u"D"_qs, u"OLD"_qs);
    const qint32 fresh = add(u"new-medium"_qs, u"D"_qs, u"NEW"_qs);
    w.installed.clock.advanceMs(RowOwnership::kLabelsMs);
    // The label tells removable media apart on every engine.
    EXPECT_EQ(seen().completion, server() ? (QList<qint32>{mine, fresh}) : (QList<qint32>{mine, theirs, fresh}));
}

// Two connections to one server catalogue, as two scanners would hold them.
class TwoScannersTest : public SharedCatalogueTest {
protected:
    void SetUp() override
    {
        SharedCatalogueTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        other = std::make_unique<CatalogueConnection>(w.installed.env, w.host, otherLog);
        ASSERT_TRUE(other->ConnectDatabase()) << otherLog.text().toStdString();
        otherCatalogue = std::make_unique<Catalogue>(*other);
    }
    void TearDown() override
    {
        otherCatalogue.reset();
        other.reset();
    }

    LogBox otherLog;
    std::unique_ptr<CatalogueConnection> other;
    std::unique_ptr<Catalogue> otherCatalogue;
};

TEST_P(TwoScannersTest, ARowClaimedByOneScannerIsLeftToIt)
{
    ServerLocks &first = w.catalogue->locks();
    ServerLocks &second = otherCatalogue->locks();
    ASSERT_TRUE(first.inUse());
    EXPECT_EQ(first.claimRow(mine), ServerLocks::Claim::Taken);
    EXPECT_EQ(second.claimRow(mine), ServerLocks::Claim::HeldElsewhere);
    first.releaseRow(mine);
    EXPECT_EQ(second.claimRow(mine), ServerLocks::Claim::Taken);

    // A claim made inside a transaction ends with it.
    second.releaseRow(mine);
    ASSERT_TRUE(w.catalogue->beginBatch());
    EXPECT_EQ(first.claimRow(mine), ServerLocks::Claim::Taken);
    EXPECT_EQ(second.claimRow(mine), ServerLocks::Claim::HeldElsewhere);
    ASSERT_TRUE(w.catalogue->commitBatch());
    EXPECT_EQ(second.claimRow(mine), ServerLocks::Claim::Taken);
    second.releaseRow(mine);
}

// Another user's catalogue on the same server numbers its rows from 1 as well: a claim on one
// catalogue's row holds up nobody working on the other's row of the same ID.
TEST_P(TwoScannersTest, AClaimHoldsOnlyInItsOwnCatalogue)
{
    CatalogueWorld neighbour;
    ASSERT_TRUE(neighbour.setUp(GetParam())) << neighbour.error.toStdString();
    CatalogRecord row = CatalogueWorld::newRow(u"neighbour"_qs, u"C"_qs, kFolder, u"a.jpg"_qs);
    while (row.id() < mine) {
        row.set(u"FolderAndFileTag", u"neighbour"_qs + QString::number(row.id()));
        ASSERT_TRUE(neighbour.catalogue->insert(row));
    }
    ASSERT_EQ(row.id(), mine);

    for (const auto work : {ServerLocks::RowWork::Completion, ServerLocks::RowWork::Verification}) {
        SCOPED_TRACE(int(work));
        ASSERT_EQ(w.catalogue->locks().claimRow(mine, work), ServerLocks::Claim::Taken);
        EXPECT_EQ(neighbour.catalogue->locks().claimRow(mine, work), ServerLocks::Claim::Taken);
        EXPECT_EQ(otherCatalogue->locks().claimRow(mine, work), ServerLocks::Claim::HeldElsewhere);
        w.catalogue->locks().releaseRow(mine, work);
        neighbour.catalogue->locks().releaseRow(mine, work);
    }
}

TEST_P(TwoScannersTest, ANewRowAnotherScannerAddedFirstIsNotAddedAgain)
{
    // Both scanners looked the shared file up and found no row; the other one wrote first.
    const CatalogRecord shared = CatalogueWorld::newRow(u"shared"_qs, u"S"_qs, u"\\Shared\\"_qs, u"s.jpg"_qs);
    RowWriter otherWriter(*otherCatalogue, otherLog, w.installed.clock, RowWriter::FailureText::AddToCatalogue);
    otherWriter.addNew(shared, u"S:\\Shared\\s.jpg"_qs);
    otherWriter.flush();
    ASSERT_EQ(otherWriter.written(), 1);

    RowWriter writer(*w.catalogue, w.log, w.installed.clock, RowWriter::FailureText::AddToCatalogue);
    writer.addNew(shared, u"S:\\Shared\\s.jpg"_qs);
    writer.addNew(CatalogueWorld::newRow(u"own"_qs, u"S"_qs, u"\\Shared\\"_qs, u"t.jpg"_qs), u"S:\\Shared\\t.jpg"_qs);
    writer.flush();
    EXPECT_EQ(writer.written(), 1);
    EXPECT_EQ(writer.alreadyThere(), 1);
    EXPECT_EQ(writer.failed(), 0);
    EXPECT_EQ(w.count(u"filedata"_qs, u"shared"_qs), 1);
    EXPECT_EQ(w.count(u"filedata"_qs, u"own"_qs), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedCatalogueTest, ::testing::Values(Engine::Sqlite, Engine::PostgreSql), EngineName);
// A file catalogue belongs to one machine and takes no locks.
INSTANTIATE_TEST_SUITE_P(Engines, TwoScannersTest, ::testing::Values(Engine::PostgreSql), EngineName);

}  // namespace
