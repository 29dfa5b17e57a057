/*
 * Loads the settings file kept beside the program; only its Run On Battery line is read. A missing
 * file is created holding that line at its default. A failure to create or open the file is
 * returned, and the default stays.
 */
#include "config/ExtraSettings.h"

#include "config/IniText.h"
#include "platform/Env.h"
#include "platform/ProgramFolder.h"
#include "platform/VbText.h"

namespace vantor {

namespace {

const QString kRunOnBattery = QStringLiteral("Run On Battery - ");

}  // namespace

ExtraSettings::ExtraSettings(const Env &env) : m_env(env) {}

QString ExtraSettings::path() const
{
    return m_env.programFile(QStringLiteral("vantor-extra.ini"));
}

Status ExtraSettings::load()
{
    m_runOnBattery = false;
    if (!IniFileExists(path())) {
        // Tried again at the next load when it cannot be written (a full disk).
        return ReplaceFileContents(path(), EncodeIniLine(kRunOnBattery + QStringLiteral("0")) + "\r\n");
    }
    IniLineReader reader(path());
    if (!reader.open())
        return Failure(path() + QStringLiteral(": cannot be read; the defaults are used"));
    QString line;
    while (reader.next(line)) {
        // The key is matched with letter case as written, and a later such line overrides an
        // earlier one.
        if (line.startsWith(kRunOnBattery))
            m_runOnBattery = NumericValue(line.mid(kRunOnBattery.size())) != 0;
    }
    return {};
}

}  // namespace vantor
