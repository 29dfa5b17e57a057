/*
 * Drives SettingsWindow through LoadSettings and SaveSettings on real files in the ConfigTest
 * fixture's folders, comparing saved bytes, control values, log text and message boxes. A load
 * reads the settings and host files, applies each known line to its control, and writes the
 * defaults on a first start. A save writes the controls back as CR LF lines and reports Written,
 * Unchanged, Skipped or Failed. LoadingSettings is true from window creation, and any save made
 * while it is set writes nothing. Damaged, unreadable and vanishing files, a full disk and line
 * breaks inside values are each tried.
 */
#include "ConfigFixture.h"

#include "config/IniText.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace vantor;
using namespace vantor::test;

namespace {

// The file a first start writes: every control as the window is built, with the drive list
// having chosen drive D.
const QByteArray kDefaultFile =
    "[Settings]\r\n"
    "Database - Current\r\n"
    "Background Scanning - Normal\r\n"
    "CPU Threshhold - 50\r\n"
    "Start Time - 10:00 PM\r\n"
    "Stop Time - 06:00 AM\r\n"
    "Run Per CPU - 0\r\n"
    "Run Per Time - 0\r\n"
    "On Day 1 - 1\r\n"
    "On Day 2 - 1\r\n"
    "On Day 3 - 1\r\n"
    "On Day 4 - 1\r\n"
    "On Day 5 - 1\r\n"
    "On Day 6 - 1\r\n"
    "On Day 7 - 1\r\n"
    "\r\n"
    "\r\n"
    "Discover Folders - 0\r\n"
    "Scan CD Drive - D\r\n"
    "Scan CD Delay - 1\r\n"
    "Do Not Scan DVD - 1\r\n"
    "Scan Per Tasks - 0\r\n"
    "Scan CD - 0\r\n"
    "\r\n"
    "Scanning Folders At - \r\n"
    "\r\n";

}  // namespace

TEST_F(ConfigTest, FirstStartWritesTheDefaultFileAndAsksForHelp)
{
    SettingsWindow &w = startWindow();
    // The drive box is set before loading because the default file records its text in the Scan CD
    // Drive line.
    w.controls.cboCDDRIVE.setText(QStringLiteral("D"));
    ASSERT_EQ(w.settings.LoadSettings(), LoadResult::Ok);

    // No settings file exists yet, so the load itself writes kDefaultFile and asks for help to be
    // shown on activation.
    EXPECT_EQ(settingsBytes(), kDefaultFile);
    EXPECT_TRUE(w.state.ShowHelpOnActivate);
    EXPECT_FALSE(w.state.LoadingSettings);
    EXPECT_TRUE(env.boxes.shown().isEmpty());
    EXPECT_EQ(w.controls.lstLOOKFOR.items(), (QStringList{QStringLiteral("Photos"), QStringLiteral("Music")}));
    EXPECT_EQ(w.controls.lstFILETYPES.count(), 0);
    EXPECT_EQ(w.host.DatabasePath, QStringLiteral("C:\\Pellix\\Data\\"));
    EXPECT_TRUE(w.state.CacheThumbsLow);
    EXPECT_FALSE(w.state.CacheThumbsMed);
    EXPECT_TRUE(w.state.CacheThumbsHigh);

    // The second start finds the file: no help, same bytes.
    SettingsWindow &again = startWindow();
    // The second window loads the file the first one wrote and leaves its bytes alone.
    // settingsText gives what a save would write at this moment.
    ASSERT_EQ(again.settings.LoadSettings(), LoadResult::Ok);
    EXPECT_FALSE(again.state.ShowHelpOnActivate);
    EXPECT_EQ(again.controls.cboCDDRIVE.text(), QStringLiteral("D"));
    EXPECT_EQ(again.settings.settingsText(), kDefaultFile);
}

