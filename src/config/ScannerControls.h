#pragma once
// Every control of the main window that holds a user setting, by its control name. The settings
// file is a snapshot of these; the workers read them directly.
#include "platform/Controls.h"

#include <QTimer>
#include <array>

namespace vantor {

class ScannerControls : public QObject {
    Q_OBJECT
public:
    explicit ScannerControls(QObject *parent = nullptr);

    // Menu Settings
    MenuItem mnuSETTINGS_BACKGROUND_NORMAL{QStringLiteral("&Normal"), true, this};
    MenuItem mnuSETTINGS_BACKGROUND_AGGRESSIVE{QStringLiteral("&Aggressive"), false, this};
    MenuItem mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE{QStringLiteral("&Very Agressive"), false, this};
    MenuItem mnuSETTINGS_DATABASE_CURRENT{QStringLiteral("Use &Current"), true, this};
    MenuItem mnuSETTINGS_DATABASE_ROTATE{QStringLiteral("&Rotate"), false, this};

    // "When" tab
    CheckBox chkTIME{QStringLiteral("Between"), 0, this};
    TextBox txtSTARTTIME{QStringLiteral("10:00 PM"), this};
    TextBox txtSTOPTIME{QStringLiteral("06:00 AM"), this};
    CheckBox chkCPU{QStringLiteral("When Average CPU Usage % falls below"), 0, this};
    TextBox txtTHRESHHOLD{QStringLiteral("50"), this};
    Label lblPROC{QStringLiteral("???%"), this};
    // Index 1..7 = Mon..Sun; index 0 is unused.
    std::array<CheckBox *, 8> chkDAYOFWEEK{};

    // "What" tab
    ListBox lstLOOKFOR{this};
    ListBox lstFILETYPES{this};
    ListBox lstFILETYPESLIST{this};   // hidden: the host's "kind,type" entries

    // "Where" tab
    CheckBox chkSCANTASKS{QStringLiteral("Scan per Pellix Tasks"), 0, this};
    CheckBox chkDISCOVERFOLDERS{QStringLiteral("Discover New Folders"), 0, this};
    CheckBox chkSCANCD{QStringLiteral("Scan CD left in Drive"), 0, this};
    ComboBox cboCDDRIVE{this};
    TextBox txtSCANCDDELAY{QStringLiteral("1"), this};
    CheckBox chkNODVD{QStringLiteral("Do Not Scan DVDs"), 1, this};

    // Below the tabs
    CheckBox chkPAUSE{QStringLiteral("Pause"), 0, this};

    // The rotation timer, which the settings switch on and off ("Database - Rotate").
    QTimer tmrCHANGEDATABASES;
};

}  // namespace vantor
