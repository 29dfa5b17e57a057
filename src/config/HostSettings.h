#pragma once
// The host's settings, read from pellix.ini: which catalogue to use and how the host names its
// thumbnails. Process-wide; filled by the host settings reader.
#include <QString>
#include <QStringList>

namespace vantor {

struct HostSettings {
    QString DatabaseEngine;     // "ACCESS", "MSDE", "SQL SERVER" or "POSTGRESQL"
    QString DatabaseServer;     // server name, optionally "host:port"
    QString DatabasePath;       // folder of the current catalogue, ending in a backslash
    QString ThumbnailSpec;
    QString ThumbnailSpecType;  // "extension", "prefix" or "suffix", any case
    QStringList OtherDatabases = {QString()};  // never empty; index 0 upward
    QString LikeWildcard;
    // Login of a server catalogue; never logged or shown.
    QString DatabaseUser = QStringLiteral("pellix");
    QString DatabasePassword = QStringLiteral("wxqz");

    bool isServerEngine() const
    {
        return DatabaseEngine == u"MSDE" || DatabaseEngine == u"SQL SERVER" || DatabaseEngine == u"POSTGRESQL";
    }
    // Upper bound of OtherDatabases (0 for a single database).
    int otherDatabasesUpperBound() const { return int(OtherDatabases.size()) - 1; }
};

}  // namespace vantor
