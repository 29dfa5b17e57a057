/*
 * Saves the main window's setting controls, plus the folder scan's position, as vantor.ini, and
 * loads them back. A load walks the file twice, around a read of the host file's file types. The
 * first pass sets the controls; the second selects "Look For" and "File Type" items in the lists
 * built from the host's entries. While RunState::LoadingSettings is set, saves are skipped. A file
 * that cannot be read, or that holds no setting, is renamed aside with ".bad", and the defaults
 * stay.
 */
#include "config/SettingsFile.h"

#include "config/FileTypeLists.h"
#include "config/HostIni.h"
#include "config/HostSettings.h"
#include "config/IniText.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "log/LogBox.h"
#include "platform/Env.h"
#include "platform/MessageBoxes.h"
#include "platform/ProgramFolder.h"
#include "platform/Result.h"
#include "platform/VbText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vantor {

namespace {

const QString kTitle = QStringLiteral("Vantor");

// A value holding a line break cannot be written into a line file without turning the rest of
// it into further lines (a folder name may hold one on this system): it is written empty.
QString lineValue(const QString &value)
{
    return value.contains(u'\r') || value.contains(u'\n') ? QString() : value;
}

QString checkText(const CheckBox &box)
{
    return QString::number(box.value());
}

// Check boxes hold 0 or 1 only: every reader tests for 1.
int checkValue(const QString &value)
{
    // Example: "1.5" rounds to 2 and "-1" stays -1, both giving 1; "0.5" rounds half to even, to
    // 0, giving 0.
    return RoundHalfEven(NumericValue(value)) != 0 ? 1 : 0;
}

void setCheck(CheckBox &box, const QString &line)
{
    box.setValue(checkValue(ValueAfterDash(line)));
}

void checkOnly(MenuItem &chosen, MenuItem &other1, MenuItem &other2)
{
    // The other two are cleared before the chosen one is set, so exactly one of the three ends up
    // checked.
    other1.setChecked(false);
    other2.setChecked(false);
    chosen.setChecked(true);
}

using Apply = void (*)(ScannerControls &, RunState &, const QString &line);

// A wildcard pattern for LikeMatch and the action for a line that matches it.
struct LineRule {
    const char16_t *pattern;
    Apply apply;
};

// Every line is tested against every rule; the patterns are disjoint, so at most one applies.
const LineRule kControlRules[] = {
    {u"Database - Current", [](ScannerControls &c, RunState &, const QString &) {
         // This pattern has no '*', so only a line of exactly "Database - Current" selects it; the
         // rotation timer then stops.
         c.mnuSETTINGS_DATABASE_ROTATE.setChecked(false);
         c.mnuSETTINGS_DATABASE_CURRENT.setChecked(true);
         c.tmrCHANGEDATABASES.stop();
     }},
    {u"Database - Rotate", [](ScannerControls &c, RunState &, const QString &) {
         c.mnuSETTINGS_DATABASE_CURRENT.setChecked(false);
         c.mnuSETTINGS_DATABASE_ROTATE.setChecked(true);
         // Enabling a running timer leaves its count alone, as a reload must not delay a tick.
         if (!c.tmrCHANGEDATABASES.isActive())
             c.tmrCHANGEDATABASES.start();
     }},
    {u"Background Scanning - Normal", [](ScannerControls &c, RunState &, const QString &) {
         checkOnly(c.mnuSETTINGS_BACKGROUND_NORMAL, c.mnuSETTINGS_BACKGROUND_AGGRESSIVE,
                   c.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE);
     }},
    {u"Background Scanning - Aggressive", [](ScannerControls &c, RunState &, const QString &) {
         checkOnly(c.mnuSETTINGS_BACKGROUND_AGGRESSIVE, c.mnuSETTINGS_BACKGROUND_NORMAL,
                   c.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE);
     }},
    {u"Background Scanning - Very Aggressive", [](ScannerControls &c, RunState &, const QString &) {
         checkOnly(c.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE, c.mnuSETTINGS_BACKGROUND_NORMAL,
                   c.mnuSETTINGS_BACKGROUND_AGGRESSIVE);
     }},
    {u"Run Per CPU -*", [](ScannerControls &c, RunState &, const QString &l) { setCheck(c.chkCPU, l); }},
    {u"CPU Threshhold -*", [](ScannerControls &c, RunState &, const QString &l) {
         c.txtTHRESHHOLD.setText(ValueAfterDash(l));
     }},
    {u"Run Per Time -*", [](ScannerControls &c, RunState &, const QString &l) { setCheck(c.chkTIME, l); }},
    {u"Start Time -*", [](ScannerControls &c, RunState &, const QString &l) {
         c.txtSTARTTIME.setText(ValueAfterDash(l));
     }},
    {u"Stop Time -*", [](ScannerControls &c, RunState &, const QString &l) {
         c.txtSTOPTIME.setText(ValueAfterDash(l));
     }},
    {u"On Day ? -*", [](ScannerControls &c, RunState &, const QString &l) {
         // The day is the line's 8th character; a hand-edited digit outside 1 to 7 names no day.
         const int day = int(NumericValue(QStringView(l).mid(7, 1)));
         if (day >= 1 && day <= 7)
             setCheck(*c.chkDAYOFWEEK[day], l);
     }},
    {u"Scan Per Tasks -*", [](ScannerControls &c, RunState &, const QString &l) { setCheck(c.chkSCANTASKS, l); }},
    {u"Discover Folders -*", [](ScannerControls &c, RunState &, const QString &l) {
         setCheck(c.chkDISCOVERFOLDERS, l);
     }},
    {u"Scan CD -*", [](ScannerControls &c, RunState &, const QString &l) { setCheck(c.chkSCANCD, l); }},
    {u"Scan CD Drive -*", [](ScannerControls &c, RunState &, const QString &l) {
         c.cboCDDRIVE.setText(ValueAfterDash(l));
     }},
    {u"Scan CD Delay -*", [](ScannerControls &c, RunState &, const QString &l) {
         c.txtSCANCDDELAY.setText(ValueAfterDash(l));
     }},
    {u"Do Not Scan DVD -*", [](ScannerControls &c, RunState &, const QString &l) { setCheck(c.chkNODVD, l); }},
    {u"Scanning Folders At -*", [](ScannerControls &, RunState &s, const QString &l) {
         // The saved folder goes to RunState as the folder to resume from, not to a control.
         s.ResumeScanFolder = ValueAfterDash(l);
     }},
};

void selectEqual(ListBox &list, const QString &text)
{
    // Selects every item equal to the text, with case as written. Nothing is deselected, and a
    // text that no item holds selects nothing.
    for (int i = 0; i < list.count(); ++i)
        if (list.text(i) == text)
            list.setSelected(i, true);
}

// Why the file at `path` cannot be opened for reading, as the system says it.
QString openFailure(const QString &path)
{
    QFile file(path);
    // If the file opens now, the system gives no reason, and the text is just "read error".
    if (file.open(QIODevice::ReadOnly))
        return QStringLiteral("read error");
    return file.errorString();
}

}  // namespace

