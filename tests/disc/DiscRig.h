#pragma once
// What the disc tests share: a drive table whose drive E is a CD-ROM drive backed by a folder of
// a temporary directory (the disc), with a label the test sets and clears by rewriting
// drives.ini as a user or a mount would, the media fixtures, and a hook that runs whenever the
// code under test lets pending events run.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace vantor::test {

inline QString MediaFixture(const QString &name)
{
    return QStringLiteral(VANTOR_SOURCE_DIR "/tests/fixtures/media/") + name;
}

// Copies a media fixture to `hostPath`, creating its folders.
inline void PutFixture(const QString &fixture, const QString &hostPath)
{
    QDir().mkpath(QFileInfo(hostPath).absolutePath());
    QFile::remove(hostPath);
    ASSERT_TRUE(QFile::copy(MediaFixture(fixture), hostPath)) << hostPath.toStdString();
}

// drives.ini of a program folder: the fixed lines given, then drive E. Written to a new file
// renamed over the old one, so the drive table sees every rewrite.
class DiscDrive {
public:
    DiscDrive(QString programFolder, QString discRoot, QStringList fixedLines = {})
        : m_ini(programFolder + QStringLiteral("/drives.ini")), m_root(std::move(discRoot)),
          m_fixed(std::move(fixedLines))
    {
        QDir().mkpath(m_root);
    }

    QString root() const { return m_root; }
    QString hostPath(const QString &relative) const { return m_root + u'/' + relative; }

    // A disc labelled `label` in the drive; kind "cdrom" for a CD, "dvd" for a DVD.
    void insert(const QString &label, const QString &kind = QStringLiteral("cdrom"))
    {
        write(QStringLiteral("E - %1 - %2 - %3").arg(kind, m_root, label));
    }
    // The tray is empty: the drive has no mounted medium.
    void eject() { write(QStringLiteral("E - cdrom - %1").arg(m_root + QStringLiteral("-empty-tray"))); }

private:
    void write(const QString &driveE)
    {
        QSaveFile f(m_ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((m_fixed.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + driveE + QStringLiteral("\r\n")).toUtf8());
        ASSERT_TRUE(f.commit());
    }

    QString m_ini;
    QString m_root;
    QStringList m_fixed;
};

// Calls `step` every time pending events run (a zero-interval timer), until destroyed.
class EventHook {
public:
    explicit EventHook(std::function<void()> step) : m_step(std::move(step))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_step(); });
        m_timer.start();
    }

private:
    std::function<void()> m_step;
    QTimer m_timer;
};

// The log's lines, without their CR LF.
inline QStringList LogLines(const QString &log)
{
    QStringList lines = log.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace vantor::test
