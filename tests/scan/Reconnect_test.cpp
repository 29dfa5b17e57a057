// The scanner's reactions to a reconnect: the one decision that start-up, the gate's rebuild,
// a database switch and a command-line retry all take.
#include "platform/WindowActions.h"
#include "scan/Reconnect.h"
#include "support/CatalogueFixture.h"
#include "support/Installation.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

using R = ReconnectResult;
using A = ReconnectReaction;

struct Case {
    ReconnectResult result;
    A open, whileSwitching, onRetry;
};

}  // namespace

TEST(Reconnect, EachCauseReactsToEachOutcome)
{
    const Case cases[] = {
        {R::Ok, A::Proceed, A::Proceed, A::Proceed},
        {R::DataSourceFailed, A::UnloadAndEnd, A::UnloadAndEnd, A::GiveUp},
        {R::ConnectFailed, A::ShutdownNow, A::ShutdownNow, A::GiveUp},
        {R::Unreachable, A::WaitForCatalogue, A::ShutdownNow, A::TryAgain},
        {R::VersionMismatch, A::OrderlyExit, A::OrderlyExit, A::GiveUp},
        // Start-up and the gate wait for the host; a switch has nothing open to wait in.
        {R::Locked, A::WaitForCatalogue, A::ShutdownNow, A::TryAgain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.result));
        EXPECT_EQ(ReactionTo(c.result, ReconnectCause::Open), c.open);
        EXPECT_EQ(ReactionTo(c.result, ReconnectCause::Switch), c.whileSwitching);
        EXPECT_EQ(ReactionTo(c.result, ReconnectCause::Retry), c.onRetry);
    }
}

TEST(Reconnect, OnlyTheWindowsReactionsCallTheWindow)
{
    QStringList calls;
    WindowActions window;
    window.unloadAndEnd = [&] { calls << QStringLiteral("unload"); };
    window.shutdownNow = [&] { calls << QStringLiteral("shutdown"); };
    window.orderlyExit = [&] { calls << QStringLiteral("exit"); };
    for (const A reaction : {A::Proceed, A::UnloadAndEnd, A::ShutdownNow, A::OrderlyExit, A::WaitForCatalogue,
                             A::TryAgain, A::GiveUp}) {
        const bool taken = TakeReaction(reaction, window);
        EXPECT_EQ(taken, reaction == A::UnloadAndEnd || reaction == A::ShutdownNow || reaction == A::OrderlyExit);
    }
    EXPECT_EQ(calls, (QStringList{QStringLiteral("unload"), QStringLiteral("shutdown"), QStringLiteral("exit")}));
}

namespace {

// A catalogue on either engine with its connection open, as a running scanner has it.
class ReconnectSequence : public ::testing::TestWithParam<test::Engine> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installed.inst.isValid()) << installed.inst.error().toStdString();
        if (!target.open(GetParam(), installed.env, host, log)) {
            if (!target.skipReason.isEmpty())
                GTEST_SKIP() << target.skipReason.toStdString();
            FAIL() << target.error.toStdString();
        }
        test::OdbcSandbox::instance();
    }
    void TearDown() override { target.close(); }
    ReconnectResult reconnect(bool quiet = false)
    {
        return RunReconnect(*target.connection, *target.catalogue, installed.boxes, true, quiet);
    }

    test::InstalledEnv installed;
    HostSettings host;
    LogBox log;
    test::CatalogueFixture target;
};

}  // namespace

// Every step in its order on a live connection, the version check of the catalogue it reaches,
// and the box of the step that failed.
TEST_P(ReconnectSequence, RunsEachStepInOrderAndStopsAtTheFailedOne)
{
    ASSERT_TRUE(installed.inst.hasHostExe());
    log.clear();
    EXPECT_EQ(reconnect(), ReconnectResult::Ok);
    const QString deleting = GetParam() == test::Engine::PostgreSql ? u"Deleting DSN\r\n"_qs : QString();
    EXPECT_EQ(log.text(), u"Closing Connection to Database...\r\n"_qs + deleting
                              + u"Connecting to Database...\r\nC:\\Pellix\\Data\\\r\nOk\r\n"_qs);
    EXPECT_TRUE(installed.boxes.shown().isEmpty());
    EXPECT_TRUE(target.connection->isOpen());

    target.exec(u"update DatabaseStats set AtVersion = '4.00'"_qs);
    EXPECT_EQ(reconnect(), ReconnectResult::VersionMismatch);
    ASSERT_EQ(installed.boxes.shown().size(), 1);
    EXPECT_TRUE(installed.boxes.shown()[0].text.contains(u"(Pellix = 4.0, Database Version = 4.00)"_qs));
}

INSTANTIATE_TEST_SUITE_P(Engines, ReconnectSequence, ::testing::Values(test::Engine::Sqlite, test::Engine::PostgreSql),
                         test::EngineName);