// Keeps references to all four objects; `log` may be null, and every log write checks it.
SettingsFile::SettingsFile(const Env &env, ScannerControls &controls, RunState &state, HostSettings &host,
                           LogBox *log)
    : m_env(env), m_controls(controls), m_state(state), m_host(host), m_log(log)
{
}

QString SettingsFile::settingsPath() const
{
    return QDir::cleanPath(m_env.programFile(QStringLiteral("vantor.ini")));
}

QString SettingsFile::hostIniPath() const
{
    return m_env.hostFile(QStringLiteral("pellix.ini"));
}

QByteArray SettingsFile::settingsText() const
{
    const ScannerControls &c = m_controls;
    QStringList lines;
    lines << QStringLiteral("[Settings]");
    lines << QStringLiteral("Database - ")
            + (c.mnuSETTINGS_DATABASE_CURRENT.checked() ? QStringLiteral("Current") : QStringLiteral("Rotate"));
    // The texts of the checked items are joined: one checked item gives its name, none gives an
    // empty value.
    QString pace;
    if (c.mnuSETTINGS_BACKGROUND_NORMAL.checked())
        pace += QStringLiteral("Normal");
    if (c.mnuSETTINGS_BACKGROUND_AGGRESSIVE.checked())
        pace += QStringLiteral("Aggressive");
    if (c.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE.checked())
        pace += QStringLiteral("Very Aggressive");
    lines << QStringLiteral("Background Scanning - ") + pace;
    lines << QStringLiteral("CPU Threshhold - ") + lineValue(c.txtTHRESHHOLD.text());
    lines << QStringLiteral("Start Time - ") + lineValue(c.txtSTARTTIME.text());
    lines << QStringLiteral("Stop Time - ") + lineValue(c.txtSTOPTIME.text());
    lines << QStringLiteral("Run Per CPU - ") + checkText(c.chkCPU);
    lines << QStringLiteral("Run Per Time - ") + checkText(c.chkTIME);
    for (int day = 1; day <= 7; ++day)
        lines << QStringLiteral("On Day %1 - ").arg(day) + checkText(*c.chkDAYOFWEEK[day]);
    lines << QString();
    // Look For and File Type lines run from the last item to the first. Loading selects by text,
    // so their order does not matter.
    for (int i = c.lstLOOKFOR.count() - 1; i >= 0; --i)
        if (c.lstLOOKFOR.selected(i))
            lines << QStringLiteral("Look For - ") + lineValue(c.lstLOOKFOR.text(i));
    for (int i = c.lstFILETYPES.count() - 1; i >= 0; --i)
        if (c.lstFILETYPES.selected(i))
            lines << QStringLiteral("File Type - ") + lineValue(c.lstFILETYPES.text(i));
    lines << QString();
    lines << QStringLiteral("Discover Folders - ") + checkText(c.chkDISCOVERFOLDERS);
    lines << QStringLiteral("Scan CD Drive - ") + lineValue(c.cboCDDRIVE.text());
    lines << QStringLiteral("Scan CD Delay - ") + lineValue(c.txtSCANCDDELAY.text());
    lines << QStringLiteral("Do Not Scan DVD - ") + checkText(c.chkNODVD);
    lines << QStringLiteral("Scan Per Tasks - ") + checkText(c.chkSCANTASKS);
    lines << QStringLiteral("Scan CD - ") + checkText(c.chkSCANCD);
    lines << QString();
    // The folder being scanned now; the next load reads it into ResumeScanFolder.
    lines << QStringLiteral("Scanning Folders At - ") + lineValue(m_state.CurrentScanFolder);
    lines << QString();

    QByteArray bytes;
    // Each line is encoded on its own, so only a line that Latin-1 cannot hold becomes UTF-8;
    // blank entries give empty CR LF lines.
    for (const QString &line : lines)
        bytes += EncodeIniLine(line) + "\r\n";
    return bytes;
}

