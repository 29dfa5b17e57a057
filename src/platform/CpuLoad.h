#pragma once
// The average processor load, from the counters of /proc/stat.
#include <QString>
#include <optional>

namespace vantor {

class CpuLoad {
public:
    explicit CpuLoad(QString statPath = QStringLiteral("/proc/stat")) : m_path(std::move(statPath)) {}
    // Reads the counters and returns the load in percent (0 to 100) over the time since the
    // previous call; nullopt at the first call and when the counters cannot be read.
    std::optional<int> sample();

private:
    QString m_path;
    quint64 m_lastBusy = 0;
    quint64 m_lastTotal = 0;
    bool m_hasLast = false;
};

}  // namespace vantor