TEST_F(ConfigTest, SettingsChangedThroughTheControlsComeBackInAFreshWindow)
{
    SettingsWindow &w = startWindow();
    w.controls.cboCDDRIVE.setText(QStringLiteral("D"));
    ASSERT_EQ(w.settings.LoadSettings(), LoadResult::Ok);
    ScannerControls &c = w.controls;

    // Each step goes through a menu, timer or click handler, as a user would. The expected text
    // shows start moved to 10:30 PM and stop to 05:30 AM. It also expects Run Per CPU and Run Per
    // Time at 1, though neither box is set directly, so one of these steps turns them on.
    c.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE.trigger();
    c.mnuSETTINGS_DATABASE_CURRENT.setChecked(false);
    c.mnuSETTINGS_DATABASE_ROTATE.setChecked(true);
    c.tmrCHANGEDATABASES.start();
    w.handlers.cmdSTARTTIMEUP_Click();
    w.handlers.cmdSTOPTIMEDOWN_Click();
    w.handlers.cmdTHRESHHOLDUP_Click();
    c.chkDAYOFWEEK[3]->setValue(0);
    c.chkDAYOFWEEK[7]->setValue(0);
    // Music first, then Photos: the types of a kind chosen later come last, and loading chooses
    // the kinds in the order of the file's "Look For" lines (the list's last kind first).
    c.lstLOOKFOR.setSelected(1, true);   // Music: .mp3 .wma
    c.lstLOOKFOR.setSelected(0, true);   // Photos: .jpg .gif .png
    // Selected items are written from the end of each list to its start. That is why Look For
    // lists Music before Photos and File Type lists .gif before .mp3.
    c.lstFILETYPES.setSelected(c.lstFILETYPES.indexOf(QStringLiteral(".gif")), true);
    c.lstFILETYPES.setSelected(c.lstFILETYPES.indexOf(QStringLiteral(".mp3")), true);
    c.chkDISCOVERFOLDERS.setValue(1);
    c.txtSCANCDDELAY.setText(QStringLiteral("3"));
    c.chkNODVD.setValue(0);
    c.chkSCANCD.setValue(1);
    // A folder whose name holds " - " and characters beyond Latin-1.
    w.state.CurrentScanFolder = QStringLiteral("C:\\Photos - 2024\\\u00C9t\u00E9 \u2600\\");
    ASSERT_EQ(w.settings.SaveSettings(), SaveResult::Written);
    const QByteArray saved = settingsBytes();
    EXPECT_TRUE(saved.contains("Look For - Music\r\nLook For - Photos\r\nFile Type - .gif\r\nFile Type - .mp3\r\n"));
    EXPECT_TRUE(saved.contains("Start Time - 10:30 PM\r\nStop Time - 05:30 AM\r\nRun Per CPU - 1\r\nRun Per Time - 1\r\n"));

    // A separate window on the same environment must load the saved file into controls equal to
    // the ones that wrote it.
    SettingsWindow fresh(env.env);
    ASSERT_EQ(fresh.settings.LoadSettings(), LoadResult::Ok);
    EXPECT_EQ(Snapshot(fresh.controls), Snapshot(w.controls));
    EXPECT_EQ(fresh.state.ResumeScanFolder, w.state.CurrentScanFolder);
    EXPECT_EQ(settingsBytes(), saved) << "loading writes nothing";
    // The saved folder comes back as ResumeScanFolder, not as CurrentScanFolder, so it is copied
    // over before settingsText is compared with the saved bytes.
    fresh.state.CurrentScanFolder = fresh.state.ResumeScanFolder;
    EXPECT_EQ(fresh.settings.settingsText(), saved);
}

