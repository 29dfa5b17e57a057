/*
 * Keeps a row as two ordered lists of column/value pairs: the values read and the assignments not
 * yet written. Reads look in the assignments first, and settleAssigned folds them into the read
 * values once they have been written.
 */
#include "catalogue/CatalogRecord.h"

#include "catalogue/Columns.h"

#include <algorithm>
#include <cstdint>

namespace vantor {

namespace {

template <typename Pairs>
auto findColumn(Pairs &pairs, QStringView column)
{
    // Names of different length never match; the case-blind comparison runs only for the rest.
    return std::find_if(pairs.begin(), pairs.end(), [column](const auto &p) {
        return p.first.size() == column.size() && QStringView(p.first).compare(column, Qt::CaseInsensitive) == 0;
    });
}

}  // namespace

QVariant CatalogRecord::value(QStringView column) const
{
    // An assignment not yet written back is what the row holds now.
    const auto a = findColumn(m_assigned, column);
    if (a != m_assigned.end())
        return a->second;
    const auto f = findColumn(m_fields, column);
    return f != m_fields.end() ? f->second : QVariant();
}

bool CatalogRecord::isNull(QStringView column) const
{
    const QVariant v = value(column);
    // A column missing from the row and a NULL value both count as null.
    return !v.isValid() || v.isNull();
}

void CatalogRecord::set(QStringView column, const QVariant &v)
{
    const auto a = findColumn(m_assigned, column);
    if (a != m_assigned.end())
        a->second = v;
    else
        m_assigned.push_back({column.toString(), v});
}

void CatalogRecord::settleAssigned(const QVariant &id)
{
    // Appended after the other assignments, so the merge below writes it last.
    if (id.isValid() && !id.isNull())
        m_assigned.push_back({col::ID.toString(), id});
    // A row with nothing read (one just added) takes the assignments whole, in their order.
    if (m_fields.isEmpty()) {
        m_fields.swap(m_assigned);
        return;
    }
    for (auto &[column, value] : m_assigned) {
        const auto f = findColumn(m_fields, column);
        if (f != m_fields.end())
            f->second = std::move(value);
        else
            m_fields.push_back({std::move(column), std::move(value)});
    }
    m_assigned.clear();
}

qint32 CatalogRecord::id() const
{
    bool ok = false;
    const qint64 v = value(col::ID).toLongLong(&ok);
    // A value that is not a number or falls outside 32 bits gives 0. Example: 3000000000 gives 0.
    return ok && v >= INT32_MIN && v <= INT32_MAX ? qint32(v) : 0;
}

QString CatalogRecord::fullPath() const
{
    // No separator is inserted between the parts. Example: "C", "\Photos\" and "a.jpg" give
    // "C:\Photos\a.jpg".
    return text(col::Drive) + u':' + text(col::FileFolder) + text(col::FileName);
}

}  // namespace vantor
