/*
 * Checks that Result<T> holds either a value or a failure reason, each case read through ok(),
 * bool, value_or, error() and comparison with a plain value. A failure without words reports
 * "Unknown error".
 */
#include "platform/Result.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vantor;

TEST(Result, CarriesTheValueOrTheReason)
{
    const struct {
        const char *name;
        Result<qint64> result;
        bool ok;
        qint64 valueOr;
        const char *error;
    } cases[] = {
        {"value", Result<qint64>(7), true, 7, ""},
        {"zero is a value", Result<qint64>(0), true, 0, ""},
        {"failure", Result<qint64>(Failure(QStringLiteral("disk I/O error"))), false, -1, "disk I/O error"},
        {"failure without words", Result<qint64>(Failure(QString())), false, -1, "Unknown error"},
        {"errno", Result<qint64>(FailureFromErrno(EACCES)), false, -1, "Permission denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.ok(), c.ok);
        EXPECT_EQ(bool(c.result), c.ok);
        EXPECT_EQ(c.result.value_or(-1), c.valueOr);
        EXPECT_EQ(c.result.error(), QString::fromLatin1(c.error));
        // Comparing with a plain value is true only when a value is held; failures carry -1 in
        // valueOr and must compare false.
        EXPECT_EQ(c.result == c.valueOr, c.ok);
    }
}

TEST(Result, AnEmptyValueIsStillASuccess)
{
    // An empty optional is still a held value, so ok() is true.
    const Result<std::optional<QString>> none = std::optional<QString>();
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
    Result<QString> text = QStringLiteral("a");
    // Access through -> is mutable: the append changes the stored string.
    text->append(u'b');
    EXPECT_EQ(*text, QStringLiteral("ab"));
}

TEST(Status, SucceedsUnlessGivenAReason)
{
    const Status done;
    EXPECT_TRUE(done.ok());
    EXPECT_TRUE(done.error().isEmpty());
    const Status failed = FailureFromErrno(ENOSPC);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error(), QStringLiteral("No space left on device"));
}
