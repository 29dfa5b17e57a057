#pragma once
// The change handlers of the settings controls: every change a user (or code, or LoadSettings)
// makes to a setting is saved at once. Constructing the object connects the handlers to the
// models of ScannerControls; destroying it disconnects them.
//
// Connected here: chkCPU, chkTIME, chkSCANTASKS, chkDISCOVERFOLDERS, the seven day boxes,
// lstLOOKFOR, lstFILETYPES and the three Background Scanning menu entries. The time and
// threshold buttons belong to the window: connect their `clicked` to the cmd..._Click slots.
// Pause, the disc controls and the Database menu entries have their own handlers elsewhere.
//
// No handler here changes the control that triggered it, and the only control one changes in
// turn is chkSCANTASKS (from chkDISCOVERFOLDERS), whose handler only saves: a change cannot
// come back around.
#include <QObject>
#include <QString>

namespace vantor {

class MenuItem;
class ScannerControls;
class SettingsFile;
class TextBox;

class SettingsHandlers : public QObject {
    Q_OBJECT
public:
    SettingsHandlers(ScannerControls &controls, SettingsFile &settings, QObject *parent = nullptr);

    // Shifts a time text by `minutes` within the day, in "hh:mm AM" form. A text that is not a
    // time of day (a hand-edited file) counts as `fallback`, the box's time as the window is
    // built, so a press always leaves a valid time.
    static QString ShiftTime(const QString &text, int minutes, const QString &fallback);

    // The threshold text after a press: up adds 10 below 90, down takes 10 above 10.
    static QString StepThreshold(const QString &text, bool up);

public slots:
    void chkCPU_Click();
    void chkTIME_Click();
    void chkSCANTASKS_Click();
    void chkDISCOVERFOLDERS_Click();
    void chkDAYOFWEEK_Click(int Index);
    void lstLOOKFOR_Click();
    void lstFILETYPES_Click();
    void mnuSETTINGS_BACKGROUND_NORMAL_Click();
    void mnuSETTINGS_BACKGROUND_AGGRESSIVE_Click();
    void mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE_Click();
    void cmdSTARTTIMEDOWN_Click();
    void cmdSTARTTIMEUP_Click();
    void cmdSTOPTIMEDOWN_Click();
    void cmdSTOPTIMEUP_Click();
    void cmdTHRESHHOLDDOWN_Click();
    void cmdTHRESHHOLDUP_Click();

signals:
    // After a Background Scanning choice: the window reopens Settings, Background Scanning so
    // the user sees the new check mark. `keys` is the keystroke sequence "%sb" (Alt, S, B).
    void reopenMenuRequested(const QString &keys);

private:
    // Checks `chosen` alone of the three background levels, saves, and asks for the menu again.
    void chooseBackgroundLevel(MenuItem &chosen);
    void shiftTime(TextBox &box, int minutes, const QString &fallback);
    void stepThreshold(bool up);
    void save();

    ScannerControls &m_controls;
    SettingsFile &m_settings;
};

}  // namespace vantor
