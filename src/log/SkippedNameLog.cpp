/*
 * Writes each skipped name's description to the log as one CR LF line, remembering every line in
 * m_logged so that a repeat is dropped.
 */
#include "log/SkippedNameLog.h"

#include "log/LogBox.h"

namespace vantor {

void SkippedNameLog::report(const QString &winFolder, const SkippedNames &skipped)
{
    if (!m_log)
        return;
    for (const SkippedName &name : skipped) {
        const QString line = name.describe(winFolder);
        if (!m_logged.contains(line)) {
            m_logged.insert(line);
            m_log->AppendLog(line + QStringLiteral("\r\n"));
        }
    }
}

}  // namespace vantor
