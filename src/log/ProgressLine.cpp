/*
 * Formats a one-line progress report and redraws it in place on a terminal, rate-limited by the
 * injected clock. show() resets the start time whenever `what` changes and skips rewrites closer
 * together than kRewriteMs, except the final one. It wraps each line in a carriage return and an
 * erase to the end of the line. clear() blanks the line only if one was drawn.
 */
#include "log/ProgressLine.h"

#include "platform/Clock.h"

namespace vantor {

namespace {

const QString kRewrite = QStringLiteral("\r");
const QString kEraseToEnd = QStringLiteral("\x1b[K");
// Speed and time left wait for this much time, so the first file's figures mislead nobody.
constexpr qint64 kSettleMs = 1000;

}  // namespace

QString ElapsedText(qint64 ms)
{
    if (ms < 60000)
        return QString::number(double(ms) / 1000.0, 'f', 1) + QStringLiteral(" s");
    const qint64 seconds = ms / 1000;
    // Minutes wrap at 60 because the hour form below builds its own fields; e.g. 3723000 ms gives
    // 1:02:03.
    const QString minSec = QStringLiteral("%1:%2").arg((seconds / 60) % 60).arg(seconds % 60, 2, 10, QChar(u'0'));
    if (seconds < 3600)
        return minSec;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString ProgressLine::Text(const QString &what, qint64 done, qint64 total, qint64 bytes, qint64 elapsedMs)
{
    QString text = what + QStringLiteral(": ") + QString::number(done) + QStringLiteral(" of ") + QString::number(total);
    if (elapsedMs < kSettleMs || done <= 0)
        return text;
    const double mbPerSecond = double(bytes) / (1024.0 * 1024.0) / (double(elapsedMs) / 1000.0);
    text += QStringLiteral(", ") + QString::number(mbPerSecond, 'f', 1) + QStringLiteral(" MB/s");
    if (total > done) {
        // Assumes the rate so far continues: 12 of 340 done in 2928 ms leaves 2928*328/12 = 80032
        // ms, shown as 1:20.
        const qint64 leftMs = qint64(double(elapsedMs) * double(total - done) / double(done));
        text += QStringLiteral(", ") + ElapsedText(leftMs) + QStringLiteral(" left");
    }
    return text;
}

ProgressLine::ProgressLine(const IClock &clock, std::function<void(const QString &)> write, bool terminal)
    : m_clock(clock), m_write(std::move(write)), m_terminal(terminal)
{
}

void ProgressLine::show(const QString &what, qint64 done, qint64 total, qint64 bytes)
{
    if (!m_terminal)
        return;
    const qint64 now = m_clock.elapsedMs();
    if (what != m_what) {
        m_what = what;
        m_startMs = now;
        m_shownMs = -1;
    }
    // done < total lets the final update through at once, so the finished count is drawn.
    if (m_shownMs >= 0 && now - m_shownMs < kRewriteMs && done < total)
        return;
    m_shownMs = now;
    m_write(kRewrite + Text(what, done, total, bytes, now - m_startMs) + kEraseToEnd);
    m_onScreen = true;
}

void ProgressLine::clear()
{
    if (!m_onScreen)
        return;
    m_write(kRewrite + kEraseToEnd);
    m_onScreen = false;
}

}  // namespace vantor
