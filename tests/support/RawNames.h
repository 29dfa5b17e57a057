#pragma once
// Files and folders named by raw bytes: a name that is not valid UTF-8 can be neither made nor
// removed through QString, so QTemporaryDir cannot clean them up. Whatever this object made is
// removed again when it is destroyed, newest first.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantor::test {

class RawNames {
public:
    RawNames() = default;
    RawNames(const RawNames &) = delete;
    RawNames &operator=(const RawNames &) = delete;
    ~RawNames()
    {
        for (auto it = m_made.crbegin(); it != m_made.crend(); ++it)
            it->second ? ::rmdir(it->first.constData()) : ::unlink(it->first.constData());
    }

    // Creates an empty file `name` in the existing folder whose host path has the bytes `folder`
    // (QFile::encodeName of a path, or a folder made here); false when that failed.
    bool file(const QByteArray &folder, const QByteArray &name)
    {
        const QByteArray path = folder + '/' + name;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
        m_made.emplace_back(path, false);
        return true;
    }
    // Creates the folder `name` in `folder`; `made` (optional) gets the new folder's bytes.
    bool folder(const QByteArray &folder, const QByteArray &name, QByteArray *made = nullptr)
    {
        const QByteArray path = folder + '/' + name;
        if (::mkdir(path.constData(), 0755) != 0)
            return false;
        m_made.emplace_back(path, true);
        if (made)
            *made = path;
        return true;
    }

private:
    std::vector<std::pair<QByteArray, bool>> m_made;   // path, is a folder
};

}  // namespace vantor::test
