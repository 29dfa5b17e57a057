// The manual page, the README and the shell completion against the command line's own table:
// every option, exit status and file the program knows is described, and no option is described
// that the program does not know.
#include "app/CommandLine.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

// Reads a file under the source tree as UTF-8 and returns an empty string when it cannot be
// opened. That is why each test asserts its text is not empty first: a missing file then stops the
// test at once, instead of reporting every option as lacking.
QString readSource(const char *relative)
{
    QFile file(QStringLiteral(VANTOR_SOURCE_DIR "/") + QString::fromLatin1(relative));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text of a manual page section: from ".SH NAME" to the next ".SH".
QString manSection(const QString &page, const QString &name)
{
    // The match includes the heading itself, so the returned text starts with ".SH OPTIONS" for
    // name "OPTIONS". An absent heading gives an empty string, and every check against that
    // section then fails.
    const qsizetype start = page.indexOf(QStringLiteral(".SH ") + name);
    if (start < 0)
        return QString();
    // The search starts one past the heading so that it skips the section's own ".SH". The leading
    // newline means only a heading at the start of a line ends the section. With no later heading,
    // mid(start, -1) takes the rest of the page.
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    return page.mid(start, end < 0 ? -1 : end - start);
}

// The options a text names ("--home", or "\-\-home" in roff).
QSet<QString> optionsNamed(QString text)
{
    // roff writes each hyphen as "\-", so "\-\-home" becomes "--home" before matching. README and
    // completion text, which have no such escapes, pass through unchanged.
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    QSet<QString> names;
    // The lookbehind refuses a match that follows a word character or a hyphen, so "a--b" and
    // "---x" name no option. A name must start with a lowercase letter and may go on with letters
    // and hyphens: "--scan-now," yields "--scan-now" and "--json." yields "--json". The pattern is
    // static, so it is compiled once.
    static const QRegularExpression option(QStringLiteral(R"((?<![\w-])--[a-z][a-z-]*)"));
    for (auto match = option.globalMatch(text); match.hasNext();)
        names.insert(match.next().captured());
    return names;
}

// This is the set every document is checked against: each name from Options(), plus "--monitor"
// added by hand. The SYNOPSIS check exempts that one name.
QSet<QString> known()
{
    QSet<QString> names{QStringLiteral("--monitor")};   // the other name of --follow
    for (const OptionEntry &option : Options())
        names.insert(option.name);
    return names;
}

}  // namespace

TEST(Documentation, TheManualPageDescribesTheCommandLineAsItIs)
{
    const QString page = readSource("packaging/vantor.1.in");
    ASSERT_FALSE(page.isEmpty());
    const QString options = manSection(page, QStringLiteral("OPTIONS"));
    const QString synopsis = manSection(page, QStringLiteral("SYNOPSIS"));
    const QSet<QString> described = optionsNamed(options);
    // This loop checks that the documents describe everything the program knows. The loop after it
    // checks the other direction: any option the page names must be known to the program.
    for (const QString &name : known()) {
        EXPECT_TRUE(described.contains(name)) << "OPTIONS lacks " << qPrintable(name);
        EXPECT_TRUE(optionsNamed(synopsis).contains(name) || name == u"--monitor")
            << "SYNOPSIS lacks " << qPrintable(name);
    }
    // OPTIONS and SYNOPSIS are joined and checked as one text, so an unknown option in either
    // section fails.
    for (const QString &name : optionsNamed(options + synopsis))
        EXPECT_TRUE(known().contains(name)) << "the manual page describes an unknown option " << qPrintable(name);

    const QString statuses = manSection(page, QStringLiteral("EXIT STATUS"));
    // Each status must appear as a tagged paragraph whose bold tag is the number alone, e.g.
    // ".TP\n.B 2\n" for status 2. A number that only occurs in prose therefore does not count.
    for (const ExitStatusEntry &status : ExitStatuses())
        EXPECT_TRUE(statuses.contains(QStringLiteral(".TP\n.B %1\n").arg(status.status)))
            << "EXIT STATUS lacks " << status.status;
    const QString files = manSection(page, QStringLiteral("FILES"));
    // Each file name must stand on its own ".I" line, ended by the newline, so a longer name that
    // merely starts with it does not satisfy the check.
    for (const FileEntry &file : Files())
        EXPECT_TRUE(files.contains(QStringLiteral(".I ") + file.name + u'\n')) << "FILES lacks " << qPrintable(file.name);
    // The single runs' summary line as the program prints it.
    EXPECT_TRUE(page.contains(QStringLiteral("left L, elapsed T")));
}

TEST(Documentation, TheReadmeAndTheCompletionNameEveryOption)
{
    const QString readme = readSource("README.md");
    const QString completion = readSource("packaging/vantor.bash-completion");
    ASSERT_FALSE(readme.isEmpty());
    ASSERT_FALSE(completion.isEmpty());
    const QSet<QString> inReadme = optionsNamed(readme);
    const QSet<QString> completed = optionsNamed(completion);
    for (const QString &name : known()) {
        EXPECT_TRUE(inReadme.contains(name)) << "README lacks " << qPrintable(name);
        EXPECT_TRUE(completed.contains(name)) << "the completion lacks " << qPrintable(name);
    }
    // Unknown options are looked for only in the completion. The README is checked only for
    // completeness.
    for (const QString &name : completed)
        EXPECT_TRUE(known().contains(name)) << "the completion offers an unknown option " << qPrintable(name);
    // Each status must open a Markdown table row at the start of a line, e.g. "\n| 1 | " for
    // status 1, so the number has to be the first cell.
    for (const ExitStatusEntry &status : ExitStatuses())
        EXPECT_TRUE(readme.contains(QStringLiteral("\n| %1 | ").arg(status.status))) << "README lacks status " << status.status;
    for (const FileEntry &file : Files())
        EXPECT_TRUE(readme.contains(u'`' + file.name + u'`')) << "README lacks " << qPrintable(file.name);
}

TEST(Documentation, TheHelpIsWrittenFromTheTable)
{
    // The usage text is built from the same table. Each option must appear after two spaces, the
    // indentation of a help line.
    const QString help = UsageText();
    for (const OptionEntry &option : Options())
        EXPECT_TRUE(help.contains(QStringLiteral("  ") + option.name)) << qPrintable(option.name);
    for (const ExitStatusEntry &status : ExitStatuses())
        EXPECT_TRUE(help.contains(QStringLiteral("%1  %2").arg(status.status, 2).arg(status.meaning)));
}
