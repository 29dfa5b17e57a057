#pragma once
// The main window's own state that a view shows: visibility, the selected tab, the busy state,
// always-on-top, the eyes of the icon and the tray tooltip. Headless runs keep it without a view.
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace vantor {

class WindowModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kTabCount = 4;  // What, Where, When, Log

    using QObject::QObject;

    bool visible() const { return m_visible; }
    bool minimized() const { return m_minimized; }
    int tab() const { return m_tab; }
    bool busy() const { return m_busy; }
    bool topmost() const { return m_topmost; }
    bool eyesOpen() const { return m_eyesOpen; }
    const QString &trayTip() const { return m_trayTip; }
    bool trayPresent() const { return m_trayPresent; }

    void setVisible(bool v, bool minimized) { m_visible = v; m_minimized = minimized; emit changed(); }
    void setTab(int t) { if (t != m_tab) { m_tab = t; emit changed(); } }
    void setBusy(bool b) { m_busy = b; emit changed(); }
    void setTopmost(bool t) { m_topmost = t; emit changed(); }
    void setTray(bool present, bool eyesOpen, const QString &tip)
    {
        m_trayPresent = present;
        m_eyesOpen = eyesOpen;
        m_trayTip = tip;
        emit changed();
    }
    void setEyes(bool eyesOpen, const QString &tip) { setTray(m_trayPresent, eyesOpen, tip); }
    // Opens Settings and its submenu by access key ('b' Background Scanning, 'd' Database) again
    // after a choice there, so that the user sees the new check mark.
    void reopenMenu(QChar submenu) { emit menuReopenRequested(submenu); }

signals:
    void changed();
    void menuReopenRequested(QChar submenu);

private:
    bool m_visible = true;
    bool m_minimized = false;
    int m_tab = 0;
    bool m_busy = false;
    bool m_topmost = false;
    bool m_eyesOpen = false;
    QString m_trayTip;
    bool m_trayPresent = false;
};

// The window's place next to the notification area: its top-left corner in the work area.
// With the taskbar at the top (work area top > 0) it sits at the top, at the left (left > 0) at
// the left; otherwise at the bottom right.
QPoint PositionWindow(const QRect &workArea, const QSize &window);

}  // namespace vantor
