#pragma once
// A private unixODBC configuration for the tests of this program: the system data-source file
// and a copy of the installed "SQL Server" driver entry in a temporary folder. unixODBC reads
// the folder of its system files once per process, so every test shares one folder, pointed at
// before the first ODBC call of the process.
#include "support/Installation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vantor::test {

class OdbcSandbox {
public:
    // nullptr when the "SQL Server" driver is not installed (the ODBC cases are then skipped).
    static OdbcSandbox *instance()
    {
        static OdbcSandbox sandbox;
        return sandbox.m_driverEntry.isEmpty() ? nullptr : &sandbox;
    }

    QString systemFile() const { return m_dir.filePath(QStringLiteral("odbc.ini")); }

    // An empty data-source file and the driver entry, as after installation.
    void reset() const
    {
        QDir(systemFile()).removeRecursively();
        QFile::remove(systemFile());
        write(systemFile(), QByteArray());
        write(m_dir.filePath(QStringLiteral("odbcinst.ini")), m_driverEntry);
    }

    QString systemFileText() const
    {
        QFile f(systemFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    OdbcSandbox()
    {
        // Asked of the installed configuration before this process points unixODBC elsewhere.
        QByteArray entry;
        if (!RunTool(QStringLiteral("odbcinst"), {QStringLiteral("-q"), QStringLiteral("-d"), QStringLiteral("-n"),
                                                  QStringLiteral("SQL Server")},
                     {}, &entry)
            || !entry.contains("Driver"))
            return;
        m_driverEntry = entry;
        qputenv("ODBCSYSINI", QFile::encodeName(m_dir.path()));
        qputenv("ODBCINI", QFile::encodeName(m_dir.filePath(QStringLiteral("user-odbc.ini"))));
        reset();
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }

    QTemporaryDir m_dir;
    QByteArray m_driverEntry;
};

}  // namespace vantor::test
