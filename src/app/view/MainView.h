#pragma once
// The main window on the desktop: menu bar, the four tabs, "Pause", the status line and the tab
// buttons, each bound to its model in frmMAIN (the menus to the models of frmMAIN::menus()), and
// the tray icon. It holds no logic and owns no model: the user's input goes to the models and
// handlers, the models' state comes back to the widgets.
//
// It follows WindowModel: visibility (hidden, minimised or shown; applied from the model's first
// change on, so start-up decides before the window appears), the tab, the busy state (menus,
// tabs and tab buttons disabled, busy cursor), always-on-top and the eyes of its icon. It sits
// next to the notification area whenever it is shown or resized. F1 and Esc reach
// frmMAIN::Form_KeyDown / Form_KeyPress before any control; the close box asks
// frmMAIN::Form_QueryUnload.
#include <QMainWindow>
#include <memory>

class QAction;
class QTabWidget;

namespace vantor {

class ControlBase;
class frmMAIN;
class TrayIcon;
class TraySurface;

class MainView : public QMainWindow {
    Q_OBJECT
public:
    // `form` must outlive the view.
    MainView(frmMAIN &form, std::unique_ptr<TraySurface> tray, QWidget *parent = nullptr);
    ~MainView() override;

    TrayIcon &tray() const { return *m_tray; }
    QTabWidget *tabMAIN() const { return m_tabs; }

    // The virtual key code of the classic key events (F1 112, Esc 27, "A" 65); 0 for keys
    // without one.
    static int KeyCodeOf(int qtKey);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void buildMenus();
    QWidget *buildCentral();
    void follow();
    void showBusy();
    void addBusyPart(ControlBase &model, QWidget *widget, QAction *action);
    void applyTopmost(bool on);
    void applyVisibility();
    void place();

    frmMAIN &m_form;
    std::unique_ptr<TrayIcon> m_tray;
    QTabWidget *m_tabs = nullptr;
    // Menus and tab buttons: enabled when their model is and the window is not busy.
    struct BusyPart {
        ControlBase *model;
        QWidget *widget;
        QAction *action;
    };
    QList<BusyPart> m_busyParts;
    bool m_busyCursor = false;
    int m_shownEyes = -1;
    bool m_topmost = false;
    QSize m_placedFrame;   // the frame size the window was last placed with
};

}  // namespace vantor
