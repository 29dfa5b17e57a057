/*
 * The main window, built from frmMAIN's models: menus and four tab pages bound to those models,
 * plus a bottom row with Pause, the status line and the tab buttons. It follows
 * WindowModel::changed for the tab, busy state, eye icon, topmost flag and visibility, and
 * disables registered busy parts while the model is busy. It places itself with PositionWindow
 * whenever it is shown, resized or given a new frame. Closes go to Form_QueryUnload. Key presses
 * anywhere in the window go through an application-wide filter to Form_KeyDown and then
 * Form_KeyPress. The constructor sets every state but visibility, which waits for the model's
 * first change.
 */
#include "app/view/MainView.h"

#include "app/Menus.h"
#include "app/frmMAIN.h"
#include "app/view/Bindings.h"
#include "app/view/EyeIcons.h"
#include "app/view/TabPages.h"
#include "app/view/TrayIcon.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace vantor {

namespace {

// Takes the caption once at creation; Bind then keeps the action in step with the model. The
// object name matches the model's name.
QAction *AddItem(QMenu *menu, MenuItem &model, const char *name, bool checkable = false)
{
    QAction *action = menu->addAction(model.caption());
    action->setObjectName(QString::fromLatin1(name));
    Bind(model, action, checkable);
    return action;
}

// Both the menu and its menu action carry the name. The binding goes on the menu action, so the
// model's caption, enabled and visible states govern the menu's entry in its parent.
QMenu *AddMenu(QWidget *owner, MenuItem &model, const char *name)
{
    auto *menu = new QMenu(model.caption(), owner);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    Bind(model, menu->menuAction());
    return menu;
}

}  // namespace

MainView::MainView(frmMAIN &form, std::unique_ptr<TraySurface> tray, QWidget *parent)
    : QMainWindow(parent), m_form(form)
{
    setObjectName(QStringLiteral("frmMAIN"));
    setWindowTitle(frmMAIN::kCaption);
    // A fixed window with a close box; File, Minimize and the close box withdraw it.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    buildMenus();
    setCentralWidget(buildCentral());
    // Taken after the menus and central widget exist, so the fixed size covers them all and the
    // user cannot resize the window.
    setFixedSize(sizeHint());

    m_tray = std::make_unique<TrayIcon>(form, this, std::move(tray));
    connect(&form.window, &WindowModel::changed, this, &MainView::follow);
    // User tab changes go into the model. follow blocks this signal when the model moves the tab,
    // so there is no echo.
    connect(m_tabs, &QTabWidget::currentChanged, &form.window, [&form](int index) { form.window.setTab(index); });
    // Installed on the whole application so key presses reach frmMAIN before a focused child
    // consumes them; eventFilter narrows them to this window.
    qApp->installEventFilter(this);

    // Everything but visibility now; the window appears when the model first changes.
    m_tabs->setCurrentIndex(form.window.tab());
    showBusy();
    // Caches which icon is shown, so follow rebuilds the icon, six drawings, only when the eye
    // state flips.
    m_shownEyes = form.window.eyesOpen() ? 1 : 0;
    setWindowIcon(EyesIcon(form.window.eyesOpen()));
    applyTopmost(form.window.topmost());
}

MainView::~MainView()
{
    qApp->removeEventFilter(this);
    // Override cursors stack, so the cursor is restored only if showBusy pushed one; otherwise
    // another caller's cursor would be popped.
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
}

