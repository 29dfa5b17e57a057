/*
 * Connects each settings control to a handler that saves the whole settings file through
 * SettingsFile::SaveSettings, and carries out the time and threshold buttons. Most handlers only
 * save. lstLOOKFOR first refills lstFILETYPES, chkDISCOVERFOLDERS first ticks chkSCANTASKS, and
 * the three background menu entries act as one radio group before saving and asking the window to
 * reopen the menu. The time and threshold buttons rewrite their text box, tick the matching check
 * box and save. Changes made while LoadSettings runs reach these handlers too, but SaveSettings
 * then writes nothing.
 */
#include "config/SettingsHandlers.h"

#include "config/FileTypeLists.h"
#include "config/ScannerControls.h"
#include "config/SettingsFile.h"
#include "config/TimeText.h"
#include "platform/VbText.h"

namespace vantor {

namespace {

const QString kDefaultStartTime = QStringLiteral("10:00 PM");
const QString kDefaultStopTime = QStringLiteral("06:00 AM");

}  // namespace

SettingsHandlers::SettingsHandlers(ScannerControls &controls, SettingsFile &settings, QObject *parent)
    : QObject(parent), m_controls(controls), m_settings(settings)
{
    ScannerControls &c = m_controls;
    connect(&c.chkCPU, &CheckBox::changed, this, &SettingsHandlers::chkCPU_Click);
    connect(&c.chkTIME, &CheckBox::changed, this, &SettingsHandlers::chkTIME_Click);
    connect(&c.chkSCANTASKS, &CheckBox::changed, this, &SettingsHandlers::chkSCANTASKS_Click);
    connect(&c.chkDISCOVERFOLDERS, &CheckBox::changed, this, &SettingsHandlers::chkDISCOVERFOLDERS_Click);
    // The day boxes are indexed from 1 to 7; the lambda captures `day` so the slot learns which
    // box changed.
    for (int day = 1; day <= 7; ++day)
        connect(c.chkDAYOFWEEK[day], &CheckBox::changed, this, [this, day] { chkDAYOFWEEK_Click(day); });
    connect(&c.lstLOOKFOR, &ListBox::clicked, this, &SettingsHandlers::lstLOOKFOR_Click);
    connect(&c.lstFILETYPES, &ListBox::clicked, this, &SettingsHandlers::lstFILETYPES_Click);
    connect(&c.mnuSETTINGS_BACKGROUND_NORMAL, &MenuItem::triggered, this,
            &SettingsHandlers::mnuSETTINGS_BACKGROUND_NORMAL_Click);
    connect(&c.mnuSETTINGS_BACKGROUND_AGGRESSIVE, &MenuItem::triggered, this,
            &SettingsHandlers::mnuSETTINGS_BACKGROUND_AGGRESSIVE_Click);
    connect(&c.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE, &MenuItem::triggered, this,
            &SettingsHandlers::mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE_Click);
}

void SettingsHandlers::save()
{
    // The SaveResult is dropped: a failed save has already shown its own message, and Unchanged or
    // Skipped need nothing more.
    m_settings.SaveSettings();
}

void SettingsHandlers::chkCPU_Click() { save(); }
void SettingsHandlers::chkTIME_Click() { save(); }
void SettingsHandlers::chkSCANTASKS_Click() { save(); }
void SettingsHandlers::chkDAYOFWEEK_Click(int) { save(); }
void SettingsHandlers::lstFILETYPES_Click() { save(); }

void SettingsHandlers::chkDISCOVERFOLDERS_Click()
{
    // New folders are found below the task folders, so discovery needs the tasks scanned.
    m_controls.chkSCANTASKS.setValue(1);
    // If the tick changed chkSCANTASKS, its handler has already saved once; this second save then
    // finds the same bytes.
    save();
}

void SettingsHandlers::lstLOOKFOR_Click()
{
    // The refill comes before the save, so the written "File Type" lines match the new "Look For"
    // selection.
    SyncLstFILETYPES(m_controls.lstFILETYPESLIST, m_controls.lstLOOKFOR, m_controls.lstFILETYPES);
    save();
}

void SettingsHandlers::mnuSETTINGS_BACKGROUND_NORMAL_Click()
{
    chooseBackgroundLevel(m_controls.mnuSETTINGS_BACKGROUND_NORMAL);
}

void SettingsHandlers::mnuSETTINGS_BACKGROUND_AGGRESSIVE_Click()
{
    chooseBackgroundLevel(m_controls.mnuSETTINGS_BACKGROUND_AGGRESSIVE);
}

void SettingsHandlers::mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE_Click()
{
    chooseBackgroundLevel(m_controls.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE);
}

void SettingsHandlers::chooseBackgroundLevel(MenuItem &chosen)
{
    // The other two levels are cleared before `chosen` is checked, so exactly one stays checked
    // even when `chosen` was already on.
    for (MenuItem *level : {&m_controls.mnuSETTINGS_BACKGROUND_NORMAL, &m_controls.mnuSETTINGS_BACKGROUND_AGGRESSIVE,
                            &m_controls.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE})
        if (level != &chosen)
            level->setChecked(false);
    chosen.setChecked(true);
    save();
    // The save comes before the request, so the file holds the new level by the time the menu
    // reappears.
    emit reopenMenuRequested(QStringLiteral("%sb"));
}

QString SettingsHandlers::ShiftTime(const QString &text, int minutes, const QString &fallback)
{
    // Falls back from the text to the box's default time, then to midnight. "junk" in the start
    // box, moved down 30, becomes "09:30 PM". QTime::addSecs wraps within the day, so "11:45 PM"
    // plus 30 gives "12:15 AM".
    const QTime time = ParseTimeOfDay(text).value_or(ParseTimeOfDay(fallback).value_or(QTime(0, 0)));
    return MediumTime(time.addSecs(minutes * 60));
}

QString SettingsHandlers::StepThreshold(const QString &text, bool up)
{
    double value = NumericValue(text);
    // The bounds are tested before the step, so one press can cross them: "85" up gives "95", "15"
    // down gives "5", and "90" up returns the text untouched.
    if (up && value < 90)
        value += 10;
    else if (!up && value > 10)
        value -= 10;
    else
        return text;
    return QString::number(value, 'g', 15);
}

void SettingsHandlers::shiftTime(TextBox &box, int minutes, const QString &fallback)
{
    box.setText(ShiftTime(box.text(), minutes, fallback));
    // A changed time only matters when the time window is used, so chkTIME is ticked. Its own
    // handler may save as well before this save.
    m_controls.chkTIME.setValue(1);
    save();
}

void SettingsHandlers::stepThreshold(bool up)
{
    m_controls.txtTHRESHHOLD.setText(StepThreshold(m_controls.txtTHRESHHOLD.text(), up));
    m_controls.chkCPU.setValue(1);
    save();
}

// Each press moves the time by 30 minutes. The fallback is the box's default, used when the text
// is not a time of day.
void SettingsHandlers::cmdSTARTTIMEDOWN_Click() { shiftTime(m_controls.txtSTARTTIME, -30, kDefaultStartTime); }
void SettingsHandlers::cmdSTARTTIMEUP_Click() { shiftTime(m_controls.txtSTARTTIME, 30, kDefaultStartTime); }
void SettingsHandlers::cmdSTOPTIMEDOWN_Click() { shiftTime(m_controls.txtSTOPTIME, -30, kDefaultStopTime); }
void SettingsHandlers::cmdSTOPTIMEUP_Click() { shiftTime(m_controls.txtSTOPTIME, 30, kDefaultStopTime); }
void SettingsHandlers::cmdTHRESHHOLDDOWN_Click() { stepThreshold(false); }
void SettingsHandlers::cmdTHRESHHOLDUP_Click() { stepThreshold(true); }

}  // namespace vantor
