#pragma once
// One run of the real `vantor` program as a child process: started, watched while a scenario
// does something bad to it, and ended; and what it wrote (exit status, summary line).
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantor::test {

// The end of one run of the program.
struct RunResult {
    bool started = false;
    bool finished = false;       // false: still running at the deadline (it was then killed)
    bool crashed = false;        // ended by a signal
    int exitCode = -1;
    double seconds = 0;          // from start to end
    QString out;
    QString err;

    // The "Summary: ..." line of standard error, "" when there is none.
    QString summaryLine() const;
    // The count after `word` ("added", "completed", "removed", "failed", "left") on the summary
    // line as written ("12", or "?" for a count the program could not make); "" without one.
    QString summaryText(const QString &word) const;
    // The same as a number; nullopt without a line or when the count is "?".
    std::optional<int> summaryCount(const QString &word) const;
    // Exit status and the tail of both outputs, for failure messages.
    QString describe() const;
};

// A started program. Its output is read whenever the rig waits on it (waitUntil, finish),
// which keeps the pipes from filling: the program writes only a few lines per file.
class RunningVantor {
public:
    RunningVantor(const QString &program, const QStringList &arguments, const QStringList &environment);
    ~RunningVantor();
    RunningVantor(const RunningVantor &) = delete;
    RunningVantor &operator=(const RunningVantor &) = delete;

    bool started() const { return m_started; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    // Waits until `condition` holds (true) or the program ends or `timeoutMs` passes (false);
    // the condition is tried about every 20 ms.
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
    // Whether the program has the file at `path` open now (read from /proc).
    bool hasOpen(const QString &path) const;
    void signal(int signalNumber);
    // Milliseconds since the start.
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    // Waits for the end (killing the program at the deadline) and collects what it wrote.
    RunResult finish(int timeoutMs = 120000);

private:
    QProcess m_process;
    bool m_started = false;
    QElapsedTimer m_clock;
    qint64 m_endMs = -1;
};

// Prints one line of what a scenario did or saw ("[fault] ..."), so that a run of the program
// tells its story whether the checks pass or not.
void Note(const QString &text);
// Checks the summary line of a --once run: present, of the agreed form
// ("Summary: added A, replaced P, completed C, removed R, failed F, unreadable U, unmeasurable M, left L"). Failures name `context`.
bool ExpectSummaryLine(const RunResult &run, const QString &context);

}  // namespace vantor::test
