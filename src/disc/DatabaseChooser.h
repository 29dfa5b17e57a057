#pragma once
// The database chooser: which Access catalogue a disc is scanned into. For each database folder
// it shows whether the catalogue file exists and how large it is, and which task files lie beside
// it. Unanswered, a 90-second countdown decides by the database mode of the Settings menu: Use
// Current takes the pre-selected current database, Rotate cancels the scan.
//
// DatabaseChooser is the dialog's state and handlers without widgets (frmWHICHDATABASE in
// disc/view shows it); IDatabaseChooser is what the disc scan calls. CountdownChooser answers at
// once with the countdown's outcome, for runs without a window.
#include "platform/Controls.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace vantor {

struct Env;
struct HostSettings;
class ImageProbe;
class ScannerControls;

struct ChooserResult {
    bool cancelled = true;   // the dialog ended without a database
    int selectedIndex = -1;  // of lstSELECTDATABASES; -1 for none
    QString selectedText;    // the selected database folder
};

class IDatabaseChooser {
public:
    virtual ~IDatabaseChooser() = default;
    // Shows the chooser modally and returns when it is closed and unloaded.
    virtual ChooserResult choose() = 0;
};

// "1.5 Gigabytes" from 1 GiB on, else "5.0 Megabytes".
QString DatabaseSizeText(qint64 bytes);

class DatabaseChooser : public QObject {
    Q_OBJECT
public:
    static constexpr int kCountdownSeconds = 90;

    // All references must outlive the chooser. The rotation timer and the database menu items are
    // those of `controls`; `probe` is the disc scan's instance (the label of the disc in the
    // watched drive).
    DatabaseChooser(const Env &env, const HostSettings &host, ScannerControls &controls, ImageProbe &probe,
                    QObject *parent = nullptr);

    Label lblCDVOLUME{QString(), this};
    ListBox lstSELECTDATABASES{this};   // single selection
    ListBox lstTASKREF{this};           // the *.tsk files of the selected database's folder
    TextBox txtDATABASEINFO{QString(), this};
    Label lblCANCEL{QString::number(kCountdownSeconds), this};
    QTimer tmrCANCEL;                   // 1000 ms; ticks run tmrCANCEL_Timer

    bool Cancelled = false;
    bool hidden() const { return m_hidden; }
    ChooserResult result() const;

    // Stops rotation, beeps, fills the lists and selects the current database.
    void Form_Load();
    // Starts the countdown (the view also raises the dialog above all windows).
    void Form_Activate();
    // Restarts rotation when Rotate is the database mode.
    void Form_Unload();

    void lstSELECTDATABASES_Click();
    void lstSELECTDATABASES_DblClick();
    void cmdSELECTDATABASE_Click();
    void cmdCANCEL_Click();
    void tmrCANCEL_Timer();
    // Keys and clicks in the lists and the information box only stop the countdown.
    void lstSELECTDATABASES_KeyPress() { stopCountdown(); }
    void lstTASKREF_Click() { stopCountdown(); }
    void lstTASKREF_KeyDown() { stopCountdown(); }
    void txtDATABASEINFO_Click() { stopCountdown(); }
    void txtDATABASEINFO_KeyDown() { stopCountdown(); }
    // Closing the dialog through its window frame counts as Cancel.
    void closedThroughFrame() { cmdCANCEL_Click(); }

signals:
    void beep();
    void hideRequested();   // the modal display ends

private:
    void stopCountdown();
    void showTasks(const QString &folder);
    bool databaseFileExists(const QString &folder) const;
    void hide();

    const Env &m_env;
    const HostSettings &m_host;
    ScannerControls &m_controls;
    ImageProbe &m_probe;
    bool m_hidden = false;
};

// The chooser of runs without a window: loads, lets the whole countdown run out at once and
// returns its outcome (Use Current: the current database; Rotate: cancelled). When the countdown
// decides nothing (Use Current without a listed current database), nobody is there to pick one
// and the choice counts as cancelled.
class CountdownChooser final : public IDatabaseChooser {
public:
    CountdownChooser(const Env &env, const HostSettings &host, ScannerControls &controls, ImageProbe &probe);
    ChooserResult choose() override;

private:
    const Env &m_env;
    const HostSettings &m_host;
    ScannerControls &m_controls;
    ImageProbe &m_probe;
};

}  // namespace vantor
