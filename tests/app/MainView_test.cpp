// The main window's widgets, bound to a real frmMAIN: captions, tips and initial values, the
// two-way binding, menus, tabs, busy state, visibility and placement, keys, tray icon and log.
#include "app/Menus.h"
#include "app/frmMAIN.h"
#include "app/view/EyeIcons.h"
#include "app/view/MainView.h"
#include "app/view/TabPages.h"
#include "app/view/TrayIcon.h"
#include "config/FileTypeLists.h"
#include "support/TestEnv.h"
#include "AppFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;

namespace {

// This binds a real frmMAIN, built on a test environment and a shell that records its calls, to a
// MainView. Members are initialised in declaration order, so the form is built from t and shell,
// and the view from the form and the tray.
struct ViewFixture {
    TestEnv t;
    RecordingShell shell;
    frmMAIN form{t.env, shell};
    // The raw pointer lets tests inspect the fake tray after the unique_ptr hands ownership to the
    // view. It stays valid as long as the view lives.
    FakeTray *tray = new FakeTray;  // owned by the view
    MainView view{form, std::unique_ptr<TraySurface>(tray)};

    template <typename W>
    W *get(const char *name)
    {
        // Widgets are found by object name. A missing one is reported through EXPECT and null is
        // returned, so callers assert before they dereference where it matters.
        W *widget = view.findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void key(QWidget *to, int qtKey, const QString &text = {})
    {
        // Only a key press is sent, and sendEvent delivers it at once. It passes through any event
        // filters on the widget or the application before the widget sees it, which is how
        // window-level keys can be caught ahead of a control.
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
        QApplication::sendEvent(to, &press);
    }
};

// A menu as text: one entry per line, "-" for a separator, "*" before a checked entry, "> "
// before a submenu's title.
QStringList Describe(const QMenu *menu)
{
    // For example, a menu whose first entry is checked, followed by a separator and then a
    // submenu, reads as "*&Normal", "-", "> &Database". A checked submenu title would read "> *"
    // before its text.
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            out << QStringLiteral("-");
        else
            out << (a->menu() ? QStringLiteral("> ") : QString()) + (a->isChecked() ? QStringLiteral("*") : QString())
                       + a->text();
    }
    return out;
}

QImage IconImage(const QIcon &icon)
{
    // Each icon is rendered at one fixed size and pixel format, so that two icons can be compared
    // as whole images.
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

TEST(MidnightDial, TheTimeWindowOfTheSettingsIsShaded)
{
    // Spans are fractions of a 24-hour dial that starts at noon. For example, 10 PM is 10 hours
    // past noon, giving 10/24, and 6 AM is 18 hours past, giving 18/24. A window that crosses noon
    // splits in two: 9 AM is 21/24, so one stretch runs to 1.0, and the other runs from 0 to 5 PM
    // at 5/24. Noon to midnight is 0 to 0.5. Equal times, or text that is not a time, give no
    // span.
    const struct {
        const char *start, *stop;
        QVector<DialSpan> spans;
    } cases[] = {
        {"10:00 PM", "06:00 AM", {{10.0 / 24, 18.0 / 24}}},
        {"06:00 PM", "06:00 AM", {{6.0 / 24, 18.0 / 24}}},
        {"09:00 AM", "05:00 PM", {{21.0 / 24, 1.0}, {0.0, 5.0 / 24}}},   // past noon: two stretches
        {"12:00 PM", "12:00 AM", {{0.0, 0.5}}},
        {"10:00 PM", "10:00 PM", {}},
        {"no time", "06:00 AM", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        // SCOPED_TRACE tags any failure with the case's start text.
        EXPECT_EQ(DialSpans(QString::fromLatin1(c.start), QString::fromLatin1(c.stop)), c.spans);
    }

    // The drawing follows the boxes: at half past seven in the evening, shaded only once the
    // window starts at 6 PM.
    ViewFixture f;
    auto *dial = f.get<MidnightDial>("shpMIDNIGHT");
    ASSERT_NE(dial, nullptr);
    // A width of 324 leaves a band of 300 pixels between the 12-pixel margins that shadeAt
    // assumes.
    dial->resize(324, dial->sizeHint().height());
    const auto shadeAt = [&](qreal hoursAfterNoon) {
        const QImage image = dial->grab().toImage();
        // Hours past noon are mapped onto that band. With a width of 324, 7.5 h gives 12 +
        // 300·7.5/24 = 105, and 15.5 h (3:30 AM) gives 205. Both samples come from row 11.
        const int x = int(12 + (dial->width() - 24) * hoursAfterNoon / 24.0);
        return image.pixelColor(x, 11);
    };
    // 7:30 PM lies outside 10 PM to 6 AM while 3:30 AM lies inside, so the two colours must
    // differ. Once the start becomes 6 PM, both lie inside and must match, which shows the dial
    // redraws when the model's text changes.
    const QColor evening = shadeAt(7.5);
    EXPECT_NE(shadeAt(15.5), evening) << "3:30 AM lies in the window of 10 PM to 6 AM";
    f.form.controls.txtSTARTTIME.setText(QStringLiteral("06:00 PM"));
    EXPECT_EQ(shadeAt(7.5), shadeAt(15.5));
}

TEST(MainView, EveryControlShowsItsCaptionTipAndInitialValue)
{
    ViewFixture f;
    // checked is -1 for a widget that is not a check box. Otherwise it is the expected tick, 0 or
    // 1.
    struct Case {
        const char *name;
        QString text;
        QString tip;
        int checked;  // -1: not a check box
        bool enabled;
    };
    const QList<Case> cases = {
        {"lblLOOKFOR", "Look for", "", -1, true},
        {"lblFILETYPES", "File types", "", -1, true},
        {"chkSCANTASKS", "Scan per Pellix Tasks", "", 0, true},
        {"chkDISCOVERFOLDERS", "Discover New Folders", "", 0, true},
        {"chkSCANCD", "Scan CD left in Drive", "", 0, true},
        {"lblMORETHAN", "for more than", "", -1, true},
        {"txtSCANCDDELAY", "1", "", -1, true},
        {"lblHOURS", "hour(s)", "", -1, true},
        {"chkNODVD", "Do Not Scan DVDs", "", 1, true},
        {"cmdCHECKDRIVE", "Check Drive", " Check Drive Now ", -1, true},
        {"cmdSCANCDNOW", "Scan CD Now", "", -1, false},
        {"chkTIME", "Between", "", 0, true},
        {"txtSTARTTIME", "10:00 PM", " Starting Time ", -1, true},
        {"txtSTOPTIME", "06:00 AM", " Stopping Time ", -1, true},
        // The load is measured here, so the CPU controls work.
        {"chkCPU", "When Average CPU Usage % falls below", "", 0, true},
        {"txtTHRESHHOLD", "50", "", -1, true},
        {"lblPROC", "???%", " Current CPU Average ", -1, true},
        {"chkDAYOFWEEK1", "Mon", "", 1, true},
        {"chkDAYOFWEEK4", "Thu", "", 1, true},
        {"chkDAYOFWEEK7", "Sun", "", 1, true},
        {"cmdCLEARLOG", "Clear Log", "", -1, true},
        {"chkPAUSE", "Pause", "", 0, true},
        {"txtSTATUS", "Starting, Please Wait...", "", -1, true},
        {"cmdTABHELP", "?", " Help for this Tab ", -1, true},
        {"cmdPREVTAB", "", " Next Tab ", -1, true},
        {"cmdNEXTTAB", "", " Next Tab ", -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *w = f.get<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        QString text;
        // Buttons are tried first, since QAbstractButton covers check boxes, push buttons and tool
        // buttons. Any widget that is neither a button, a line edit nor a label keeps an empty
        // text.
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            text = b->text();
            // For rows with -1, both sides are false, so the tick is not examined. Otherwise
            // isChecked must equal checked == 1.
            EXPECT_EQ(c.checked == -1 ? false : b->isChecked(), c.checked == 1);
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            text = e->text();
        } else if (auto *l = qobject_cast<QLabel *>(w)) {
            text = l->text();
        }
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(w->toolTip(), c.tip);
        EXPECT_EQ(w->isEnabled(), c.enabled);
    }

    // These four edits show values that change only through their arrow buttons or the program, so
    // they are read-only. The delay edit accepts typing.
    for (const char *readOnly : {"txtSTARTTIME", "txtSTOPTIME", "txtTHRESHHOLD", "txtSTATUS"})
        EXPECT_TRUE(f.get<QLineEdit>(readOnly)->isReadOnly()) << readOnly;
    EXPECT_FALSE(f.get<QLineEdit>("txtSCANCDDELAY")->isReadOnly());
    EXPECT_TRUE(f.get<QPlainTextEdit>("txtLOG")->isReadOnly());
    for (const char *list : {"lstLOOKFOR", "lstFILETYPES"})
        EXPECT_EQ(f.get<QListWidget>(list)->selectionMode(), QAbstractItemView::MultiSelection) << list;
    const QList<std::pair<const char *, Qt::ArrowType>> arrows = {
        {"cmdSTARTTIMEDOWN", Qt::DownArrow}, {"cmdSTARTTIMEUP", Qt::UpArrow},   {"cmdSTOPTIMEDOWN", Qt::DownArrow},
        {"cmdSTOPTIMEUP", Qt::UpArrow},      {"cmdTHRESHHOLDDOWN", Qt::DownArrow}, {"cmdTHRESHHOLDUP", Qt::UpArrow},
        {"cmdPREVTAB", Qt::LeftArrow},       {"cmdNEXTTAB", Qt::RightArrow}};
    for (const auto &[name, arrow] : arrows)
        EXPECT_EQ(f.get<QToolButton>(name)->arrowType(), arrow) << name;
    EXPECT_TRUE(f.get<QLabel>("lblCPUNOTE")->isHidden());

    // There must be four pages. Each holds exactly one group box, and its title keeps its
    // surrounding spaces.
    QTabWidget *tabs = f.view.tabMAIN();
    ASSERT_EQ(tabs->count(), 4);
    const QStringList captions = {"What", "Where", "When", "Log"};
    const QStringList frames = {" What to Scan ", " Where to Scan ", " When to Scan ", " Log for this Run "};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->tabText(i), captions[i]);
        const auto boxes = tabs->widget(i)->findChildren<QGroupBox *>();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0]->title(), frames[i]);
    }
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(f.view.windowTitle(), QStringLiteral("Vantor - Pellix Background Scanner"));

    // The status box shows dark red text on the button colour instead of the usual edit
    // background.
    const QPalette status = f.get<QLineEdit>("txtSTATUS")->palette();
    EXPECT_EQ(status.color(QPalette::Text), QColor(128, 0, 0));
    EXPECT_EQ(status.color(QPalette::Base), status.color(QPalette::Button));
}

