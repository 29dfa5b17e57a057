#include "config/ThumbnailPattern.h"

#include "config/HostSettings.h"

namespace vantor {

QString ThumbnailPattern(const QString &spec, const QString &type)
{
    const QString none = QString::fromLatin1(kNoThumbnailPattern);
    if (spec.isEmpty())
        return none;
    const QString kind = type.toLower();
    if (kind == u"extension")
        return QStringLiteral("*.") + spec;
    if (kind == u"prefix")
        return spec + QStringLiteral("*.*");
    if (kind == u"suffix")
        return u'*' + spec + QStringLiteral(".*");
    return none;
}

QString ThumbnailPattern(const HostSettings &host)
{
    return ThumbnailPattern(host.ThumbnailSpec, host.ThumbnailSpecType);
}

}  // namespace vantor
