#pragma once
// The scanner's own settings file, vantor.ini in the program folder: a snapshot of the settings
// controls (ScannerControls) plus the folder the folder scan is in. SaveSettings writes the
// whole file from the controls; LoadSettings applies the file to the controls, fills the look-for
// and file-type lists from the host's pellix.ini and reads the host settings.
//
// The file, 8-bit text with CR LF line ends (see IniText.h), holds in this order: "[Settings]",
// "Database", "Background Scanning", "CPU Threshhold", "Start Time", "Stop Time", "Run Per CPU",
// "Run Per Time", "On Day 1" to "On Day 7", an empty line, the "Look For" and then the "File
// Type" lines (each list walked from its last entry to its first), an empty line, "Discover
// Folders", "Scan CD Drive", "Scan CD Delay", "Do Not Scan DVD", "Scan Per Tasks", "Scan CD", an
// empty line, "Scanning Folders At" and a closing empty line; each key followed by " - " and its
// value.
//
// Reading a hand-edited file: lines are matched case-sensitively over the whole line; a check
// box takes the rounded leading number of its value, where any non-zero number ticks it (1) and
// anything else clears it (0), so the boxes only ever hold 0 or 1; an "On Day" line whose digit
// is not 1 to 7 is ignored; lines longer than IniLineReader::kMaxLineBytes and lines matching no
// key are ignored.
//
// Setting a control to a different value runs its change handler, as a user's change would;
// while RunState::LoadingSettings is true those handlers' saves write nothing. The list handlers
// (SettingsHandlers) must be connected for the saved "Look For" selections to fill lstFILETYPES.
#include <QByteArray>
#include <QString>

namespace vantor {

struct Env;
struct HostSettings;
struct RunState;
class LogBox;
class ScannerControls;
enum class HostIniRead;

enum class SaveResult {
    Written,
    Unchanged, // the file holds these bytes already: nothing was written
    Skipped,   // LoadingSettings is true
    Failed,    // "Unable to create INI file" was shown; the old file is untouched
};

enum class LoadResult {
    Ok,
    // vantor.ini could not be read (its path and "Unable to Read INI file" were shown): the
    // controls keep what was applied so far, the host settings were not read, LoadingSettings
    // is false again.
    IniUnreadable,
    // pellix.ini is missing or unreadable (its message was shown). The caller must unload the
    // window and end the process; LoadingSettings stays true, so nothing is saved on the way out.
    HostIniMissing,
};

class SettingsFile {
public:
    // Everything is borrowed and must outlive this object. Message boxes go through env.boxes;
    // `log` (optional) gets the line about a damaged file kept aside.
    SettingsFile(const Env &env, ScannerControls &controls, RunState &state, HostSettings &host,
                 LogBox *log = nullptr);

    // Rewrites vantor.ini from the controls and RunState::CurrentScanFolder; nothing while
    // LoadingSettings is true. The new content goes to a file beside the old one that then
    // replaces it, so a crash or a full disk never leaves a damaged or empty file behind.
    SaveResult SaveSettings();

    // Applies vantor.ini (writing the default file first when there is none, which also sets
    // ShowHelpOnActivate), the host's file types and thumbnail-cache switches, and the host
    // settings. Resets RotationTicks; switches tmrCHANGEDATABASES on "Database - Rotate" and off
    // on "Database - Current".
    //
    // A vantor.ini that is there but cannot be opened, or that has bytes but not one line any
    // setting recognises, would be overwritten with the defaults at the next save: it is first
    // renamed to vantor.ini.bad (replacing an older one) with a line in the log, so that the
    // user's settings are never lost unseen. The load then goes on as for any such file.
    LoadResult LoadSettings();

    // Reads the host settings from pellix.ini; false (after its message) when it is missing or
    // unreadable.
    bool ReadpellixINI();

    // The bytes SaveSettings writes for the current controls.
    QByteArray settingsText() const;

    QString settingsPath() const;
    QString hostIniPath() const;

private:
    enum class Pass { Controls, Selections };
    // False when the file cannot be opened. `recognised` gets the number of lines that are
    // settings.
    bool walkSettings(Pass pass, int *recognised = nullptr);
    bool applyToControls(const QString &line);
    // Renames a vantor.ini that is there to vantor.ini.bad and logs why (`reason`).
    void keepAside(const QString &reason);
    void applySelections(const QString &line);
    HostIniRead readHostFileTypes();
    LoadResult unreadable();

    const Env &m_env;
    ScannerControls &m_controls;
    RunState &m_state;
    HostSettings &m_host;
    LogBox *m_log;
};

}  // namespace vantor
