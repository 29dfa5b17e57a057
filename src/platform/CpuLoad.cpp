/*
 * Turns the first line of the stat file into a load percentage by comparing its busy and total
 * counters with those of the previous call.
 */
#include "platform/CpuLoad.h"

#include <QFile>
#include <QList>

namespace vantor {

std::optional<int> CpuLoad::sample()
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = f.readLine(4096);
    if (!line.startsWith("cpu "))
        return std::nullopt;
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 5)
        return std::nullopt;
    quint64 total = 0;
    quint64 idle = 0;
    // Sums at most eight counters after "cpu"; the fourth and fifth are idle and iowait, and the
    // rest count as busy.
    for (int i = 1; i < fields.size() && i <= 8; ++i) {
        bool ok = false;
        const quint64 v = fields[i].toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        total += v;
        if (i == 4 || i == 5)  // idle and iowait
            idle += v;
    }
    const quint64 busy = total - idle;
    std::optional<int> result;
    // A step where the total did not grow or busy fell yields nullopt but still becomes the new
    // baseline. Example: busy up 30 and total up 120 gives 25.
    if (m_hasLast && total > m_lastTotal && busy >= m_lastBusy) {
        const double load = 100.0 * double(busy - m_lastBusy) / double(total - m_lastTotal);
        result = int(load + 0.5);
    }
    m_lastBusy = busy;
    m_lastTotal = total;
    m_hasLast = true;
    return result;
}

}  // namespace vantor
