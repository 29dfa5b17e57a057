#pragma once
// The host's rule for naming its own thumbnail files, as one wildcard pattern that the folder
// scan and the disc scan both test file names against (such files are never catalogued).
#include <QString>

namespace vantor {

struct HostSettings;

// A pattern that matches no real file name; used when the host names no thumbnails.
inline constexpr char kNoThumbnailPattern[] = "lkfvmdksfmlksdfmlsa.mksamlks";

// By `type` in any letter case: "extension" gives "*." + thumbnailSpec, "prefix" gives
// thumbnailSpec + "*.*", "suffix" gives "*" + thumbnailSpec + ".*". An empty thumbnailSpec or any
// other type gives kNoThumbnailPattern.
QString ThumbnailPattern(const QString &thumbnailSpec, const QString &type);
QString ThumbnailPattern(const HostSettings &host);

// The one test of a file name against the host's thumbnail rule, taken once per walk: the
// pattern as the host's settings give it when made, compared in lower case.
class ThumbnailNames {
public:
    explicit ThumbnailNames(const HostSettings &host);
    // True for a name of the host's own thumbnail files, which never get a row.
    bool isThumbnail(const QString &name) const;

private:
    QString m_pattern;   // lower case
};

}  // namespace vantor
