#pragma once
// The icon in the notification area: open or closed eyes, the tooltip of the scan state, a left
// click or double click restores the window, a right click opens the menu mPopupSys ("Pause",
// "Maximize", "Minimize", a separator, "Exit"). It follows WindowModel: shown while the model
// holds a tray icon, with its eyes and tip.
//
// The icon itself is a TraySurface, so that tests replace the desktop's notification area.
#include <QObject>
#include <QString>
#include <memory>

class QIcon;
class QMenu;
class QWidget;

namespace vantor {

class frmMAIN;

class TraySurface : public QObject {
    Q_OBJECT
public:
    enum Click { Left, Double, Right, Other };
    Q_ENUM(Click)

    virtual void setVisible(bool on) = 0;
    virtual void setIcon(const QIcon &icon) = 0;
    virtual void setToolTip(const QString &tip) = 0;
    // The menu a right click opens; owned by the caller.
    virtual void setMenu(QMenu *menu) = 0;

signals:
    void clicked(vantor::TraySurface::Click click);
};

// The desktop's notification area (QSystemTrayIcon).
std::unique_ptr<TraySurface> CreateSystemTraySurface();

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // `form` and `window` must outlive the tray icon; `window` is raised on a restore.
    TrayIcon(frmMAIN &form, QWidget *window, std::unique_ptr<TraySurface> surface, QObject *parent = nullptr);
    ~TrayIcon() override;

    QMenu *menu() const { return m_menu.get(); }
    TraySurface &surface() const { return *m_surface; }

private:
    void follow();
    void onClick(TraySurface::Click click);

    frmMAIN &m_form;
    QWidget *m_window;
    std::unique_ptr<TraySurface> m_surface;
    std::unique_ptr<QMenu> m_menu;
    int m_shownEyes = -1;
    bool m_shownVisible = false;
    QString m_shownTip;
};

}  // namespace vantor