void MainView::buildMenus()
{
    ScannerControls &c = m_form.controls;
    Menus &m = m_form.menus();

    QMenu *file = AddMenu(this, m_form.mnuFILE, "mnuFILE");
    AddItem(file, m_form.mnuFILE_MINIMIZE, "mnuFILE_MINIMIZE");
    file->addSeparator()->setObjectName(QStringLiteral("mnuFILE_LINE1"));
    AddItem(file, m_form.mnuFILE_EXIT, "mnuFILE_EXIT");

    QMenu *settings = AddMenu(this, m_form.mnuSETTINGS, "mnuSETTINGS");
    QMenu *background = AddMenu(settings, m.mnuSETTINGS_BACKROUND, "mnuSETTINGS_BACKROUND");
    AddItem(background, c.mnuSETTINGS_BACKGROUND_NORMAL, "mnuSETTINGS_BACKGROUND_NORMAL", true);
    AddItem(background, c.mnuSETTINGS_BACKGROUND_AGGRESSIVE, "mnuSETTINGS_BACKGROUND_AGGRESSIVE", true);
    AddItem(background, c.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE, "mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE", true);
    settings->addMenu(background);
    QMenu *database = AddMenu(settings, m.mnuSETTINGS_DATABASE, "mnuSETTINGS_DATABASE");
    AddItem(database, c.mnuSETTINGS_DATABASE_CURRENT, "mnuSETTINGS_DATABASE_CURRENT", true);
    AddItem(database, c.mnuSETTINGS_DATABASE_ROTATE, "mnuSETTINGS_DATABASE_ROTATE", true);
    settings->addMenu(database);
    AddItem(settings, m.mnuSETTINGS_STARTUP, "mnuSETTINGS_STARTUP");
    settings->addSeparator()->setObjectName(QStringLiteral("mnuSETTINGSLINE1"));
    AddItem(settings, m.mnuSETTINGS_CLOSE, "mnuSETTINGS_CLOSE");

    QMenu *help = AddMenu(this, m_form.mnuHELP, "mnuHELP");
    AddItem(help, m.mnuHELP_CONTENTS, "mnuHELP_CONTENTS");
    AddItem(help, m.mnuABOUT, "mnuABOUT");
    help->addSeparator()->setObjectName(QStringLiteral("mnuHELP_LINE1"));
    AddItem(help, m.mnuHELP_HOMEPAGE, "mnuHELP_HOMEPAGE");
    AddItem(help, m.mnuHELP_BUGREPORT, "mnuHELP_BUGREPORT");

    menuBar()->addMenu(file);
    menuBar()->addMenu(settings);
    menuBar()->addMenu(help);
    // After a choice in a submenu of Settings the menu closes; it is opened again, Settings and
    // the submenu, once the closing is done, so that the new check mark is seen.
    connect(&m_form.window, &WindowModel::menuReopenRequested, this, [this, settings, background, database](QChar key) {
        // 'd' reopens the Database submenu; any other key reopens Background.
        QMenu *submenu = key == u'd' ? database : background;
        // Deferred to the event loop so the menu finishes closing first; reopening at once would
        // be undone by that close. A hidden window has no menu to reopen.
        QTimer::singleShot(0, this, [this, settings, submenu] {
            if (!isVisible())
                return;
            menuBar()->setActiveAction(settings->menuAction());
            settings->setActiveAction(submenu->menuAction());
        });
    });
    // Menu bar entries are busy parts through their actions only, so the whole File, Settings and
    // Help menus go dark while busy.
    addBusyPart(m_form.mnuFILE, nullptr, file->menuAction());
    addBusyPart(m_form.mnuSETTINGS, nullptr, settings->menuAction());
    addBusyPart(m_form.mnuHELP, nullptr, help->menuAction());
}

QWidget *MainView::buildCentral()
{
    auto *central = new QWidget(this);
    m_tabs = new QTabWidget(central);
    m_tabs->setObjectName(QStringLiteral("tabMAIN"));
    m_tabs->addTab(BuildWhatPage(m_form), QStringLiteral("What"));
    m_tabs->addTab(BuildWherePage(m_form), QStringLiteral("Where"));
    m_tabs->addTab(BuildWhenPage(m_form), QStringLiteral("When"));
    m_tabs->addTab(BuildLogPage(m_form), QStringLiteral("Log"));

    auto *pause = new QCheckBox(central);
    pause->setObjectName(QStringLiteral("chkPAUSE"));
    Bind(m_form.controls.chkPAUSE, pause);

    auto *status = new QLineEdit(central);
    status->setObjectName(QStringLiteral("txtSTATUS"));
    status->setReadOnly(true);
    status->setFocusPolicy(Qt::NoFocus);
    // Dark red text on the button colour makes the read-only box read as a status strip, not an
    // input.
    QPalette colours = status->palette();
    colours.setColor(QPalette::Text, QColor(128, 0, 0));
    colours.setColor(QPalette::Base, colours.color(QPalette::Button));
    status->setPalette(colours);
    Bind(m_form.txtSTATUS, status);

    // Each button is bound and then registered as a busy part, so it is disabled while busy even
    // when its model is enabled.
    auto tabButton = [this, central](const char *name, Button &model, const QString &tip) {
        auto *button = new QToolButton(central);
        button->setObjectName(QString::fromLatin1(name));
        Bind(model, button, tip);
        addBusyPart(model, button, nullptr);
        return button;
    };
    QToolButton *help = tabButton("cmdTABHELP", m_form.cmdTABHELP, QStringLiteral(" Help for this Tab "));
    // Set after Bind: a model without a caption leaves the widget's own text or arrow in place.
    help->setText(QStringLiteral("?"));
    QToolButton *previous = tabButton("cmdPREVTAB", m_form.cmdPREVTAB, QStringLiteral(" Next Tab "));
    previous->setArrowType(Qt::LeftArrow);
    QToolButton *next = tabButton("cmdNEXTTAB", m_form.cmdNEXTTAB, QStringLiteral(" Next Tab "));
    next->setArrowType(Qt::RightArrow);

    auto *row = new QHBoxLayout;
    row->addWidget(pause);
    row->addWidget(status, 1);
    row->addWidget(help);
    row->addWidget(previous);
    row->addWidget(next);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(row);
    return central;
}