TEST_F(ConfigTest, EachLineSetsItsControlAndNothingElse)
{
    using Probe = std::function<QString(SettingsWindow &)>;
    // Each probe reads only the controls or state that one line may touch, so a case fails as soon
    // as a line sets the wrong control.
    const Probe database = [](SettingsWindow &w) {
        return QStringLiteral("current=%1 rotate=%2 timer=%3")
            .arg(w.controls.mnuSETTINGS_DATABASE_CURRENT.checked())
            .arg(w.controls.mnuSETTINGS_DATABASE_ROTATE.checked())
            .arg(w.controls.tmrCHANGEDATABASES.isActive());
    };
    const Probe days = [](SettingsWindow &w) {
        QString out;
        for (int d = 1; d <= 7; ++d)
            out += QString::number(w.controls.chkDAYOFWEEK[d]->value());
        return out;
    };
    const Probe cpu = [](SettingsWindow &w) { return QString::number(w.controls.chkCPU.value()); };
    const Probe pace = [](SettingsWindow &w) {
        return QStringLiteral("%1%2%3")
            .arg(w.controls.mnuSETTINGS_BACKGROUND_NORMAL.checked())
            .arg(w.controls.mnuSETTINGS_BACKGROUND_AGGRESSIVE.checked())
            .arg(w.controls.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE.checked());
    };
    const Probe resume = [](SettingsWindow &w) { return w.state.ResumeScanFolder; };
    const Probe threshold = [](SettingsWindow &w) { return w.controls.txtTHRESHHOLD.text(); };
    const Probe tasks = [](SettingsWindow &w) {
        return QStringLiteral("discover=%1 tasks=%2")
            .arg(w.controls.chkDISCOVERFOLDERS.value())
            .arg(w.controls.chkSCANTASKS.value());
    };
    const Probe start = [](SettingsWindow &w) { return w.controls.txtSTARTTIME.text(); };

    // Keys match only with exact spelling and case, so Threshold and lower-case keys are ignored
    // and defaults stay. Choice values such as Rotate and Aggressive match only exactly, and a
    // trailing blank spoils the match. On check boxes, 1, 2, -1 and 1.5 followed by text give 1,
    // while 0.5, 0.4 and words give 0. Day numbers outside 1 to 7 are ignored. Discover Folders 1
    // also turns on Scan Per Tasks unless a later line sets it.
    const struct {
        QStringList lines;
        Probe probe;
        QString expected;
    } cases[] = {
        {{"Database - Rotate"}, database, "current=0 rotate=1 timer=1"},
        {{"Database - rotate"}, database, "current=1 rotate=0 timer=0"},
        {{"Database - Rotate", "Database - Current"}, database, "current=1 rotate=0 timer=0"},
        {{"Database - Rotate "}, database, "current=1 rotate=0 timer=0"},
        {{"Background Scanning - Aggressive"}, pace, "010"},
        {{"Background Scanning - Very Aggressive"}, pace, "001"},
        {{"Background Scanning - aggressive"}, pace, "100"},
        {{"On Day 3 - 0"}, days, "1101111"},
        {{"On Day 7 - 0", "On Day 1 - 0"}, days, "0111110"},
        {{"On Day 8 - 0", "On Day 0 - 0", "On Day x - 0", "On Day 10 - 0"}, days, "1111111"},
        {{"On Day 3 - 0.4"}, days, "1101111"},
        {{"On Day 3 - no"}, days, "1101111"},
        {{"Run Per CPU - 1"}, cpu, "1"},
        {{"Run Per CPU - 2"}, cpu, "1"},
        {{"Run Per CPU - -1"}, cpu, "1"},
        {{"Run Per CPU - 1.5 ticks"}, cpu, "1"},
        {{"Run Per CPU - 0.5"}, cpu, "0"},
        {{"Run Per CPU - yes"}, cpu, "0"},
        {{"run per cpu - 1"}, cpu, "0"},
        {{"Scanning Folders At - C:\\Music - Live\\2024 - Tour\\"}, resume, "C:\\Music - Live\\2024 - Tour\\"},
        {{"Scanning Folders At - "}, resume, ""},
        {{"CPU Threshhold - 70"}, threshold, "70"},
        {{"CPU Threshold - 70"}, threshold, "50"},
        {{"Start Time - 11:15 PM"}, start, "11:15 PM"},
        {{"Start Time -"}, start, ""},
        {{"Discover Folders - 1"}, tasks, "discover=1 tasks=1"},
        {{"Discover Folders - 1", "Scan Per Tasks - 0"}, tasks, "discover=1 tasks=0"},
        {{"Unknown Key - 1", "[Other]", "", "Look For - Photos"}, tasks, "discover=0 tasks=0"},
    };
    // Each case writes only a section header and its own lines, so every control it does not name
    // keeps the value the window starts with.
    for (const auto &c : cases) {
        ASSERT_TRUE(writeSettings(CrLfLines(QStringList{QStringLiteral("[Settings]")} + c.lines)));
        SettingsWindow &w = startWindow();
        ASSERT_EQ(w.settings.LoadSettings(), LoadResult::Ok) << c.lines.join(u'|').toStdString();
        EXPECT_EQ(c.probe(w), c.expected) << c.lines.join(u'|').toStdString();
    }
    EXPECT_TRUE(env.boxes.shown().isEmpty());
}

