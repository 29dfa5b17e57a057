/*
 * Implements the database chooser's handlers over its own list, label, text and timer fields.
 * Form_Load fills the list from the host settings and preselects the current database; selecting a
 * database shows its task files and catalogue sizes, and Form_Activate then starts a one-second
 * countdown. Select and Cancel both end in hide(), which sets the flag that hidden() reports and
 * emits hideRequested. CountdownChooser drives the same object without a window: it calls the tick
 * handler in a loop until the dialog hides or the timer stops, and cancels when nothing decided.
 */
#include "disc/DatabaseChooser.h"

#include "config/HostSettings.h"
#include "config/ScannerControls.h"
#include "platform/Env.h"
#include "platform/FileLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/VbText.h"
#include "platform/probe/ImageProbe.h"

#include <QDir>

namespace vantor {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kTaskPattern = QStringLiteral("*.tsk");

}  // namespace

QString DatabaseSizeText(qint64 bytes)
{
    // These are 2^30 and 2^20 bytes. For example, 1610612736 gives "1.5 Gigabytes" and 5242880
    // gives "5.0 Megabytes"; anything under 1 GiB, 0 included, is shown in megabytes.
    constexpr qint64 kGiB = 1073741824;
    constexpr qint64 kMiB = 1048576;
    if (bytes >= kGiB)
        return QString::number(double(bytes) / kGiB, 'f', 1) + QStringLiteral(" Gigabytes");
    return QString::number(double(bytes) / kMiB, 'f', 1) + QStringLiteral(" Megabytes");
}

DatabaseChooser::DatabaseChooser(const Env &env, const HostSettings &host, ScannerControls &controls,
                                 ImageProbe &probe, QObject *parent)
    : QObject(parent), m_env(env), m_host(host), m_controls(controls), m_probe(probe)
{
    // One tick per second makes lblCANCEL, which starts at kCountdownSeconds, count seconds.
    tmrCANCEL.setInterval(1000);
    connect(&tmrCANCEL, &QTimer::timeout, this, &DatabaseChooser::tmrCANCEL_Timer);
}

ChooserResult DatabaseChooser::result() const
{
    const int index = lstSELECTDATABASES.listIndex();
    // With no row selected (Cancel sets -1), the text is empty.
    return {Cancelled, index, index >= 0 ? lstSELECTDATABASES.text(index) : QString()};
}

void DatabaseChooser::Form_Load()
{
    // Rotation is held while the chooser is open; Form_Unload restarts it only in Rotate mode.
    m_controls.tmrCHANGEDATABASES.stop();
    emit beep();
    Cancelled = false;
    m_hidden = false;
    lblCDVOLUME.setCaption(QStringLiteral("Disc - ") + m_probe.VolumeLabelOf(m_controls.cboCDDRIVE.text()));
    lstSELECTDATABASES.clear();

    // Until a database is selected the task list shows the program's own folder.
    lstTASKREF.clear();
    const QStringList own = QDir(m_env.programFolder).entryList({kTaskPattern}, QDir::Files, QDir::Name);
    for (const QString &name : own)
        lstTASKREF.addItem(name);

    // Matching ignores case. Selecting a match runs the click handler, which stops the countdown;
    // this does no harm because Form_Activate starts it after Form_Load. If several entries match,
    // the last one stays selected.
    const QString current = m_host.DatabasePath.toLower();
    for (const QString &entry : m_host.OtherDatabases) {
        lstSELECTDATABASES.addItem(entry);
        if (entry.toLower() == current) {
            lstSELECTDATABASES.setListIndex(lstSELECTDATABASES.count() - 1);
            lstSELECTDATABASES_Click();
        }
    }
}

void DatabaseChooser::Form_Activate()
{
    tmrCANCEL.start();
    lblCANCEL.setVisible(true);
}

void DatabaseChooser::Form_Unload()
{
    tmrCANCEL.stop();
    if (m_controls.mnuSETTINGS_DATABASE_ROTATE.checked())
        m_controls.tmrCHANGEDATABASES.start();
}

void DatabaseChooser::stopCountdown()
{
    tmrCANCEL.stop();
    lblCANCEL.setVisible(false);
}

void DatabaseChooser::hide()
{
    m_hidden = true;
    emit hideRequested();
}

void DatabaseChooser::showTasks(const QString &folder)
{
    // Clearing first means a folder that cannot be listed leaves no earlier names behind; in that
    // case the list is hidden.
    lstTASKREF.clear();
    const auto tasks = m_env.files.listFiles(folder, kTaskPattern);
    if (tasks) {
        for (const QString &name : *tasks)
            lstTASKREF.addItem(name);
    }
    lstTASKREF.setVisible(tasks.ok());
}

