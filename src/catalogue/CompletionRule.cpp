#include "catalogue/CompletionRule.h"

#include "catalogue/CatalogRecord.h"
#include "catalogue/Columns.h"

#include <QStringList>

namespace vantor {

namespace {

// The names that give music data.
const QStringList &musicNameEndings()
{
    static const QStringList endings = {QStringLiteral(".mp3"), QStringLiteral(".wma")};
    return endings;
}

// The file-type tests of the selection are SQL LIKE comparisons, whose treatment of letter case
// and trailing blanks differs between engines. Matching more loosely here can only set aside a
// row that did leave the selection; matching more strictly could let a row that never leaves it
// be taken again on every tick.
bool looselyOfType(const CatalogRecord &row, QStringView group)
{
    return row.text(col::FileType).trimmed().compare(group, Qt::CaseInsensitive) == 0;
}

bool lacksFingerprint(const CatalogRecord &row)
{
    return row.isNull(col::Crc32) || row.isNull(col::Md5);
}

bool lacksPictureMeasures(const CatalogRecord &row)
{
    return looselyOfType(row, u"Photos")
        && (row.isNull(col::Height) || row.isNull(col::AverageR) || row.isNull(col::Pattern));
}

bool lacksMusicData(const CatalogRecord &row)
{
    return looselyOfType(row, u"Music") && row.isNull(col::Seconds);
}

bool givesMusicData(const QString &name)
{
    for (const QString &ending : musicNameEndings())
        if (name.endsWith(ending, Qt::CaseInsensitive))
            return true;
    return false;
}

}  // namespace

QString IncompleteRowsSql(SqlDialect dialect)
{
    return QStringLiteral("((crc32 is null or md5 is null) or (filetype %1 'Photos' and (height is null or average_r "
                          "is null or pattern is null)) or (filetype %1 'Music' and (seconds is null)) )")
        .arg(LikeOperator(dialect));
}

QString CompletionConditionSql(SqlDialect dialect)
{
    QStringList musicNames;
    for (const QString &ending : musicNameEndings())
        musicNames << QStringLiteral("lower(filename) like '%") + ending + u'\'';
    return QStringLiteral("(islocal %1 'Y' and source %1 'Scanned') and ").arg(LikeOperator(dialect))
        + IncompleteRowsSql(dialect)
        + QStringLiteral(" and ((crc32 is null or md5 is null) or (filetype %1 'Photos' and (height is null or "
                         "average_r is null or pattern is null)) or (filetype = 'Music' and seconds is null and (%2)))")
              .arg(LikeOperator(dialect), musicNames.join(QStringLiteral(" or ")));
}

bool StillSelectable(const CatalogRecord &row)
{
    return lacksFingerprint(row) || lacksPictureMeasures(row)
        || (lacksMusicData(row) && givesMusicData(row.text(col::FileName)));
}

QString UnmeasurableCause(const CatalogRecord &row)
{
    if (lacksPictureMeasures(row))
        return QStringLiteral("the picture cannot be decoded");
    if (lacksMusicData(row))
        return QStringLiteral("its music data cannot be read");
    return QStringLiteral("its measures cannot be taken");
}

}  // namespace vantor