TEST_F(ConfigTest, SavedSelectionsComeBackOnlyWhileTheHostStillOffersThem)
{
    // A saved Look For or File Type name is selected on load only if the host's lists still hold
    // it. Names the host no longer offers are dropped without a message.
    ASSERT_TRUE(writeSettings(CrLfLines({
        "[Settings]",
        "Look For - Music",
        "Look For - Photos",
        "Look For - Documents",   // no longer offered by the host
        "File Type - .wma",
        "File Type - .jpg",
        "File Type - .tif",       // vanished from the host's list
    })));
    SettingsWindow &w = startWindow();
    ASSERT_EQ(w.settings.LoadSettings(), LoadResult::Ok);
    // Kinds come back selected in list order, yet Music's types come first in the types list
    // because the file's Music line is applied first.
    EXPECT_EQ(w.controls.lstLOOKFOR.selectedItems(), (QStringList{QStringLiteral("Photos"), QStringLiteral("Music")}));
    EXPECT_EQ(w.controls.lstFILETYPES.items(),
              (QStringList{QStringLiteral(".mp3"), QStringLiteral(".wma"), QStringLiteral(".jpg"),
                           QStringLiteral(".gif"), QStringLiteral(".png")}));
    EXPECT_EQ(w.controls.lstFILETYPES.selectedItems(), (QStringList{QStringLiteral(".wma"), QStringLiteral(".jpg")}));

    // The host drops Music: its saved type has nothing to select any more.
    QStringList host = DemoHostIni();
    // Dropping every host line that mentions Music takes away both the kind and its types, so .wma
    // has nothing left to select.
    host.removeIf([](const QString &l) { return l.contains(QStringLiteral("Music")); });
    ASSERT_TRUE(writeHostIni(host));
    SettingsWindow &later = startWindow();
    ASSERT_EQ(later.settings.LoadSettings(), LoadResult::Ok);
    EXPECT_EQ(later.controls.lstLOOKFOR.selectedItems(), QStringList{QStringLiteral("Photos")});
    EXPECT_EQ(later.controls.lstFILETYPES.selectedItems(), QStringList{QStringLiteral(".jpg")});
}