bool DatabaseChooser::databaseFileExists(const QString &folder) const
{
    // findFileNoCase returns an empty name when nothing matches, so any spelling of the file
    // counts.
    return !m_env.files.findFileNoCase(folder, QStringLiteral("pellix_data.mdb")).isEmpty();
}

void DatabaseChooser::lstSELECTDATABASES_Click()
{
    stopCountdown();
    const int index = lstSELECTDATABASES.listIndex();
    if (index < 0)
        return;
    // The trailing backslash lets file names be appended directly.
    const QString folder = WithBackslash(lstSELECTDATABASES.text(index));
    showTasks(folder);

    const FileLayer &files = m_env.files;
    // An absent file yields nullopt and is left out of the info. A file that is found but whose
    // facts fail counts as 0 bytes and is still listed.
    auto sizeOf = [&](const QString &name) -> std::optional<qint64> {
        const QString found = files.findFileNoCase(folder, name);
        if (found.isEmpty())
            return std::nullopt;
        const auto facts = files.facts(folder + found);
        return facts ? facts->size : 0;
    };

    QString info;
    if (const auto mdb = sizeOf(QStringLiteral("pellix_Data.MDB")))
        info = QStringLiteral("pellix_Data.MDB") + kCrLf + DatabaseSizeText(*mdb) + kCrLf;
    else
        info = QStringLiteral("Not found / Offline");
    if (const auto mdf = sizeOf(QStringLiteral("pellix_Data.MDF"))) {
        // The log file is added when present. For example, 800 MiB plus 400 MiB is 1258291200
        // bytes, shown as "1.2 Gigabytes".
        const qint64 size = *mdf + sizeOf(QStringLiteral("pellix_Log.LDF")).value_or(0);
        info += kCrLf + QStringLiteral("pellix_Data.MDF and .LDF") + kCrLf + DatabaseSizeText(size) + kCrLf;
    }
    txtDATABASEINFO.setText(info);
}

void DatabaseChooser::lstSELECTDATABASES_DblClick()
{
    cmdSELECTDATABASE_Click();
}

void DatabaseChooser::cmdSELECTDATABASE_Click()
{
    const int index = lstSELECTDATABASES.listIndex();
    // The dialog closes only when the catalogue file exists in the selected folder; otherwise it
    // stays open after the message.
    if (index >= 0 && databaseFileExists(WithBackslash(lstSELECTDATABASES.text(index)))) {
        Cancelled = false;
        hide();
        return;
    }
    m_env.boxes.show(QStringLiteral("Database not found.  Please select a different Database."), mb::Exclamation,
                     QStringLiteral("Vantor"));
}

void DatabaseChooser::cmdCANCEL_Click()
{
    lstSELECTDATABASES.setListIndex(-1);
    Cancelled = true;
    hide();
}

void DatabaseChooser::tmrCANCEL_Timer()
{
    // The caption is both display and counter: from 90 it reaches 0 on the 90th tick. If neither
    // database mode is checked, the timer just stops and the dialog stays open.
    const qint64 left = qint64(NumericValue(lblCANCEL.caption())) - 1;
    lblCANCEL.setCaption(QString::number(left));
    if (left > 0)
        return;
    tmrCANCEL.stop();
    if (m_controls.mnuSETTINGS_DATABASE_ROTATE.checked())
        cmdCANCEL_Click();
    if (m_controls.mnuSETTINGS_DATABASE_CURRENT.checked())
        cmdSELECTDATABASE_Click();
}

CountdownChooser::CountdownChooser(const Env &env, const HostSettings &host, ScannerControls &controls,
                                   ImageProbe &probe)
    : m_env(env), m_host(host), m_controls(controls), m_probe(probe)
{
}

ChooserResult CountdownChooser::choose()
{
    // The loop stands in for the timer, calling the tick handler directly until a handler hides
    // the dialog or the countdown ends.
    DatabaseChooser chooser(m_env, m_host, m_controls, m_probe);
    chooser.Form_Load();
    chooser.Form_Activate();
    while (!chooser.hidden() && chooser.tmrCANCEL.isActive())
        chooser.tmrCANCEL_Timer();
    if (!chooser.hidden())
        chooser.cmdCANCEL_Click();
    // The result is read before Form_Unload, which only touches the timers.
    const ChooserResult result = chooser.result();
    chooser.Form_Unload();
    return result;
}

}  // namespace vantor
