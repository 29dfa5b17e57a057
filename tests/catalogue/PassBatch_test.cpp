// The null-data pass's batches against real catalogues: a committed batch keeps its rows and
// hands its counts to the run, an undone one leaves neither rows nor counts nor cursors behind,
// and a batch ends after its rows or its time on the clock.
#include "CatalogueWorld.h"
#include "catalogue/PassBatch.h"

#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;

namespace {

class PassBatchTest : public CatalogueWorldTest {
protected:
    bool insert(const QString &tag)
    {
        CatalogRecord r = CatalogueWorld::newRow(tag, u"C"_qs, u"\\Photos\\"_qs, tag + u".jpg"_qs);
        return w.catalogue->insert(r).ok();
    }
};

TEST_P(PassBatchTest, ACommittedBatchCountsAndAnUndoneOneLeavesNothing)
{
    PassBatch batch(*w.catalogue, w.installed.clock);
    PassCounts run;
    int cursor = 0;
    int undos = 0;

    batch.open([&] {
        cursor = 0;
        ++undos;
    });
    ASSERT_TRUE(batch.isOpen());
    ASSERT_TRUE(insert(u"kept"_qs));
    cursor = 1;
    ++batch.counts(run).completed;
    EXPECT_EQ(run.completed, 0) << "counted in the batch until it is committed";
    EXPECT_TRUE(batch.close(run));
    EXPECT_EQ(run.completed, 1);

    batch.open([&] {
        cursor = 1;
        ++undos;
    });
    ASSERT_TRUE(insert(u"undone"_qs));
    cursor = 2;
    ++batch.counts(run).deleted;
    batch.spoil();
    EXPECT_FALSE(batch.close(run));
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(cursor, 1);
    EXPECT_EQ(run.deleted, 0);
    EXPECT_FALSE(batch.spoilt());
    EXPECT_EQ(w.count(u"filedata"_qs, u"kept"_qs), 1);
    EXPECT_EQ(w.count(u"filedata"_qs, u"undone"_qs), 0);

    // Without an open batch a failure belongs to its own row: nothing is undone.
    batch.spoil();
    EXPECT_FALSE(batch.spoilt());
    ++batch.counts(run).skipped;
    EXPECT_EQ(run.skipped, 1);
    EXPECT_TRUE(batch.close(run));
    EXPECT_EQ(undos, 1);
}

TEST_P(PassBatchTest, EndsAfterItsRowsOrItsTimeOnTheClock)
{
    struct Case {
        const char *name;
        qint64 msPerStep;
        int stepsToFull;
    };
    for (const Case &c : {Case{"no time passes", 0, PassBatch::kRows},
                          Case{"each step takes a tenth", PassBatch::kMs / 10, 10},
                          Case{"one step takes it all", PassBatch::kMs, 1}}) {
        SCOPED_TRACE(c.name);
        PassBatch batch(*w.catalogue, w.installed.clock);
        PassCounts run;
        batch.open({});
        int steps = 0;
        bool full = false;
        while (!full && steps < PassBatch::kRows + 1) {
            w.installed.clock.advanceMs(c.msPerStep);
            full = batch.stepDone();
            ++steps;
        }
        EXPECT_EQ(steps, c.stepsToFull);
        EXPECT_TRUE(batch.close(run));
        EXPECT_FALSE(batch.stepDone()) << "no batch open, nothing to end";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, PassBatchTest, ::testing::Values(Engine::Sqlite, Engine::PostgreSql), EngineName);

}  // namespace
