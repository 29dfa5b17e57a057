/*
 * Connects the tray icon in the notification area to frmMAIN. SystemTraySurface adapts
 * QSystemTrayIcon to TraySurface, turning its activation reasons into Left, Double, Right and
 * Other clicks. TrayIcon builds the popup menu from the form's mPopupSys models and hands it to
 * the surface. Each time WindowModel changes, it copies the eyes, tip and presence to the surface.
 * A left or double click restores the window through the form's maximise handler and brings it
 * forward.
 */
#include "app/view/TrayIcon.h"

#include "app/frmMAIN.h"
#include "app/view/Bindings.h"
#include "app/view/EyeIcons.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace vantor {

namespace {

class SystemTraySurface final : public TraySurface {
public:
    SystemTraySurface()
    {
        connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::Trigger: emit clicked(Left); break;
            case QSystemTrayIcon::DoubleClick: emit clicked(Double); break;
            case QSystemTrayIcon::Context: emit clicked(Right); break;
            default: emit clicked(Other); break;
            }
        });
    }
    void setVisible(bool on) override { m_icon.setVisible(on); }
    void setIcon(const QIcon &icon) override { m_icon.setIcon(icon); }
    void setToolTip(const QString &tip) override { m_icon.setToolTip(tip); }
    // The desktop opens the context menu at the pointer on a right click.
    void setMenu(QMenu *menu) override { m_icon.setContextMenu(menu); }

private:
    QSystemTrayIcon m_icon;
};

}  // namespace

std::unique_ptr<TraySurface> CreateSystemTraySurface()
{
    return std::make_unique<SystemTraySurface>();
}

TrayIcon::TrayIcon(frmMAIN &form, QWidget *window, std::unique_ptr<TraySurface> surface, QObject *parent)
    : QObject(parent), m_form(form), m_window(window), m_surface(std::move(surface)), m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("mPopupSys"));
    m_menu->setTitle(QStringLiteral("&SysTray"));
    auto add = [this](MenuItem &model, const char *name, bool checkable) {
        QAction *action = m_menu->addAction(model.caption());
        action->setObjectName(QString::fromLatin1(name));
        Bind(model, action, checkable);
    };
    add(form.mPopupSys_PAUSE, "mPopupSys_PAUSE", true);
    add(form.mPopupSys_MAXIMIZE, "mPopupSys_MAXIMIZE", false);
    add(form.mPopupSys_MINIMIZE, "mPopupSys_MINIMIZE", false);
    m_menu->addSeparator();
    add(form.mPopupSys_EXIT, "mPopupSys_EXIT", false);
    // QSystemTrayIcon does not take ownership of the menu. m_menu keeps it, and the destructor
    // takes it back off the surface before the menu is destroyed.
    m_surface->setMenu(m_menu.get());

    connect(m_surface.get(), &TraySurface::clicked, this, &TrayIcon::onClick);
    connect(&form.window, &WindowModel::changed, this, &TrayIcon::follow);
    // Applies the model's current state at once, so the icon matches the model before its first
    // change.
    follow();
}

TrayIcon::~TrayIcon()
{
    m_surface->setMenu(nullptr);
    m_surface->setVisible(false);
}

void TrayIcon::follow()
{
    const WindowModel &model = m_form.window;
    // The m_shown fields hold what the surface last received, so each change of the model resends
    // only the parts that differ.
    const int eyes = model.eyesOpen() ? 1 : 0;
    if (eyes != m_shownEyes) {
        m_shownEyes = eyes;
        m_surface->setIcon(EyesIcon(model.eyesOpen()));
    }
    if (model.trayTip() != m_shownTip) {
        m_shownTip = model.trayTip();
        m_surface->setToolTip(m_shownTip);
    }
    if (model.trayPresent() != m_shownVisible) {
        m_shownVisible = model.trayPresent();
        m_surface->setVisible(m_shownVisible);
    }
}

void TrayIcon::onClick(TraySurface::Click click)
{
    switch (click) {
    case TraySurface::Left:
    case TraySurface::Double:
        m_form.mPopupSys_MAXIMIZE_Click();
        // The window is raised and activated after the handler, so it comes to the front even when
        // it was already shown.
        m_window->raise();
        m_window->activateWindow();
        break;
    case TraySurface::Right:
        // The window comes to the front first; the surface then opens the menu.
        if (m_window->isVisible())
            m_window->raise();
        break;
    case TraySurface::Other:
        break;
    }
}

}  // namespace vantor