TEST(MainView, WidgetsAndModelsFollowEachOther)
{
    ViewFixture f;
    ScannerControls &c = f.form.controls;
    struct Step {
        const char *what;
        std::function<void()> act;
        std::function<void()> check;
    };
    // The steps run in order against one fixture, so each builds on the state the earlier ones
    // left. For example, the types filled in by one step are what the next step selects from.
    const QList<Step> steps = {
        {"the user ticks Discover New Folders, whose handler ticks Scan per Pellix Tasks",
         [&] { f.get<QCheckBox>("chkDISCOVERFOLDERS")->click(); },
         [&] {
             // The click travels from the widget to the model, and the model's handler ticks the
             // other box. That box's widget then follows the model back.
             EXPECT_EQ(c.chkDISCOVERFOLDERS.value(), 1);
             EXPECT_EQ(c.chkSCANTASKS.value(), 1);
             EXPECT_TRUE(f.get<QCheckBox>("chkSCANTASKS")->isChecked());
         }},
        {"code unticks Scan per Pellix Tasks", [&] { c.chkSCANTASKS.setValue(0); },
         [&] { EXPECT_FALSE(f.get<QCheckBox>("chkSCANTASKS")->isChecked()); }},
        {"the start time goes up and ticks Between", [&] { f.get<QToolButton>("cmdSTARTTIMEUP")->click(); },
         [&] {
             // One click of the up arrow moves the start time half an hour, from 10:00 PM to 10:30
             // PM. One click of the down arrow below lowers the threshold by 10, from 50 to 40.
             EXPECT_EQ(c.txtSTARTTIME.text(), QStringLiteral("10:30 PM"));
             EXPECT_EQ(f.get<QLineEdit>("txtSTARTTIME")->text(), QStringLiteral("10:30 PM"));
             EXPECT_TRUE(f.get<QCheckBox>("chkTIME")->isChecked());
         }},
        {"the threshold goes down and ticks the CPU box", [&] { f.get<QToolButton>("cmdTHRESHHOLDDOWN")->click(); },
         [&] {
             EXPECT_EQ(f.get<QLineEdit>("txtTHRESHHOLD")->text(), QStringLiteral("40"));
             EXPECT_TRUE(f.get<QCheckBox>("chkCPU")->isChecked());
         }},
        {"the user types a delay",
         [&] {
             // selectAll runs before the key press, so the typed "3" replaces the "1" instead of
             // being added to it.
             auto *delay = f.get<QLineEdit>("txtSCANCDDELAY");
             delay->setFocus();
             delay->selectAll();
             f.key(delay, Qt::Key_3, QStringLiteral("3"));
         },
         [&] { EXPECT_EQ(c.txtSCANCDDELAY.text(), QStringLiteral("3")); }},
        {"the measured load is shown", [&] { c.lblPROC.setCaption(QStringLiteral("42%")); },
         [&] { EXPECT_EQ(f.get<QLabel>("lblPROC")->text(), QStringLiteral("42%")); }},
        {"the status changes", [&] { f.form.txtSTATUS.setText(QStringLiteral("Ok to Scan...")); },
         [&] { EXPECT_EQ(f.get<QLineEdit>("txtSTATUS")->text(), QStringLiteral("Ok to Scan...")); }},
        {"the lists are filled",
         [&] {
             for (const char *entry : {"Pictures,.jpg", "Pictures,.gif", "Music,.mp3"})
                 c.lstFILETYPESLIST.addItem(QString::fromLatin1(entry));
             // The list entries have the form "kind,extension". InitLstLOOKFOR lists each kind
             // once, in first-seen order, so three entries give Pictures and then Music. No kind
             // is selected yet, so the types list stays empty.
             InitLstLOOKFOR(c.lstFILETYPESLIST, c.lstLOOKFOR, c.lstFILETYPES);
         },
         [&] {
             auto *kinds = f.get<QListWidget>("lstLOOKFOR");
             ASSERT_EQ(kinds->count(), 2);
             EXPECT_EQ(kinds->item(0)->text(), QStringLiteral("Pictures"));
             EXPECT_EQ(kinds->item(1)->text(), QStringLiteral("Music"));
             EXPECT_EQ(f.get<QListWidget>("lstFILETYPES")->count(), 0);
         }},
        {"the user selects a kind, then a type",
         [&] {
             // Selecting kind 0 fills the types with that kind's extensions, .jpg and .gif.
             // Selecting row 1 in the widget then reaches the model as ".gif" alone.
             f.get<QListWidget>("lstLOOKFOR")->item(0)->setSelected(true);
             f.get<QListWidget>("lstFILETYPES")->item(1)->setSelected(true);
         },
         [&] {
             EXPECT_TRUE(c.lstLOOKFOR.selected(0));
             EXPECT_EQ(c.lstFILETYPES.items(), (QStringList{".jpg", ".gif"}));
             EXPECT_EQ(c.lstFILETYPES.selectedItems(), QStringList{".gif"});
             auto *types = f.get<QListWidget>("lstFILETYPES");
             ASSERT_EQ(types->count(), 2);
             EXPECT_FALSE(types->item(0)->isSelected());
             EXPECT_TRUE(types->item(1)->isSelected());
         }},
        {"code selects a type", [&] { c.lstFILETYPES.setSelected(0, true); },
         [&] { EXPECT_TRUE(f.get<QListWidget>("lstFILETYPES")->item(0)->isSelected()); }},
        {"the drive box is filled and set",
         [&] {
             // setText picks the entry with the matching text, so the combo box shows "E:" and
             // still holds both items.
             c.cboCDDRIVE.addItem(QStringLiteral("D:"));
             c.cboCDDRIVE.addItem(QStringLiteral("E:"));
             c.cboCDDRIVE.setText(QStringLiteral("E:"));
         },
         [&] {
             auto *drive = f.get<QComboBox>("cboCDDRIVE");
             EXPECT_EQ(drive->count(), 2);
             EXPECT_EQ(drive->currentText(), QStringLiteral("E:"));
         }},
        {"the scan button is enabled by code", [&] { f.form.cmdSCANCDNOW.setEnabled(true); },
         [&] { EXPECT_TRUE(f.get<QPushButton>("cmdSCANCDNOW")->isEnabled()); }},
        {"the user unticks a day", [&] { f.get<QCheckBox>("chkDAYOFWEEK3")->click(); },
         [&] { EXPECT_EQ(c.chkDAYOFWEEK[3]->value(), 0); }},
        {"Pause cannot be taken back while the catalogue closes",
         [&] {
             // The first click sets Pause. While the catalogue close timer runs, the second click
             // must be refused, leaving the model, the widget and the system menu's Pause entry
             // all ticked. The timer is stopped afterwards so that it cannot fire during later
             // steps.
             f.get<QCheckBox>("chkPAUSE")->click();
             f.form.tmrCLOSEDATABASE.start();
             f.get<QCheckBox>("chkPAUSE")->click();
             f.form.tmrCLOSEDATABASE.stop();
         },
         [&] {
             EXPECT_EQ(c.chkPAUSE.value(), 1);
             EXPECT_TRUE(f.get<QCheckBox>("chkPAUSE")->isChecked());
             EXPECT_TRUE(f.form.mPopupSys_PAUSE.checked());
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        step.check();
    }
}

TEST(MainView, MenuBarHasItsEntriesAccessKeysAndCheckMarks)
{
    ViewFixture f;
    const QList<QAction *> bar = f.view.menuBar()->actions();
    ASSERT_EQ(bar.size(), 3);
    EXPECT_EQ(bar[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(bar[1]->text(), QStringLiteral("&Settings"));
    EXPECT_EQ(bar[2]->text(), QStringLiteral("&Help"));
    QMenu *settings = bar[1]->menu();
    // An "&" marks an access key, and "&&" shows a single ampersand.
    EXPECT_EQ(Describe(bar[0]->menu()), (QStringList{"&Minimize", "-", "E&xit"}));
    EXPECT_EQ(Describe(settings), (QStringList{"> &Background Scanning", "> &Database", "Add to &Startup...", "-",
                                               "&Close Menu"}));
    QMenu *background = settings->actions()[0]->menu();
    EXPECT_EQ(Describe(background), (QStringList{"*&Normal", "&Aggressive", "&Very Agressive"}));
    EXPECT_EQ(Describe(settings->actions()[1]->menu()), (QStringList{"*Use &Current", "&Rotate"}));
    EXPECT_EQ(Describe(bar[2]->menu()), (QStringList{"&Contents", "&About", "-", "&Quillon homepage",
                                                     "&Feedback && Bug Reporting"}));

    // Choosing an entry moves the check mark.
    background->actions()[1]->trigger();
    EXPECT_EQ(Describe(background), (QStringList{"&Normal", "*&Aggressive", "&Very Agressive"}));
    EXPECT_TRUE(f.form.controls.mnuSETTINGS_BACKGROUND_AGGRESSIVE.checked());
    // Choosing the checked entry again keeps it checked.
    background->actions()[1]->trigger();
    EXPECT_EQ(Describe(background), (QStringList{"&Normal", "*&Aggressive", "&Very Agressive"}));

    // Close Menu only closes the menu; the shell records no call.
    settings->actions()[4]->trigger();  // Close Menu
    EXPECT_TRUE(f.shell.calls.isEmpty());

    // The window is shown first so that Contents can be seen to withdraw it after asking the shell
    // for help at context 0.
    f.form.mPopupSys_MAXIMIZE_Click();
    bar[2]->menu()->actions()[0]->trigger();  // Contents
    EXPECT_EQ(f.shell.calls, QStringList{"help 0"});
    EXPECT_FALSE(f.view.isVisible());
}

// After a choice in the Background Scanning or Database submenu, Settings and that submenu open
// again, so that the user sees the new check mark.
TEST(MainView, AChoiceInASubmenuOpensItAgain)
{
    ViewFixture f;
    // The window is shown so that its menus can pop up.
    f.view.show();
    QMenu *settings = f.view.menuBar()->actions()[1]->menu();
    for (int submenu : {0, 1}) {
        SCOPED_TRACE(submenu);
        QMenu *menu = settings->actions()[submenu]->menu();
        // The reopening is deferred. Just after the trigger the submenu is hidden; a few passes of
        // the event loop then bring back both Settings and the submenu, with the submenu's entry
        // active.
        menu->actions()[1]->trigger();
        EXPECT_FALSE(menu->isVisible());
        // The loop runs at most five passes and stops as soon as the submenu shows.
        for (int i = 0; i < 5 && !menu->isVisible(); ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(settings->isVisible());
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(settings->activeAction(), settings->actions()[submenu]);
        // Both menus are hidden and the bar's active entry is cleared, so the second submenu
        // starts from the same state as the first.
        menu->hide();
        settings->hide();
        f.view.menuBar()->setActiveAction(nullptr);
    }
}

TEST(MainView, TabButtonsWrapAndTheTabFollowsTheModel)
{
    ViewFixture f;
    QTabWidget *tabs = f.view.tabMAIN();
    auto *next = f.get<QToolButton>("cmdNEXTTAB");
    auto *previous = f.get<QToolButton>("cmdPREVTAB");
    QList<int> seen;
    // Next goes from the last tab, 3, back to 0, and Previous goes from 0 back to 3. Each time,
    // the model's tab follows the widget.
    for (int i = 0; i < 4; ++i) {
        next->click();
        seen << tabs->currentIndex();
    }
    EXPECT_EQ(seen, (QList<int>{1, 2, 3, 0}));
    previous->click();
    EXPECT_EQ(tabs->currentIndex(), 3);
    EXPECT_EQ(f.form.window.tab(), 3);

    tabs->setCurrentIndex(2);  // the user picks a tab
    EXPECT_EQ(f.form.window.tab(), 2);
    // Tab help asks the shell for the topic of the current tab. The When tab, index 2, asks for
    // context 60.
    f.get<QToolButton>("cmdTABHELP")->click();
    EXPECT_EQ(f.shell.calls, QStringList{"help 60"});
    // Setting the tab in the model moves the widget too, so the binding works in both directions.
    f.form.window.setTab(1);
    EXPECT_EQ(tabs->currentIndex(), 1);
}

TEST(MainView, BusyDisablesMenusTabsAndTabButtonsWithAnHourglass)
{
    ViewFixture f;
    const QList<QAction *> menus = f.view.menuBar()->actions();
    const QList<QWidget *> parts = {f.view.tabMAIN(), f.get<QWidget>("cmdTABHELP"), f.get<QWidget>("cmdPREVTAB"),
                                    f.get<QWidget>("cmdNEXTTAB")};
    // Busy is switched on and off twice to check that leaving it undoes every change. The override
    // cursor is part of this: after the loop, no cursor may remain pushed. Pause stays enabled
    // throughout, so it can still be used while busy.
    for (const bool busy : {true, false, true, false}) {
        SCOPED_TRACE(busy);
        f.form.AmBusy(busy);
        for (QAction *menu : menus)
            EXPECT_EQ(menu->isEnabled(), !busy) << menu->text().toStdString();
        for (QWidget *w : parts)
            EXPECT_EQ(w->isEnabled(), !busy) << w->objectName().toStdString();
        EXPECT_TRUE(f.get<QWidget>("chkPAUSE")->isEnabled());
        const QCursor *cursor = QApplication::overrideCursor();
        EXPECT_EQ(cursor && cursor->shape() == Qt::WaitCursor, busy);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(MainView, WindowFollowsTheModelAndSitsNextToTheNotificationArea)
{
    ViewFixture f;
    // Start-up decides first: nothing shows before the model changes.
    EXPECT_FALSE(f.view.isVisible());

    f.form.mPopupSys_MAXIMIZE_Click();
    ASSERT_TRUE(f.view.isVisible());
    EXPECT_FALSE(f.view.isMinimized());
    // PositionWindow derives the top-left corner from the screen's available area and the frame
    // size, and the shown window must sit exactly there.
    const QRect work = f.view.screen()->availableGeometry();
    EXPECT_EQ(f.view.frameGeometry().topLeft(), PositionWindow(work, f.view.frameGeometry().size()));

    // Changing the stay-on-top flag changes the window's flags. The window must still be visible
    // after each change.
    f.form.SetTopmost();
    EXPECT_TRUE(f.view.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.view.isVisible());
    f.form.ClearTopmost();
    EXPECT_FALSE(f.view.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.view.isVisible());

    f.form.mnuFILE_MINIMIZE_Click();
    EXPECT_FALSE(f.view.isVisible());

    // The close box withdraws the window, as File, Minimize does.
    f.form.mPopupSys_MAXIMIZE_Click();
    ASSERT_TRUE(f.view.windowHandle());
    // Closing through the window handle, as the desktop's close box does, must only withdraw the
    // window and must not end the form.
    f.view.windowHandle()->close();
    EXPECT_FALSE(f.view.isVisible());
    EXPECT_FALSE(f.form.ended());

    // Without a notification area withdrawing only minimises.
    f.shell.tray = false;
    f.form.mPopupSys_MAXIMIZE_Click();
    f.form.mnuFILE_MINIMIZE_Click();
    EXPECT_TRUE(f.view.isVisible());
    EXPECT_TRUE(f.view.isMinimized());
    f.form.mPopupSys_MAXIMIZE_Click();
    EXPECT_FALSE(f.view.isMinimized());

    // The window icon must match DrawEyes at 32 pixels for both open and closed eyes.
    for (const bool open : {true, false}) {
        f.form.window.setEyes(open, QString());
        EXPECT_EQ(IconImage(f.view.windowIcon()), DrawEyes(32, open).toImage()) << open;
    }
}

TEST(MainView, F1AndEscReachTheWindowBeforeAnyControl)
{
    ViewFixture f;
    f.form.mPopupSys_MAXIMIZE_Click();
    auto *delay = f.get<QLineEdit>("txtSCANCDDELAY");
    delay->setFocus();
    delay->selectAll();

    // Esc goes to the focused edit while its text is selected. It sets AbortDiscScan and leaves
    // the text "1" with the selection intact, so the next key, 7, replaces the whole text. No help
    // call is made at this point.
    f.key(delay, Qt::Key_Escape, QStringLiteral("\x1b"));
    EXPECT_TRUE(f.form.state.AbortDiscScan);
    EXPECT_EQ(delay->text(), QStringLiteral("1"));

    f.key(delay, Qt::Key_7, QStringLiteral("7"));
    EXPECT_EQ(delay->text(), QStringLiteral("7"));
    EXPECT_TRUE(f.shell.calls.isEmpty());

    // F1 sent to the same edit asks the shell for help at context 0 and withdraws the window.
    f.key(delay, Qt::Key_F1);
    EXPECT_EQ(f.shell.calls, QStringList{"help 0"});
    EXPECT_FALSE(f.view.isVisible());

    // KeyCodeOf turns Qt keys into numeric key codes: F1 gives 112, Esc gives 27, and A gives 65.
    EXPECT_EQ(MainView::KeyCodeOf(Qt::Key_F1), 112);
    EXPECT_EQ(MainView::KeyCodeOf(Qt::Key_Escape), 27);
    EXPECT_EQ(MainView::KeyCodeOf(Qt::Key_A), 65);
}

TEST(MainView, TrayIconShowsEyesTipAndMenuAndRestoresTheWindow)
{
    ViewFixture f;
    FakeTray &tray = *f.tray;
    EXPECT_FALSE(tray.visible);
    // The tray icon starts with closed eyes and the tip it was given. setEyes then swaps both the
    // icon and the tip.
    f.form.window.setTray(true, false, QStringLiteral(" Vantor - Pellix Background Scanner "));
    EXPECT_TRUE(tray.visible);
    EXPECT_EQ(tray.tip, QStringLiteral(" Vantor - Pellix Background Scanner "));
    EXPECT_EQ(IconImage(tray.icon), DrawEyes(32, false).toImage());
    f.form.window.setEyes(true, QStringLiteral(" Vantor - Ok to Scan... "));
    EXPECT_EQ(IconImage(tray.icon), DrawEyes(32, true).toImage());
    EXPECT_EQ(tray.tip, QStringLiteral(" Vantor - Ok to Scan... "));

    ASSERT_NE(tray.menu, nullptr);
    EXPECT_EQ(Describe(tray.menu), (QStringList{"Pause", "Maximize", "Minimize", "-", "Exit"}));

    struct Case {
        TraySurface::Click click;
        bool restores;
    };
    // A left click or a double click restores the withdrawn window. A right click or any other
    // click leaves it withdrawn.
    for (const Case &c : {Case{TraySurface::Left, true}, Case{TraySurface::Double, true},
                          Case{TraySurface::Right, false}, Case{TraySurface::Other, false}}) {
        SCOPED_TRACE(int(c.click));
        f.form.mnuFILE_MINIMIZE_Click();
        tray.click(c.click);
        EXPECT_EQ(f.view.isVisible(), c.restores);
    }

    // Pause in the tray menu toggles the model's Pause, the check box on the window and the
    // entry's own check mark, and a second trigger clears all three.
    tray.menu->actions()[0]->trigger();  // Pause
    EXPECT_EQ(f.form.controls.chkPAUSE.value(), 1);
    EXPECT_EQ(Describe(tray.menu).first(), QStringLiteral("*Pause"));
    EXPECT_TRUE(f.get<QCheckBox>("chkPAUSE")->isChecked());
    tray.menu->actions()[0]->trigger();
    EXPECT_EQ(Describe(tray.menu).first(), QStringLiteral("Pause"));

    tray.menu->actions()[1]->trigger();  // Maximize
    EXPECT_TRUE(f.view.isVisible());
    tray.menu->actions()[2]->trigger();  // Minimize
    EXPECT_FALSE(f.view.isVisible());

    // answerNext queues No as the answer to the next message box. The Exit confirmation must
    // appear exactly once with this text, and the No answer must leave the shutdown timer idle.
    f.t.boxes.answerNext(mb::No);
    tray.menu->actions()[4]->trigger();  // Exit, answered No
    ASSERT_EQ(f.t.boxes.shown().size(), 1);
    EXPECT_EQ(f.t.boxes.shown()[0].text, QStringLiteral("Exit Vantor now?"));
    EXPECT_FALSE(f.form.tmrSHUTDOWN.isActive());

    f.form.window.setTray(false, false, QString());
    EXPECT_FALSE(tray.visible);
}

TEST(MainView, LogShowsTheRunAndClearLogEmptiesIt)
{
    ViewFixture f;
    auto *log = f.get<QPlainTextEdit>("txtLOG");
    // Each comparison also checks that the caret sits at the end of the text. characterCount
    // counts a final paragraph separator, hence the minus one.
    auto shows = [&](const QString &expected) {
        EXPECT_EQ(log->toPlainText(), expected);
        EXPECT_EQ(log->textCursor().position(), log->document()->characterCount() - 1);
    };
    // Pieces appended without a line end join on one line, and each "\r\n" shows as a single
    // newline in the widget.
    f.form.txtLOG.AppendLog(QStringLiteral("Checking C:\\Photos\\\r\n"));
    f.form.txtLOG.AppendLog(QStringLiteral("Found "));
    f.form.txtLOG.AppendLog(QStringLiteral("2 new files\r\n"));
    shows(QStringLiteral("Checking C:\\Photos\\\nFound 2 new files\n"));

    f.get<QPushButton>("cmdCLEARLOG")->click();
    EXPECT_TRUE(f.form.txtLOG.text().isEmpty());
    shows(QString());

    // Past the limit the log keeps its newer half; the widget shows exactly that.
    const QString line = QString(99, u'x') + QStringLiteral("\r\n");
    for (int i = 0; i < 330; ++i)
        f.form.txtLOG.AppendLog(QString::number(i) + line);
    QString expected = f.form.txtLOG.text();
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // This assertion proves trimming happened: had nothing been dropped, the model's text would
    // not be below the limit.
    ASSERT_LT(f.form.txtLOG.text().size(), LogBox::kLimit);
    shows(expected);
}
