/*
 * Builds and caches the SQL conditions that pick this scanner's rows, from the drive table.
 * clause() and fixedDrives() call refresh() when nothing was read yet or the reading is kLabelsMs
 * old. They then hand out the shared or one-machine condition, or the fixed drives. refresh()
 * reads every drive's label and type in one loop, so both conditions and the list come from the
 * same reading.
 */
#include "catalogue/RowOwnership.h"

#include "platform/Clock.h"
#include "platform/DriveTable.h"

#include <QStringList>

namespace vantor {

namespace {

bool HoldsMedia(DriveType type)
{
    return type == DriveRemovable || type == DriveCdRom;
}

}  // namespace

RowOwnership::RowOwnership(const DriveTable &drives, const IClock &clock) : m_drives(drives), m_clock(clock)
{
}

QString RowOwnership::clause(QVariantList &values, bool shared) const
{
    if (!m_read || m_clock.elapsedMs() - m_readAt >= kLabelsMs)
        refresh();
    const Clause &c = shared ? m_shared : m_oneMachine;
    // Values are appended, since the caller's statement may already hold bound values ahead of
    // this fragment.
    values += c.values;
    return c.text;
}

QVector<RowOwnership::FixedDrive> RowOwnership::fixedDrives() const
{
    if (!m_read || m_clock.elapsedMs() - m_readAt >= kLabelsMs)
        refresh();
    return m_fixed;
}

void RowOwnership::refresh() const
{
    QStringList shared;
    QStringList oneMachine;
    m_shared.values.clear();
    m_oneMachine.values.clear();
    m_fixed.clear();
    for (const QChar letter : m_drives.letters()) {
        const QString label = m_drives.labelOf(letter);
        const QVariantList letters{QString(letter.toUpper()), QString(letter.toLower())};
        QString byLabel;
        QVariantList byLabelValues = letters;
        if (label.isEmpty()) {
            byLabel = QStringLiteral("(Drive in (?, ?) and (Volume is null or Volume = ''))");
        } else {
            byLabel = QStringLiteral("(Drive in (?, ?) and Volume = ?)");
            byLabelValues << label;
        }
        shared << byLabel;
        m_shared.values += byLabelValues;
        if (HoldsMedia(m_drives.typeOf(letter))) {
            oneMachine << byLabel;
            m_oneMachine.values += byLabelValues;
        } else {
            oneMachine << QStringLiteral("Drive in (?, ?)");
            m_oneMachine.values += letters;
            m_fixed.append({letter.toUpper(), label});
        }
    }
    const auto joined = [](const QStringList &parts) {
        // No drives gives " and 1 = 0", which matches no row; two drives give " and (A or B)".
        return parts.isEmpty() ? QStringLiteral(" and 1 = 0") : QStringLiteral(" and (") + parts.join(QStringLiteral(" or ")) + u')';
    };
    m_shared.text = joined(shared);
    m_oneMachine.text = joined(oneMachine);
    m_readAt = m_clock.elapsedMs();
    m_read = true;
}

}  // namespace vantor
