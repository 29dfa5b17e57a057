#pragma once
// The real program in a prepared installation: the settings and task folder that let it work
// at once, and a headless instance running in the background that tests talk to through its
// control socket and the command line.
#include "disc/DiscRig.h"
#include "support/Installation.h"
#include "support/VantorIni.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

namespace vantor::test {

inline QString VantorBinary()
{
    return QStringLiteral(VANTOR_BINARY_DIR "/bin/vantor");
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Settings that permit work at any time (processor load, with a threshold no load exceeds),
// pictures selected, one task folder C:\Photos\ holding two pictures, and drive E a CD-ROM drive.
inline void PrepareWorkingInstallation(const Installation &inst)
{
    VantorIni settings;
    settings.cdDrive = QStringLiteral("E");
    settings.scanDvd = true;
    const QByteArray ini = settings.bytes();
    ASSERT_TRUE(writeFile(inst.programFolder() + QStringLiteral("/vantor.ini"), ini));
    ASSERT_TRUE(writeFile(inst.hostPath(Installation::databasePath() + QStringLiteral("photos.tsk")),
                          "Folder -1] Local C:\\Photos\\\"\r\n"));
    PutFixture(QStringLiteral("photo.jpg"), inst.hostPath(QStringLiteral("C:\\Photos\\a.jpg")));
    PutFixture(QStringLiteral("other.jpg"), inst.hostPath(QStringLiteral("C:\\Photos\\b.jpg")));
}

// What one command-line run printed and how it ended.
struct CommandResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to `timeoutMs` for `condition`, letting this process's events run.
inline bool WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// `vantor --headless` in the background for the life of the object.
class RunningInstance {
public:
    // Its standard output goes to `outputFile`, or nowhere.
    explicit RunningInstance(const Installation &inst, const QString &outputFile = QString())
        : m_folder(inst.programFolder())
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(outputFile.isEmpty() ? QProcess::nullDevice() : outputFile);
        m_process.start(VantorBinary(), {QStringLiteral("--home"), m_folder, QStringLiteral("--headless")});
        m_listening = m_process.waitForStarted()
                      && WaitFor([this] { return m_process.state() == QProcess::Running && run({QStringLiteral("--status")}).exitCode == 0; },
                                 60000);
    }
    ~RunningInstance()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished();
    }
    bool listening() const { return m_listening; }
    QProcess &process() { return m_process; }
    QString socketPath() const { return m_folder + QStringLiteral("/vantor.sock"); }

    // `vantor --home <folder> <arguments>`, to its end.
    CommandResult run(const QStringList &arguments) const { return runIn(m_folder, arguments); }
    static CommandResult runIn(const QString &folder, const QStringList &arguments)
    {
        QProcess client;
        client.start(VantorBinary(), QStringList{QStringLiteral("--home"), folder} + arguments);
        CommandResult result;
        if (!client.waitForFinished(60000))
            return result;
        result.exitCode = client.exitCode();
        result.out = QString::fromLocal8Bit(client.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(client.readAllStandardError());
        return result;
    }
    // The value of one line of `--status` ("paused" -> "yes").
    QString status(const QString &field) const
    {
        const QStringList lines = run({QStringLiteral("--status")}).out.split(u'\n');
        for (const QString &line : lines)
            if (line.startsWith(field + QStringLiteral(": ")))
                return line.mid(field.size() + 2);
        return QString();
    }

private:
    QString m_folder;
    QProcess m_process;
    bool m_listening = false;
};

}  // namespace vantor::test
