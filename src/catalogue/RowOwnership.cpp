#include "catalogue/RowOwnership.h"

#include "platform/Clock.h"
#include "platform/DriveTable.h"

#include <QStringList>

namespace vantor {

RowOwnership::RowOwnership(const DriveTable &drives, const IClock &clock) : m_drives(drives), m_clock(clock)
{
}

QString RowOwnership::clause(QVariantList &values) const
{
    if (!m_read || m_clock.elapsedMs() - m_readAt >= kLabelsMs)
        refresh();
    values += m_values;
    return m_clause;
}

void RowOwnership::refresh() const
{
    QStringList parts;
    m_values.clear();
    for (const QChar letter : m_drives.letters()) {
        const QString label = m_drives.labelOf(letter);
        m_values << QString(letter.toUpper()) << QString(letter.toLower());
        if (label.isEmpty()) {
            parts << QStringLiteral("(Drive in (?, ?) and (Volume is null or Volume = ''))");
        } else {
            m_values << label;
            parts << QStringLiteral("(Drive in (?, ?) and Volume = ?)");
        }
    }
    m_clause = parts.isEmpty() ? QStringLiteral(" and 1 = 0")
                               : QStringLiteral(" and (") + parts.join(QStringLiteral(" or ")) + u')';
    m_readAt = m_clock.elapsedMs();
    m_read = true;
}

}  // namespace vantor