SaveResult SettingsFile::SaveSettings()
{
    // A load in progress sets the controls one at a time, and saving then would write a mix of old
    // and new values.
    if (m_state.LoadingSettings)
        return SaveResult::Skipped;
    const QByteArray bytes = settingsText();
    // The settings are saved at every folder the scan visits: a file that holds these bytes
    // already is left alone, so an idle scanner writes nothing to the disk.
    if (QFile current(settingsPath()); current.open(QIODevice::ReadOnly) && current.size() == bytes.size()
                                       && current.readAll() == bytes)
        return SaveResult::Unchanged;
    // A new file renamed over the old one: a failure (a full disk) leaves the old one whole, and
    // no link in the folder is written through.
    if (!ReplaceFileContents(settingsPath(), bytes)) {
        m_env.boxes.show(QStringLiteral("Unable to create INI file"), mb::Critical, kTitle);
        return SaveResult::Failed;
    }
    return SaveResult::Written;
}

LoadResult SettingsFile::LoadSettings()
{
    // Rotation counting starts over at each load.
    m_state.RotationTicks = 0;
    // First run. LoadingSettings is lifted only for this save, which writes the controls' initial
    // values as the new file, so the walks below read those defaults. The help is to show at the
    // next activation.
    if (!IniFileExists(settingsPath())) {
        m_state.ShowHelpOnActivate = true;
        m_state.LoadingSettings = false;
        SaveSettings();
        m_state.LoadingSettings = true;
    }
    // Emptied before the host file is read again, so a reload does not add its entries twice.
    m_controls.lstFILETYPESLIST.clear();
    m_state.LoadingSettings = true;

    int recognised = 0;
    // The first walk fails only when the file cannot be opened; the system is asked again for the
    // reason, for the log line.
    if (!walkSettings(Pass::Controls, &recognised)) {
        keepAside(openFailure(settingsPath()));
        return unreadable();
    }
    // Bytes without a single setting (a file overwritten with zeros, say) are not the user's
    // settings as written, but may be all that is left of them.
    const bool damaged = recognised == 0 && QFileInfo(settingsPath()).size() > 0;
    if (damaged)
        keepAside(QStringLiteral("no setting found in it"));

    // Fills the hidden list and the Cache Thumbs flags. A missing or unreadable host file ends the
    // load here, returning with LoadingSettings still set.
    const HostIniRead host = readHostFileTypes();
    if (host != HostIniRead::Ok) {
        // The box says what is missing; the log says where it was looked for and what to do.
        if (m_log)
            m_log->AppendLog((host == HostIniRead::NotFound ? QStringLiteral("pellix.ini not found at ")
                                                            : QStringLiteral("Unable to read "))
                             + QDir::cleanPath(hostIniPath())
                             + QStringLiteral(": install Pellix there, or start Vantor with --home DIR, a folder "
                                              "inside the Pellix installation\r\n"));
        ShowHostIniMessage(m_env.boxes, host);
        return LoadResult::HostIniMissing;
    }

    // The kinds come from the hidden list, and lstFILETYPES starts empty before the selections are
    // applied.
    InitLstLOOKFOR(m_controls.lstFILETYPESLIST, m_controls.lstLOOKFOR, m_controls.lstFILETYPES);

    // The second walk selects kinds and types by text in the lists just built.
    if (!damaged && !walkSettings(Pass::Selections)) {
        keepAside(openFailure(settingsPath()));
        return unreadable();
    }

    // Reads the rest of the host settings into HostSettings. A failure shows its own message and
    // does not change the result.
    ReadpellixINI();
    // Only from here on may saves write the file.
    m_state.LoadingSettings = false;
    return LoadResult::Ok;
}

