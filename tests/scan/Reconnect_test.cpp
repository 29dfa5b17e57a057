// The scanner's reactions to a reconnect: the one decision that start-up, the gate's rebuild,
// a database switch and a command-line retry all take.
#include "platform/WindowActions.h"
#include "scan/Reconnect.h"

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
