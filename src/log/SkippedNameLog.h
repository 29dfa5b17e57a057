#pragma once
// Says in the log which names a folder listing left out (a backslash in a name, bytes that are
// not valid UTF-8), one line per name with the reason. A folder the scanner visits again and
// again would repeat the same lines at every visit, so each name is logged once per run of the
// program.
#include "platform/FileLayer.h"

#include <QSet>
#include <QString>

namespace vantor {

class LogBox;

class SkippedNameLog {
public:
    // `log` may be null (nothing is logged); it must outlive this object.
    explicit SkippedNameLog(LogBox *log) : m_log(log) {}

    // Logs the names of `skipped`, left out of a listing of `winFolder`, not logged before.
    void report(const QString &winFolder, const SkippedNames &skipped);

private:
    LogBox *m_log;
    QSet<QString> m_logged;
};

}  // namespace vantor
