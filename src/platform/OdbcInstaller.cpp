/*
 * Registers, checks and removes system ODBC data sources through unixODBC's installer calls. Each
 * public function holds a SystemMode for its whole body, so every installer call in it works on
 * the system files. WriteSystemDataSource first makes sure the system odbc.ini exists, then writes
 * the section and its attributes, and removes the section again if an attribute fails. Failures
 * carry the installer's queued error messages.
 */
#include "platform/OdbcInstaller.h"

#include <QFile>

#include <odbcinst.h>

// unixODBC's own helper (odbcinstext.h) for the folder of the system files; declared here so
// that its extension header, which drags in the library's internals, stays out.
extern "C" char *odbcinst_system_file_path(char *buffer);

namespace vantor {

namespace {

const char *const kSystemFile = "odbc.ini";

QString installerError()
{
    QStringList messages;
    // Gathers up to eight queued error records in record order and stops at the first number that
    // gives none; when there are none at all, a fixed text stands in.
    for (WORD i = 1; i <= 8; ++i) {
        DWORD code = 0;
        char message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
        WORD length = 0;
        const RETCODE rc = SQLInstallerError(i, &code, message, sizeof message, &length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            break;
        messages.append(QString::fromLocal8Bit(message));
    }
    return messages.isEmpty() ? QStringLiteral("ODBC installer error") : messages.join(QStringLiteral("; "));
}

// Every call below works on the system files; the library's default mode is restored after.
class SystemMode {
public:
    SystemMode() { SQLSetConfigMode(ODBC_SYSTEM_DSN); }
    // Runs on every return path, the early failures included; copying is deleted so that each set
    // is restored once.
    ~SystemMode() { SQLSetConfigMode(ODBC_BOTH_DSN); }
    SystemMode(const SystemMode &) = delete;
    SystemMode &operator=(const SystemMode &) = delete;
};

void ensureSystemFile()
{
    char folder[4096 + 1] = {};
    const char *path = odbcinst_system_file_path(folder);
    if (!path || !*path)
        return;
    QFile file(QFile::decodeName(path) + u'/' + QLatin1String(kSystemFile));
    if (!file.exists())
        file.open(QIODevice::WriteOnly);
}

bool exists(const QByteArray &name)
{
    char value[256] = {};
    // Only a section with a non-empty Driver value counts as registered.
    return SQLGetPrivateProfileString(name.constData(), "Driver", "", value, sizeof value, kSystemFile) > 0;
}

}  // namespace

Status WriteSystemDataSource(const QString &name, const QString &driver, const OdbcAttributes &attributes)
{
    const QByteArray dsn = name.toLocal8Bit();
    SystemMode mode;
    ensureSystemFile();
    if (!SQLWriteDSNToIni(dsn.constData(), driver.toLocal8Bit().constData()))
        return Failure(installerError());
    for (const auto &[key, value] : attributes) {
        if (!SQLWritePrivateProfileString(dsn.constData(), key.toLocal8Bit().constData(),
                                          value.toLocal8Bit().constData(), kSystemFile)) {
            // The message is taken before the removal call, so it reports the failed attribute
            // write.
            Failure failure(installerError());
            SQLRemoveDSNFromIni(dsn.constData());
            return failure;
        }
    }
    return {};
}

bool SystemDataSourceExists(const QString &name)
{
    SystemMode mode;
    return exists(name.toLocal8Bit());
}

Status RemoveSystemDataSource(const QString &name)
{
    SystemMode mode;
    if (SQLRemoveDSNFromIni(name.toLocal8Bit().constData()))
        return {};
    return Failure(installerError());
}

}  // namespace vantor
