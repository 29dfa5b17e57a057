/*
 * Turns the main window's progress into plain lines on a stream. Each folderVisited signal is
 * written at once as a "Scanned" line. A very coarse five-minute timer calls reportCompleted,
 * which writes only how much the null-data pass's completed count has grown since the last line.
 * m_since holds the HH:mm time from which the next completed line counts, and each line is flushed
 * so it appears without delay.
 */
#include "app/Journal.h"

#include "app/frmMAIN.h"
#include "catalogue/NullDataPass.h"
#include "platform/Clock.h"
#include "platform/Printable.h"

namespace vantor {

namespace {

QString clockTime(const IClock &clock)
{
    return clock.now().toString(QStringLiteral("HH:mm"));
}

}  // namespace

Journal::Journal(frmMAIN &main, std::FILE *out) : QObject(&main), m_main(main), m_out(out)
{
    m_since = clockTime(main.env.clock);
    connect(&main, &frmMAIN::folderVisited, this,
            [this](const QString &folder, int added, int replaced, int removed) {
                write(visitLine(folder, added, replaced, removed));
            });
    // A coarse timer: the line is late by seconds at most, and the process wakes no more for it.
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    m_timer.setInterval(kCompletedEveryMs);
    connect(&m_timer, &QTimer::timeout, this, &Journal::reportCompleted);
    m_timer.start();
}

QString Journal::visitLine(const QString &folder, int added, int replaced, int removed)
{
    return QStringLiteral("Scanned %1 - %2 added, %3 replaced, %4 removed")
        .arg(PrintableText(folder))
        .arg(added)
        .arg(replaced)
        .arg(removed);
}

QString Journal::completedLine(int completed, const QString &sinceTime)
{
    return QStringLiteral("Completed %1 row%2 since %3").arg(completed).arg(completed == 1 ? "" : "s", sinceTime);
}

void Journal::reportCompleted()
{
    const int completed = m_main.nullData().sinceStart().completed;
    const QString now = clockTime(m_main.env.clock);
    // Example: with 10 already reported and 14 now, it writes "Completed 4 rows since" the old
    // m_since. A count that falls writes nothing and simply becomes the new baseline.
    if (completed > m_completedReported)
        write(completedLine(completed - m_completedReported, m_since));
    if (completed != m_completedReported)
        m_since = now;
    m_completedReported = completed;
}

void Journal::write(const QString &line)
{
    std::fputs((line + u'\n').toLocal8Bit().constData(), m_out);
    std::fflush(m_out);
}

}  // namespace vantor