TEST_F(ConfigTest, HandEditedFilesNeverStopTheGoodLines)
{
    QByteArray garbage;
    // A fixed formula fills 4096 bytes with every byte value, line ends and NULs among them, so
    // the garbage is the same on every run.
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 7919 + 13) % 256);
    // The line starts with a good key but is longer than the reader allows. The test expects it
    // ignored whole, never read as Run Per CPU - 1.
    const QByteArray hugeLine = "Run Per CPU - 1" + QByteArray(10 * 1024 * 1024, 'x');
    const struct {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"CR LF", "[Settings]\r\nRun Per Time - 1\r\nOn Day 2 - 0\r\n"},
        {"LF only", "[Settings]\nRun Per Time - 1\nOn Day 2 - 0\n"},
        {"CR only", "[Settings]\rRun Per Time - 1\rOn Day 2 - 0\r"},
        {"no line end at the end", "[Settings]\r\nRun Per Time - 1\r\nOn Day 2 - 0"},
        {"binary garbage around", garbage + "\nRun Per Time - 1\r\n" + garbage + "\r\nOn Day 2 - 0\r\n" + garbage},
        {"a NUL inside", QByteArray("Run Per Time - 1\r\nOn Day 2 - 0\0\r\n", 33)},
        {"a 10 MB line", "[Settings]\r\n" + hugeLine + "\r\nRun Per Time - 1\r\nOn Day 2 - 0\r\n"},
        {"a 10 MB file of one line", "Run Per Time - 1\r\nOn Day 2 - 0\r\n" + QByteArray(10 * 1024 * 1024, '-')},
    };
    // Every file, however damaged, must load with Run Per Time and day 2 applied, raise no box,
    // and still read the host engine. The NUL case passes an explicit length so that the NUL byte
    // stays inside the data.
    for (const auto &f : files) {
        ASSERT_TRUE(writeSettings(f.bytes));
        SettingsWindow &w = startWindow();
        ASSERT_EQ(w.settings.LoadSettings(), LoadResult::Ok) << f.name;
        EXPECT_EQ(w.controls.chkTIME.value(), 1) << f.name;
        EXPECT_EQ(w.controls.chkDAYOFWEEK[2]->value(), 0) << f.name;
        EXPECT_EQ(w.controls.chkCPU.value(), 0) << f.name << ": an over-long line is ignored whole";
        EXPECT_EQ(w.host.DatabaseEngine, QStringLiteral("ACCESS")) << f.name;
    }
    EXPECT_TRUE(env.boxes.shown().isEmpty());
}

TEST_F(ConfigTest, SavingWhileLoadingWritesNothing)
{
    SettingsWindow &w = startWindow();
    ASSERT_TRUE(w.state.LoadingSettings) << "true from window creation on";
    w.controls.chkTIME.setValue(1);
    // The flag is still set from window creation, so the save is Skipped and no file appears.
    EXPECT_EQ(w.settings.SaveSettings(), SaveResult::Skipped);
    EXPECT_FALSE(QFile::exists(settingsPath()));

    // The handlers' saves during a load write nothing either: the file keeps its bytes, even
    // though every line below changes a control and runs its handler.
    const QByteArray file = CrLfLines({"[Settings]", "Run Per CPU - 1", "Discover Folders - 1", "On Day 5 - 0",
                                       "Look For - Photos", "File Type - .png", "Background Scanning - Aggressive"});
    ASSERT_TRUE(writeSettings(file));
    // Every line below fires its control's handler during the load. The unchanged bytes show that
    // none of the handlers' saves reach the disk, while the Discover Folders line still turns on
    // Scan Per Tasks.
    SettingsWindow &fresh = startWindow();
    ASSERT_EQ(fresh.settings.LoadSettings(), LoadResult::Ok);
    EXPECT_EQ(settingsBytes(), file);
    EXPECT_EQ(fresh.controls.chkSCANTASKS.value(), 1);
    EXPECT_EQ(fresh.controls.lstFILETYPES.selectedItems(), QStringList{QStringLiteral(".png")});
}

TEST_F(ConfigTest, UnreadableSettingsStopTheLoadWithTheirPath)
{
    // A link to nothing: the file is there by name but cannot be opened.
    ASSERT_TRUE(QFile::link(env.root.path() + QStringLiteral("/nowhere.ini"), settingsPath()));
    SettingsWindow &w = startWindow();
    EXPECT_EQ(w.settings.LoadSettings(), LoadResult::IniUnreadable);
    ASSERT_EQ(env.boxes.shown().size(), 1);
    // The message gives the cleaned path, two bare CRs, then the reason.
    EXPECT_EQ(env.boxes.shown()[0].text, QDir::cleanPath(settingsPath()) + QStringLiteral("\r\rUnable to Read INI file"));
    EXPECT_EQ(env.boxes.shown()[0].style, mb::Critical);
    EXPECT_EQ(env.boxes.shown()[0].title, QStringLiteral("Vantor"));
    // Unlike a missing host file, this way out clears LoadingSettings, and the load stops before
    // the host file is read.
    EXPECT_FALSE(w.state.LoadingSettings);
    EXPECT_FALSE(w.state.ShowHelpOnActivate);
    EXPECT_TRUE(w.host.DatabasePath.isEmpty()) << "the host settings are not read";
}