bool SettingsFile::ReadpellixINI()
{
    return vantor::ReadpellixINI(hostIniPath(), m_host, m_env.boxes) == HostIniRead::Ok;
}

// Returns false only when the file cannot be opened; a read error part way through ends the walk
// with true.
bool SettingsFile::walkSettings(Pass pass, int *recognised)
{
    IniLineReader reader(settingsPath());
    if (!reader.open())
        return false;
    QString line;
    while (reader.next(line)) {
        if (pass == Pass::Controls) {
            // The header and the Look For and File Type lines change nothing in this pass but
            // still count as settings, so a file holding only those is not taken as damaged.
            const bool known = applyToControls(line) || line == u"[Settings]" || LikeMatch(line, u"Look For -*")
                || LikeMatch(line, u"File Type -*");
            if (known && recognised)
                ++*recognised;
        } else {
            applySelections(line);
        }
    }
    return true;
}

bool SettingsFile::applyToControls(const QString &line)
{
    bool applied = false;
    // Tries every rule rather than stopping at the first match.
    for (const LineRule &rule : kControlRules) {
        if (LikeMatch(line, QStringView(rule.pattern))) {
            rule.apply(m_controls, m_state, line);
            applied = true;
        }
    }
    return applied;
}

void SettingsFile::keepAside(const QString &reason)
{
    const QString path = settingsPath();
    if (!IniFileExists(path))
        return;  // gone, or a folder: nothing of the user's to keep
    const QString kept = path + QStringLiteral(".bad");
    // rename() replaces an older copy in one step and moves a link as the link it is.
    QString line = QStringLiteral("Unable to read ") + path + QStringLiteral(" (") + reason + QStringLiteral("): ");
    // The log line says whether the copy was made and, if it was not, gives the system's reason.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) == 0)
        line += QStringLiteral("kept as ") + kept + QStringLiteral(", the default settings are used");
    else
        line += QStringLiteral("could not be kept as ") + kept + QStringLiteral(" - ")
            + ErrnoText(errno);
    if (m_log)
        m_log->AppendLog(line + QStringLiteral("\r\n"));
}

void SettingsFile::applySelections(const QString &line)
{
    // Both tests run on every line; a value that matches no item selects nothing.
    if (LikeMatch(line, u"Look For -*"))
        selectEqual(m_controls.lstLOOKFOR, ValueAfterDash(line));
    if (LikeMatch(line, u"File Type -*"))
        selectEqual(m_controls.lstFILETYPES, ValueAfterDash(line));
}

HostIniRead SettingsFile::readHostFileTypes()
{
    const QString path = hostIniPath();
    // Reports only which failure happened; the caller logs it and shows the box.
    if (!IniFileExists(path))
        return HostIniRead::NotFound;
    IniLineReader reader(path);
    if (!reader.open())
        return HostIniRead::Unreadable;
    QString line;
    while (reader.next(line)) {
        // Entries are added in file order, which sets the order of the kinds and types; for each
        // Cache Thumbs key the last line wins.
        if (LikeMatch(line, u"File Type -*"))
            m_controls.lstFILETYPESLIST.addItem(ValueAfterDash(line));
        if (LikeMatch(line, u"Cache Thumbs Low -*"))
            m_state.CacheThumbsLow = CacheThumbsValue(ValueAfterDash(line));
        if (LikeMatch(line, u"Cache Thumbs Med -*"))
            m_state.CacheThumbsMed = CacheThumbsValue(ValueAfterDash(line));
        if (LikeMatch(line, u"Cache Thumbs High -*"))
            m_state.CacheThumbsHigh = CacheThumbsValue(ValueAfterDash(line));
    }
    return HostIniRead::Ok;
}

LoadResult SettingsFile::unreadable()
{
    // LoadingSettings is cleared, so the next save writes the current controls as a new file.
    m_env.boxes.show(settingsPath() + QStringLiteral("\r\rUnable to Read INI file"), mb::Critical, kTitle);
    m_state.LoadingSettings = false;
    return LoadResult::IniUnreadable;
}

}  // namespace vantor
