#pragma once
// Makes an existing folder refuse every write for the life of the object, for real: as root
// (where permission bits change nothing) the folder is bind-mounted over itself read-only; as an
// ordinary user its permission bits are taken away. error() says why it could not be done.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::test {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &folder) : m_path(QFile::encodeName(folder))
    {
        const char *p = m_path.constData();
        if (::geteuid() != 0) {
            if (::chmod(p, 0555) == 0)
                m_chmodded = true;
            else
                m_error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        if (::mount(p, p, nullptr, MS_BIND, nullptr) != 0) {
            m_error = QStringLiteral("bind mount: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
        if (::mount(nullptr, p, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            m_error = QStringLiteral("read-only remount: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
        if (m_chmodded)
            ::chmod(m_path.constData(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // The reason a file cannot be created in the folder, as the system words it.
    static QString refusal() { return QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? EROFS : EACCES)); }

private:
    QByteArray m_path;
    QString m_error;
    bool m_mounted = false;
    bool m_chmodded = false;
};

}  // namespace vantor::test
