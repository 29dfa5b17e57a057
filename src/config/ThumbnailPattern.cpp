/*
 * Builds the host's thumbnail wildcard from its spec and type. ThumbnailNames lowers that pattern
 * once, lowers each tested name, and compares the two so letter case never matters.
 */
#include "config/ThumbnailPattern.h"

#include "config/HostSettings.h"
#include "platform/VbText.h"

namespace vantor {

QString ThumbnailPattern(const QString &thumbnailSpec, const QString &type)
{
    const QString none = QString::fromLatin1(kNoThumbnailPattern);
    if (thumbnailSpec.isEmpty())
        return none;
    const QString kind = type.toLower();
    if (kind == u"extension")
        return QStringLiteral("*.") + thumbnailSpec;
    if (kind == u"prefix")
        return thumbnailSpec + QStringLiteral("*.*");
    if (kind == u"suffix")
        return u'*' + thumbnailSpec + QStringLiteral(".*");
    return none;
}

QString ThumbnailPattern(const HostSettings &host)
{
    return ThumbnailPattern(host.ThumbnailSpec, host.ThumbnailSpecType);
}

// The pattern is fixed at construction, so changes to the host settings made later are not seen by
// this object.
ThumbnailNames::ThumbnailNames(const HostSettings &host) : m_pattern(ThumbnailPattern(host).toLower()) {}

bool ThumbnailNames::isThumbnail(const QString &name) const
{
    return LikeMatch(name.toLower(), m_pattern);
}

}  // namespace vantor
