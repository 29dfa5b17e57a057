/*
 * Checks the settings window's handlers in two ways. ShiftTime and StepThreshold are called
 * directly on text. A window started by the fixture, with its settings loaded first, is then
 * driven through its controls. After each press, tick, list selection or menu choice, the saved
 * settings bytes are searched for the matching line, so every change must reach the file at once;
 * the menu test also records each reopen request the handlers emit.
 */
#include "ConfigFixture.h"


using namespace vantor;
using namespace vantor::test;

TEST(SettingsHandlers, TimeButtonsStepHalfHoursAroundTheClock)
{
    // Each case gives the box text, the minutes to add and the expected text, with "10:00 PM"
    // passed as the box's default. Results wrap past midnight (11:45 PM + 30 gives 12:15 AM), drop
    // seconds (11:59:59 PM + 30 gives 12:29 AM) and come out with two-digit hours and upper-case
    // AM or PM; 24-hour "22:00" reads as 10 PM.
    const struct {
        const char *text;
        int minutes;
        const char *result;
    } cases[] = {
        {"10:00 PM", 30, "10:30 PM"},
        {"11:45 PM", 30, "12:15 AM"},
        {"12:00 AM", -30, "11:30 PM"},
        {"12:10 PM", -30, "11:40 AM"},
        {"06:00 AM", -30, "05:30 AM"},
        {"9:05 am", 30, "09:35 AM"},
        {"10 PM", 30, "10:30 PM"},
        {"22:00", 30, "10:30 PM"},
        {"11:59:59 PM", 30, "12:29 AM"},
        // Not a time of day: the box's own default time is the starting point.
        {"", 30, "10:30 PM"},
        {"soon", -30, "09:30 PM"},
        {"25:00", 30, "10:30 PM"},
        {"13:00 PM", 30, "10:30 PM"},
        {"10", 30, "10:30 PM"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SettingsHandlers::ShiftTime(QString::fromLatin1(c.text), c.minutes, QStringLiteral("10:00 PM")),
                  QString::fromLatin1(c.result)) << c.text;
}

TEST(SettingsHandlers, ThresholdStepsByTenBetweenTenAndNinety)
{
    // Each case gives the text, the direction and the expected text. Per these cases, only a value
    // of exactly 90 going up or 10 going down stays put: 85 up gives 95, and 12.5 down gives 2.5.
    // Empty text going up gives 10, and text that is not a number comes back unchanged.
    const struct {
        const char *text;
        bool up;
        const char *result;
    } cases[] = {
        {"50", true, "60"}, {"80", true, "90"}, {"90", true, "90"}, {"85", true, "95"},
        {"50", false, "40"}, {"20", false, "10"}, {"10", false, "10"}, {"12.5", false, "2.5"},
        {"", true, "10"}, {"abc", false, "abc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SettingsHandlers::StepThreshold(QString::fromLatin1(c.text), c.up), QString::fromLatin1(c.result))
            << c.text << (c.up ? " up" : " down");
}

TEST_F(ConfigTest, EveryPressAndTickIsSavedAtOnce)
{
    SettingsWindow &w = startWindow();
    ASSERT_EQ(w.settings.LoadSettings(), LoadResult::Ok);
    ScannerControls &c = w.controls;
    // Matches a whole saved line including its CRLF ending, so a longer value that merely starts
    // with the same characters does not count as saved.
    const auto saved = [this](const char *line) { return settingsBytes().contains(QByteArray(line) + "\r\n"); };

    w.handlers.cmdTHRESHHOLDUP_Click();
    EXPECT_TRUE(saved("CPU Threshhold - 60"));
    EXPECT_TRUE(saved("Run Per CPU - 1"));

    // At the top the value stays, but the press still ticks the box.
    c.txtTHRESHHOLD.setText(QStringLiteral("90"));
    c.chkCPU.setValue(0);
    w.handlers.cmdTHRESHHOLDUP_Click();
    EXPECT_EQ(c.txtTHRESHHOLD.text(), QStringLiteral("90"));
    EXPECT_TRUE(saved("Run Per CPU - 1"));

    w.handlers.cmdSTOPTIMEUP_Click();
    EXPECT_TRUE(saved("Stop Time - 06:30 AM"));
    EXPECT_TRUE(saved("Run Per Time - 1"));

    c.chkDAYOFWEEK[6]->setValue(0);
    EXPECT_TRUE(saved("On Day 6 - 0"));

    c.chkDISCOVERFOLDERS.setValue(1);
    EXPECT_TRUE(saved("Discover Folders - 1"));
    EXPECT_TRUE(saved("Scan Per Tasks - 1"));
    c.chkSCANTASKS.setValue(0);
    EXPECT_TRUE(saved("Scan Per Tasks - 0"));
    c.chkDISCOVERFOLDERS.setValue(0);
    EXPECT_EQ(c.chkSCANTASKS.value(), 1) << "unticking discovery still ticks the tasks";
    EXPECT_TRUE(saved("Scan Per Tasks - 1"));

    c.lstLOOKFOR.setSelected(1, true);
    EXPECT_TRUE(saved("Look For - Music"));
    c.lstFILETYPES.setSelected(0, true);
    EXPECT_TRUE(saved("File Type - .mp3"));
    c.lstLOOKFOR.setSelected(1, false);
    // Deselecting the only Look For entry removes both its own line and the File Type line from
    // the saved file.
    EXPECT_FALSE(settingsBytes().contains("Look For"));
    EXPECT_FALSE(settingsBytes().contains("File Type"));
    EXPECT_TRUE(env.boxes.shown().isEmpty());
}

TEST_F(ConfigTest, ABackgroundScanningChoiceChecksOnlyItselfAndReopensTheMenu)
{
    SettingsWindow &w = startWindow();
    ASSERT_EQ(w.settings.LoadSettings(), LoadResult::Ok);
    ScannerControls &c = w.controls;
    QStringList reopen;
    QObject::connect(&w.handlers, &SettingsHandlers::reopenMenuRequested,
                     [&reopen](const QString &keys) { reopen << keys; });

    const struct {
        MenuItem *item;
        const char *line;
        const char *checks;
    } cases[] = {
        {&c.mnuSETTINGS_BACKGROUND_AGGRESSIVE, "Background Scanning - Aggressive", "010"},
        {&c.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE, "Background Scanning - Very Aggressive", "001"},
        {&c.mnuSETTINGS_BACKGROUND_NORMAL, "Background Scanning - Normal", "100"},
    };
    for (const auto &k : cases) {
        k.item->trigger();
        // Each bool goes through arg as 0 or 1, so after Aggressive is triggered the three items
        // read "010"; only the chosen item may be checked.
        const QString checks = QStringLiteral("%1%2%3")
                                   .arg(c.mnuSETTINGS_BACKGROUND_NORMAL.checked())
                                   .arg(c.mnuSETTINGS_BACKGROUND_AGGRESSIVE.checked())
                                   .arg(c.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE.checked());
        EXPECT_EQ(checks, QString::fromLatin1(k.checks));
        EXPECT_TRUE(settingsBytes().contains(QByteArray(k.line) + "\r\n")) << k.line;
    }
    EXPECT_EQ(reopen, (QStringList{"%sb", "%sb", "%sb"}));
}
