#pragma once
// The media fixtures of tests/fixtures/media (made by make.sh there with real encoders), what
// independent tools reported about them (expected.txt), and a drive of the drive table whose
// root is a temporary folder, so tests address files by Windows-form paths.
#include "platform/DriveTable.h"
#include "platform/FileLayer.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace vantor::test {

inline QString MediaFixture(const QString &name)
{
    return QStringLiteral(VANTOR_SOURCE_DIR "/tests/fixtures/media/") + name;
}

// "<file> <key>" -> value, as make.sh recorded it.
inline QString Expected(const QString &file, const QString &key)
{
    static const QMap<QString, QString> values = [] {
        QMap<QString, QString> map;
        QFile f(MediaFixture(QStringLiteral("expected.txt")));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return map;
        QTextStream in(&f);
        in.setEncoding(QStringConverter::Utf8);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            const qsizetype space = line.indexOf(u' ');
            const qsizetype equals = line.indexOf(u'=');
            if (line.startsWith(u'#') || space < 0 || equals < space)
                continue;
            map.insert(line.left(equals), line.mid(equals + 1));
        }
        return map;
    }();
    return values.value(file + u' ' + key);
}

// Standard output of a tool, or nullopt when it is not installed or fails.
inline std::optional<QByteArray> ToolOutput(const QString &program, const QStringList &arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

// Drive X of a drive table in a temporary program folder; its root is an empty temporary folder.
class TempDrive {
public:
    TempDrive()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("program"));
        QDir(m_dir.path()).mkpath(QStringLiteral("x"));
        QFile ini(m_dir.filePath(QStringLiteral("program/drives.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("X - fixed - %1\n").arg(root()).toUtf8());
    }
    const FileLayer &files() const { return m_files; }
    QString root() const { return m_dir.filePath(QStringLiteral("x")); }
    // The host path of a path relative to the drive's root ("a/b.jpg").
    QString host(const QString &relative) const { return root() + u'/' + relative; }
    // "X:\" followed by the relative path with backslashes.
    static QString win(const QString &relative) { return QStringLiteral("X:\\") + QString(relative).replace(u'/', u'\\'); }

    // Copies a media fixture onto the drive under `relative` (folders made as needed); returns
    // its Windows-form path.
    QString put(const QString &fixture, const QString &relative) const
    {
        const QString target = host(relative);
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(MediaFixture(fixture), target)) << fixture.toStdString();
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return win(relative);
    }
    QString write(const QString &relative, const QByteArray &bytes) const
    {
        const QString target = host(relative);
        QDir().mkpath(QFileInfo(target).path());
        QFile f(target);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return win(relative);
    }

private:
    QTemporaryDir m_dir;
    DriveTable m_drives{m_dir.filePath(QStringLiteral("program"))};
    FileLayer m_files{m_drives};
};

inline QByteArray ReadAll(const QString &hostPath)
{
    QFile f(hostPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace vantor::test
