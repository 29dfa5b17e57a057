#pragma once
// The real file layer, except that look-ups of chosen paths fail as a drive that answers with an
// error would (an I/O error, a stale network handle): check() says Unknown with the given reason.
// Every other path, and every other call, goes to the real file system.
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
        for (auto it = m_failures.cbegin(); it != m_failures.cend(); ++it) {
            const bool below = it.key().endsWith(u'\\') && winPath.startsWith(it.key(), Qt::CaseInsensitive);
            if (below || winPath.compare(it.key(), Qt::CaseInsensitive) == 0)
                return {PathState::Unknown, it.value()};
        }
        return FileLayer::check(winPath);
    }

private:
    QMap<QString, QString> m_failures;
};

}  // namespace vantor::test