TEST_F(ConfigTest, AnUnreadableOrDamagedFileIsKeptAsideBeforeTheDefaultsReplaceIt)
{
    const QString bad = settingsPath() + QStringLiteral(".bad");
    const QString target = env.root.path() + QStringLiteral("/nowhere.ini");
    // Zeros, with a byte of 0x80 or above at every seventh position: a file that opens but holds
    // no setting.
    QByteArray garbage(3000, '\0');
    for (int i = 0; i < garbage.size(); i += 7)
        garbage[i] = char(0x80 + i % 100);
    // A dangling link cannot be opened, and the other two files open but hold no setting line. In
    // each case the user's file is moved or linked to .bad over the older copy, and the log names
    // the reason.
    const struct {
        const char *name;
        bool danglingLink;   // there by name, but cannot be opened
        QByteArray bytes;    // else the file's bytes
        LoadResult result;
        const char *reason;
    } cases[] = {
        {"link to nothing", true, {}, LoadResult::IniUnreadable, "No such file or directory"},
        {"zeros and stray bytes", false, garbage, LoadResult::Ok, "no setting found in it"},
        {"one long line", false, QByteArray(100 * 1024, 'x'), LoadResult::Ok, "no setting found in it"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An older .bad copy is written first so that the case can show it gets replaced.
        ASSERT_TRUE(WriteBytes(bad, "an older copy"));
        QFile::remove(settingsPath());
        if (c.danglingLink)
            ASSERT_TRUE(QFile::link(target, settingsPath()));
        else
            ASSERT_TRUE(writeSettings(c.bytes));
        env.boxes.clear();
        SettingsWindow &w = startWindow();
        EXPECT_EQ(w.settings.LoadSettings(), c.result);
        // An unreadable file still raises its one box, while a readable but damaged file is
        // reported only in the log.
        EXPECT_EQ(env.boxes.shown().size(), c.result == LoadResult::Ok ? 0 : 1);

        // The old copy is replaced by what the user had, byte for byte (or the link itself).
        if (c.danglingLink)
            EXPECT_EQ(QFileInfo(bad).symLinkTarget(), target);
        else
            EXPECT_EQ(ReadBytes(bad), c.bytes);
        EXPECT_EQ(w.log.text(), QStringLiteral("Unable to read ") + QDir::cleanPath(settingsPath())
                                    + QStringLiteral(" (") + QString::fromLatin1(c.reason) + QStringLiteral("): kept as ")
                                    + QDir::cleanPath(bad) + QStringLiteral(", the default settings are used\r\n"));
        // Saving the defaults now costs the user nothing.
        w.state.LoadingSettings = false;
        // The save writes the defaults to the settings path while the .bad copy keeps the user's
        // bytes or link.
        EXPECT_EQ(w.settings.SaveSettings(), SaveResult::Written);
        EXPECT_TRUE(c.danglingLink ? QFileInfo(bad).isSymLink() : ReadBytes(bad) == c.bytes);
        // Removed so the next case starts from the older copy it writes itself.
        QFile::remove(bad);
    }
}

TEST_F(ConfigTest, ReadableSettingsAreNeverKeptAside)
{
    // Hand-edited files with a single known line, and an empty file, hold nothing to lose.
    for (const QByteArray &bytes : {CrLfLines({"Run Per Time - 1"}), CrLfLines({"File Type - .jpg"}), QByteArray()}) {
        ASSERT_TRUE(writeSettings(bytes));
        SettingsWindow &w = startWindow();
        EXPECT_EQ(w.settings.LoadSettings(), LoadResult::Ok);
        // Any file with a known line, and an empty file, is taken as it stands: no .bad copy, no
        // log line and no rewrite.
        EXPECT_FALSE(QFile::exists(settingsPath() + QStringLiteral(".bad")));
        EXPECT_TRUE(w.log.text().isEmpty());
        EXPECT_EQ(settingsBytes(), bytes);
    }
}

TEST_F(ConfigTest, AFolderInThePlaceOfTheFileGivesBothMessages)
{
    // A folder sits at the settings path. Creating the default file fails first and reading fails
    // second, giving two boxes in that order, and the folder stays in place.
    ASSERT_TRUE(QDir().mkdir(settingsPath()));
    SettingsWindow &w = startWindow();
    EXPECT_EQ(w.settings.LoadSettings(), LoadResult::IniUnreadable);
    ASSERT_EQ(env.boxes.shown().size(), 2);
    EXPECT_EQ(env.boxes.shown()[0].text, QStringLiteral("Unable to create INI file"));
    EXPECT_TRUE(env.boxes.shown()[1].text.endsWith(QStringLiteral("\r\rUnable to Read INI file")));
    EXPECT_TRUE(QFileInfo(settingsPath()).isDir());
}

TEST_F(ConfigTest, AFileThatVanishesBetweenThePassesKeepsWhatWasApplied)
{
    ASSERT_TRUE(writeSettings(CrLfLines({"[Settings]", "Run Per Time - 1", "Look For - Photos", "File Type - .jpg"})));
    SettingsWindow &w = startWindow();
    // The look-for list is rebuilt between the two passes over the file.
    QObject::connect(&w.controls.lstLOOKFOR, &ListBox::itemsChanged, [this] { QFile::remove(settingsPath()); });
    EXPECT_EQ(w.settings.LoadSettings(), LoadResult::IniUnreadable);
    ASSERT_EQ(env.boxes.shown().size(), 1);
    EXPECT_TRUE(env.boxes.shown()[0].text.endsWith(QStringLiteral("Unable to Read INI file")));
    EXPECT_EQ(w.controls.chkTIME.value(), 1);
    EXPECT_TRUE(w.controls.lstLOOKFOR.selectedItems().isEmpty());
    EXPECT_FALSE(w.state.LoadingSettings);
}

TEST_F(ConfigTest, AMissingOrUnreadableHostFileEndsTheLoadWithoutSaving)
{
    const struct {
        bool asDanglingLink;
        const char *firstParagraph;
    } cases[] = {{false, "pellix.ini not found"}, {true, "Unable to Read pellix.ini"}};
    // A host file that is removed, or replaced by a link to nothing, ends the load with
    // HostIniMissing and one box. LoadingSettings stays true, so the save below is Skipped and the
    // settings file keeps kDefaultFile.
    for (const auto &c : cases) {
        env.boxes.clear();
        ASSERT_TRUE(writeSettings(kDefaultFile));
        QFile::remove(hostIniPath());
        if (c.asDanglingLink) {
            ASSERT_TRUE(QFile::link(env.root.path() + QStringLiteral("/gone.ini"), hostIniPath()));
        }
        SettingsWindow &w = startWindow();
        EXPECT_EQ(w.settings.LoadSettings(), LoadResult::HostIniMissing);
        ASSERT_EQ(env.boxes.shown().size(), 1);
        EXPECT_TRUE(env.boxes.shown()[0].text.startsWith(QString::fromLatin1(c.firstParagraph) + QStringLiteral("\r\n\r\n")));
        EXPECT_TRUE(w.state.LoadingSettings) << "the way out saves nothing";
        w.controls.chkCPU.setValue(1);
        EXPECT_EQ(w.settings.SaveSettings(), SaveResult::Skipped);
        EXPECT_EQ(settingsBytes(), kDefaultFile);
    }
}

namespace {

// Files may grow to `bytes` only while this lives: a disk that fills up under the writer.
class FileSizeLimit {
public:
    // Lowers only the soft file-size limit and ignores SIGXFSZ, so a write past the limit fails
    // with an error instead of ending the process. The old limit and handler are kept for the
    // destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // Restores the limit first, then the signal handler, undoing the constructor in reverse
        // order.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

}  // namespace

TEST_F(ConfigTest, AFullDiskLeavesTheOldFileWhole)
{
    SettingsWindow &w = startWindow();
    w.controls.cboCDDRIVE.setText(QStringLiteral("D"));
    ASSERT_EQ(w.settings.LoadSettings(), LoadResult::Ok);

    w.controls.lstLOOKFOR.setSelected(0, true);
    w.state.CurrentScanFolder = QStringLiteral("C:\\Photos\\");
    const QByteArray before = settingsBytes();
    ASSERT_TRUE(before.contains("Look For - Photos"));
    {
        // While this scope lives, files may hold only 64 bytes. The chkTIME change triggers a save
        // whose write cannot complete.
        FileSizeLimit full(64);
        w.controls.chkTIME.setValue(1);
    }
    ASSERT_FALSE(env.boxes.shown().isEmpty());
    EXPECT_EQ(env.boxes.shown().last().text, QStringLiteral("Unable to create INI file"));
    EXPECT_EQ(settingsBytes(), before);
    // Hidden files are listed too, so a leftover temporary file of any name would show here.
    EXPECT_EQ(QDir(env.programFolder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("vantor.ini")})
        << "no half-written file is left behind";

    // With room again the next change writes everything.
    w.controls.chkCPU.setValue(1);
    // With the limit gone, one more change writes every control, the earlier Run Per Time change
    // included.
    EXPECT_TRUE(settingsBytes().contains("Run Per CPU - 1\r\nRun Per Time - 1\r\n"));
}

// The settings are saved at every folder a scan visits: unchanged settings write nothing, so an
// idle scanner leaves the disk alone; a change is written as before.
TEST_F(ConfigTest, UnchangedSettingsAreNotWrittenAgain)
{
    SettingsWindow &w = startWindow();
    ASSERT_EQ(w.settings.LoadSettings(), LoadResult::Ok);
    const QString path = w.settings.settingsPath();
    // The inode is compared because a rewrite of identical bytes would pass a byte comparison;
    // Unchanged must leave the very same file in place.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    EXPECT_EQ(w.settings.SaveSettings(), SaveResult::Unchanged);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    w.state.CurrentScanFolder = QStringLiteral("C:\\Elsewhere\\");
    // A different folder makes the text differ, so this save is Written.
    EXPECT_EQ(w.settings.SaveSettings(), SaveResult::Written);
    EXPECT_TRUE(settingsBytes().contains("Scanning Folders At - C:\\Elsewhere\\\r\n"));
}

TEST_F(ConfigTest, ALineBreakInAValueCannotAddSettingLines)
{
    SettingsWindow &w = startWindow();
    ASSERT_EQ(w.settings.LoadSettings(), LoadResult::Ok);
    // The value holds a CR LF followed by what looks like a setting line of its own.
    w.state.CurrentScanFolder = QStringLiteral("C:\\a\r\nDatabase - Rotate\\");
    // The line break is not stored, so the file may hold these bytes already.
    ASSERT_NE(w.settings.SaveSettings(), SaveResult::Failed);
    // The expected end shows an empty Scanning Folders At value.
    EXPECT_TRUE(settingsBytes().endsWith("Scanning Folders At - \r\n\r\n"));
    SettingsWindow &fresh = startWindow();
    ASSERT_EQ(fresh.settings.LoadSettings(), LoadResult::Ok);
    // The Database text inside the value never became a line of its own, so Current stays checked.
    EXPECT_TRUE(fresh.controls.mnuSETTINGS_DATABASE_CURRENT.checked());
}
