/*
 * Builds the About dialog and centres it on its screen each time it is shown. The constructor
 * makes every widget a child of the dialog: a logo from DrawEyes, the name in an enlarged bold
 * font, a role line, the version label from AboutVersionText, a word-wrapped notice and a default
 * Ok button wired to accept. The layouts stack a header row (the logo beside a column of labels)
 * above the notice and a right-aligned button row.
 */
#include "app/view/frmABOUT.h"

#include "app/Menus.h"
#include "app/view/EyeIcons.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vantor {

frmABOUT::frmABOUT(int major, int minor, QWidget *parent)
    : QDialog(parent), m_lblVersion(new QLabel(AboutVersionText(major, minor), this)),
      m_cmdOK(new QPushButton(QStringLiteral("&Ok"), this))
{
    setObjectName(QStringLiteral("frmABOUT"));
    setWindowTitle(QStringLiteral("About Vantor"));
    setModal(true);
    // Closing this dialog never makes the application quit, even when it is the only window still
    // visible.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowIcon(EyesIcon(true));
    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // As the default button, it also accepts the dialog when Enter is pressed.
    m_cmdOK->setDefault(true);
    connect(m_cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("imgLOGO"));
    logo->setPixmap(DrawEyes(64, true));
    auto *name = new QLabel(QStringLiteral("Vantor"), this);
    QFont big = name->font();
    // Example: a 9-point font becomes 16.2 points.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    name->setFont(big);
    auto *role = new QLabel(QStringLiteral("Pellix Background Scanner"), this);

    auto *notice = new QLabel(
        QStringLiteral("Vantor keeps the Pellix catalogue of your files up to date. It looks for new and "
                       "vanished files in the folders of your Pellix scan tasks, completes fingerprints, "
                       "picture and music data, and scans a CD or DVD left in the drive, at idle "
                       "priority and only within the limits you set on its \"When\" tab.\n\n"
                       "Pellix and Vantor are products of Quillon."),
        this);
    notice->setObjectName(QStringLiteral("lblNOTICE"));
    notice->setWordWrap(true);

    auto *heading = new QVBoxLayout;
    heading->addWidget(name);
    heading->addWidget(role);
    heading->addWidget(m_lblVersion);
    auto *top = new QHBoxLayout;
    top->addWidget(logo, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(heading, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(notice);
    layout->addLayout(buttons);
    // The fixed width gives the word wrap a line length; with SetFixedSize the dialog then takes
    // its layout's size and cannot be resized.
    notice->setFixedWidth(360);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void frmABOUT::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Falls back to the primary screen when the dialog has no screen yet; with no screen at all it
    // stays where it was placed.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // The frame size includes the window decorations, so the whole window is centred. Example: a
    // 1920-pixel-wide screen and a 400-pixel frame give a left edge of 760.
    const QSize size = frameGeometry().size();
    move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
}

}  // namespace vantor
