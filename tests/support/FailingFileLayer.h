#pragma once
// The real file layer, except that chosen paths fail as a drive that answers with an error
// would (an I/O error, a stale network handle): check() says Unknown with the given reason, and
// facts() and the listings of such a path fail with it, as the real layer answers a folder it
// cannot read. Every other path, and every other call, goes to the real file system.
// Error paths are tested with it even as root, where permissions refuse nothing.
#include "platform/FileLayer.h"

#include <QMap>

namespace vantor::test {

class FailingFileLayer : public FileLayer {
public:
    using FileLayer::FileLayer;

    // Look-ups of `winPath`, or of anything below it when it ends with a backslash, fail with
    // `reason` ("Input/output error").
    void failUnder(const QString &winPath, const QString &reason) { m_failures.insert(winPath, reason); }
    void clearFailures() { m_failures.clear(); }

    PathCheck check(const QString &winPath) const override
    {
        if (const QString *reason = failure(winPath))
            return {PathState::Unknown, *reason};
        return FileLayer::check(winPath);
    }
    Result<FileFacts> facts(const QString &winPath) const override
    {
        if (const QString *reason = failure(winPath))
            return Failure(*reason);
        return FileLayer::facts(winPath);
    }
    Result<QStringList> listFiles(const QString &winFolder, const QString &patternList,
                                  SkippedNames *skipped = nullptr) const override
    {
        if (const QString *reason = failure(winFolder))
            return Failure(*reason);
        return FileLayer::listFiles(winFolder, patternList, skipped);
    }
    Result<QStringList> listSubFolders(const QString &winFolder, SkippedNames *skipped = nullptr) const override
    {
        if (const QString *reason = failure(winFolder))
            return Failure(*reason);
        return FileLayer::listSubFolders(winFolder, skipped);
    }

private:
    // The reason a path fails with; null when it goes to the real file system. A folder is
    // matched with or without its trailing backslash.
    const QString *failure(const QString &winPath) const
    {
        for (auto it = m_failures.cbegin(); it != m_failures.cend(); ++it) {
            const QString &key = it.key();
            const bool below = key.endsWith(u'\\') && winPath.startsWith(key, Qt::CaseInsensitive);
            const bool folder = key.endsWith(u'\\') && winPath.compare(key.chopped(1), Qt::CaseInsensitive) == 0;
            if (below || folder || winPath.compare(key, Qt::CaseInsensitive) == 0)
                return &it.value();
        }
        return nullptr;
    }

    QMap<QString, QString> m_failures;
};

}  // namespace vantor::test