void MainView::addBusyPart(ControlBase &model, QWidget *widget, QAction *action)
{
    m_busyParts.append({&model, widget, action});
    // After the binding's own update, so that the busy state has the last word.
    connect(&model, &ControlBase::stateChanged, this, &MainView::showBusy);
}

void MainView::showBusy()
{
    // A part is on only when its model is enabled and the window is not busy. An enabled model
    // while busy is off, and a disabled model while idle is off too.
    const bool busy = m_form.window.busy();
    for (const BusyPart &part : std::as_const(m_busyParts)) {
        const bool on = part.model->enabled() && !busy;
        if (part.widget)
            part.widget->setEnabled(on);
        if (part.action)
            part.action->setEnabled(on);
    }
    // The menus' busy parts are registered in buildMenus, before buildCentral creates the tab
    // widget.
    if (m_tabs)
        m_tabs->setEnabled(!busy);
    // One override cursor per busy period: pushed when busy begins, popped when it ends, never
    // twice.
    if (busy != m_busyCursor) {
        m_busyCursor = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
}

void MainView::follow()
{
    const WindowModel &model = m_form.window;
    if (m_tabs->currentIndex() != model.tab()) {
        // Keeps this programmatic tab change from echoing back into setTab.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(model.tab());
    }
    showBusy();
    const int eyes = model.eyesOpen() ? 1 : 0;
    if (eyes != m_shownEyes) {
        m_shownEyes = eyes;
        setWindowIcon(EyesIcon(model.eyesOpen()));
    }
    applyTopmost(model.topmost());
    applyVisibility();
}

void MainView::applyTopmost(bool on)
{
    // Compares the remembered state and the actual flag, so a flag changed elsewhere is still
    // corrected.
    if (on == m_topmost && windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    m_topmost = on;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    // The native window exists only once the window has been created. Before that, setWindowFlags
    // has nothing to re-create.
    if (QWindow *window = windowHandle()) {
        // Tell the window system directly: setWindowFlags would hide and re-create the window,
        // which flickers around every message box.
        overrideWindowFlags(flags);
        window->setFlags(flags);
    } else {
        setWindowFlags(flags);
    }
}

void MainView::applyVisibility()
{
    const WindowModel &model = m_form.window;
    // Acts only when the window differs from the model, so repeated follow calls do not show the
    // window again. For example, with visible and not minimized in the model but the window
    // minimized, showNormal runs.
    if (!model.visible()) {
        if (isVisible())
            hide();
    } else if (model.minimized()) {
        if (!isVisible() || !isMinimized())
            showMinimized();
    } else if (!isVisible() || isMinimized()) {
        showNormal();
    }
}

void MainView::place()
{
    // Without any screen the window stays where it is.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Remembers the frame size used for placing, which moveEvent compares against.
    m_placedFrame = frameGeometry().size();
    move(PositionWindow(screen->availableGeometry(), m_placedFrame));
}

void MainView::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    place();
}

void MainView::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    place();
}

void MainView::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // The window manager adds its frame after the window is shown; place the window again
    // once the frame is known. A move by the user leaves the frame as it was and is kept.
    if (isVisible() && frameGeometry().size() != m_placedFrame)
        place();
}

void MainView::closeEvent(QCloseEvent *event)
{
    // The close box and the window menu arrive from the window system; a close made in code
    // proceeds.
    const int mode = event->spontaneous() ? frmMAIN::kUnloadFromCloseBox : frmMAIN::kUnloadFromCode;
    // True from Form_QueryUnload cancels the close; ignoring the event keeps the window open.
    if (m_form.Form_QueryUnload(mode))
        event->ignore();
    else
        event->accept();
}

bool MainView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Key presses in other windows, such as help or dialogs, pass through untouched.
    if (!widget || widget->window() != this)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Form_KeyDown gets the mapped code first; if it declines, Form_KeyPress gets the typed ASCII
    // character. Pressing "a" sends 65 to KeyDown, then 97 to KeyPress. A true from either
    // swallows the key.
    if (const int code = KeyCodeOf(key->key()); code != 0 && m_form.Form_KeyDown(code))
        return true;
    const QString text = key->text();
    // Text that is empty, longer than one character or outside ASCII never reaches Form_KeyPress.
    if (text.size() == 1 && text[0].unicode() < 128 && m_form.Form_KeyPress(text[0].unicode()))
        return true;
    return false;
}

// Letters map to their uppercase ASCII codes and digits to theirs. F1–F24 map to 112–135, so F5
// gives 112 + 4 = 116. The listed keys have fixed codes, and any other key gives 0, which
// eventFilter does not pass on.
int MainView::KeyCodeOf(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

}  // namespace vantor
