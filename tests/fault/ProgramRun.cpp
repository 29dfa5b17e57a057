/*
 * Starts the program as a child process with extra environment settings, polls conditions while it
 * runs, and turns its end into a RunResult whose summary helpers and describe() feed test failure
 * messages. The RunningVantor constructor starts the clock and the process. waitUntil and finish
 * let QProcess handle its events, so the finished handler records the end time. finish should be
 * the last call; the destructor kills a program still running.
 */
#include "fault/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace vantor::test {

void Note(const QString &text)
{
    // Flushed at once, so each line shows in order with the rest of the test output.
    std::printf("[fault] %s\n", qPrintable(text));
    std::fflush(stdout);
}

bool ExpectSummaryLine(const RunResult &run, const QString &context)
{
    // Elapsed may be tenths of seconds ("12.3 s"), minutes and seconds ("4:05") or hours too
    // ("1:02:03"); "left" may be "?".
    static const QRegularExpression form(
        QStringLiteral("^Summary: added \\d+, replaced \\d+, completed \\d+, removed \\d+, failed \\d+, unreadable \\d+, "
                       "unmeasurable \\d+, left (\\d+|\\?), "
                       "elapsed (\\d+\\.\\d s|\\d+:\\d\\d|\\d+:\\d\\d:\\d\\d)$"));
    const QString line = run.summaryLine();
    Note(context + QStringLiteral(": summary line: ") + (line.isEmpty() ? QStringLiteral("(none)") : line));
    if (form.match(line).hasMatch())
        return true;
    ADD_FAILURE() << qPrintable(context) << ": no summary line of the form \"Summary: added A, replaced P, "
                  << "completed C, removed R, failed F, unreadable U, unmeasurable M, left L, elapsed T\" on standard error\n" << qPrintable(run.describe());
    return false;
}

// ---- RunResult ----

QString RunResult::summaryLine() const
{
    // MultilineOption makes ^ and $ match at each line of standard error; the first matching line
    // wins, and "" comes back when none matches.
    static const QRegularExpression line(QStringLiteral("^Summary: .*$"), QRegularExpression::MultilineOption);
    return line.match(err).captured(0).trimmed();
}

QString RunResult::summaryText(const QString &word) const
{
    // `word` goes into the pattern unescaped; "left 7" yields "7" and "left ?" yields "?".
    const QRegularExpression count(QStringLiteral("\\b%1 (\\d+|\\?)").arg(word));
    return count.match(summaryLine()).captured(1);
}

std::optional<int> RunResult::summaryCount(const QString &word) const
{
    bool ok = false;
    // toInt fails on both "" and "?", so each gives nullopt.
    const int n = summaryText(word).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

QString RunResult::describe() const
{
    // Tested in this order, so crashed and exitCode are read only for a run that started and
    // finished.
    QString text = !started ? QStringLiteral("the program did not start")
                   : !finished ? QStringLiteral("still running at the deadline (killed)")
                   : crashed  ? QStringLiteral("ended by a signal")
                              : QStringLiteral("exit status %1").arg(exitCode);
    text += QStringLiteral(" after %1 s").arg(seconds, 0, 'f', 1);
    // Only the tails are kept, which keeps failure messages short.
    text += QStringLiteral("\n--- standard error (end) ---\n") + err.right(1500);
    text += QStringLiteral("\n--- standard output (end) ---\n") + out.right(2500);
    return text;
}

// ---- RunningVantor ----

RunningVantor::RunningVantor(const QString &program, const QStringList &arguments, const QStringList &environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &assignment : environment) {
        const qsizetype eq = assignment.indexOf(u'=');
        // Each "NAME=value" adds to or overrides the inherited environment; text after the first
        // '=' is the value, even if it holds more '='.
        env.insert(assignment.left(eq), assignment.mid(eq + 1));
    }
    m_process.setProcessEnvironment(env);
    // The end is noted when it is seen (inside any wait), not when finish() is called.
    QObject::connect(&m_process, &QProcess::finished, [this] { m_endMs = m_clock.elapsed(); });
    m_clock.start();
    m_process.start(program, arguments);
    // If the start fails, finish returns a result with only started false.
    m_started = m_process.waitForStarted(30000);
}

RunningVantor::~RunningVantor()
{
    if (running()) {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
}

bool RunningVantor::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (condition())
            return true;
        // The end may have produced what the condition waits for, so it gets one last try.
        if (!running())
            return condition();
        // Besides pausing for up to 20 ms, this lets QProcess read the pipes and run the finished
        // handler.
        m_process.waitForFinished(20);
    }
    return false;
}

bool RunningVantor::hasOpen(const QString &path) const
{
    // Links are resolved to match the /proc links; a missing file gives an empty target, which
    // never matches.
    const QByteArray target = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid());
    const QStringList entries = QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : entries) {
        char link[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds + u'/' + fd).constData(), link, sizeof link);
        // readlink adds no terminator, so exactly n bytes are compared.
        if (n > 0 && QByteArray(link, int(n)) == target)
            return true;
    }
    return false;
}

void RunningVantor::signal(int signalNumber)
{
    // The pid check keeps kill from getting 0, which would signal the whole process group.
    if (running() && pid() > 0)
        ::kill(pid_t(pid()), signalNumber);
}

RunResult RunningVantor::finish(int timeoutMs)
{
    RunResult r;
    r.started = m_started;
    if (!m_started)
        return r;
    r.finished = !running() || m_process.waitForFinished(timeoutMs);
    if (!r.finished) {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    // The end time seen by the handler is preferred; e.g. an end seen at 4200 ms gives 4.2 s,
    // however late finish is called.
    r.seconds = double(m_endMs >= 0 ? m_endMs : m_clock.elapsed()) / 1000.0;
    r.crashed = m_process.exitStatus() != QProcess::NormalExit;
    // A signal end has no meaningful exit code, so -1 is stored.
    r.exitCode = r.crashed ? -1 : m_process.exitCode();
    r.out = QString::fromLocal8Bit(m_process.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(m_process.readAllStandardError());
    return r;
}

}  // namespace vantor::test
