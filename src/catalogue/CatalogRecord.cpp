#include "catalogue/CatalogRecord.h"

namespace vantor {

namespace {

template <typename Pairs>
auto findColumn(Pairs &pairs, QStringView column)
{
    return std::find_if(pairs.begin(), pairs.end(), [column](const auto &p) {
        return QStringView(p.first).compare(column, Qt::CaseInsensitive) == 0;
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

qint32 CatalogRecord::id() const
{
    bool ok = false;
    const qint64 v = value(u"ID").toLongLong(&ok);
    return ok && v >= INT32_MIN && v <= INT32_MAX ? qint32(v) : 0;
}

QString CatalogRecord::fullPath() const
{
    return text(u"Drive") + u':' + text(u"filefolder") + text(u"FileName");
}

}  // namespace vantor
