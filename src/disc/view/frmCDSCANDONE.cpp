/*
 * Runs the scan-complete notice as a self-deleting top-level window driven by three timers and a
 * NoticeSlide that works in twips; place() divides by 15 to move the window in pixels. The
 * constructor parks it off-screen. The first showEvent rebuilds the slide from the real frame,
 * sets the start point and runs tmrSLIDEIN. Arrival starts tmrUNLOAD, whose timeout starts
 * tmrSLIDEOUT, and leaving the work area closes the window.
 */
#include "disc/view/frmCDSCANDONE.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace vantor {

frmCDSCANDONE::frmCDSCANDONE(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Vantor"));
    // WA_DeleteOnClose makes each close(), from the slide-out or from Ok, delete the window, so
    // ShowScanDoneNotice keeps no pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *image = new QLabel(this);
    image->setPixmap(style()->standardIcon(QStyle::SP_DriveCDIcon).pixmap(32, 32));
    auto *label1 = new QLabel(QStringLiteral("Completed Scanning Volume"), this);
    m_volume = new QLabel(this);
    auto *ok = new QPushButton(QStringLiteral("Ok"), this);

    auto *text = new QVBoxLayout;
    text->addWidget(label1);
    text->addWidget(m_volume);
    auto *row = new QHBoxLayout;
    row->addWidget(image);
    row->addLayout(text, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(ok, 0, Qt::AlignRight);

    tmrSLIDEIN.setInterval(NoticeSlide::kTickMs);
    tmrUNLOAD.setInterval(NoticeSlide::kWaitMs);
    tmrSLIDEOUT.setInterval(NoticeSlide::kTickMs);
    connect(&tmrSLIDEIN, &QTimer::timeout, this, &frmCDSCANDONE::tmrSLIDEIN_Timer);
    connect(&tmrUNLOAD, &QTimer::timeout, this, &frmCDSCANDONE::tmrUNLOAD_Timer);
    connect(&tmrSLIDEOUT, &QTimer::timeout, this, &frmCDSCANDONE::tmrSLIDEOUT_Timer);
    connect(ok, &QPushButton::clicked, this, &frmCDSCANDONE::cmdOK_Click);

    adjustSize();
    // Replaced in showEvent; this first slide only parks the window out of sight before it is
    // shown.
    m_slide.emplace(frameGeometry().height() * kTwipsPerPixel, frameGeometry().width() * kTwipsPerPixel);
    m_slide->Form_Load();
    move(m_slide->Left / kTwipsPerPixel, m_slide->Top / kTwipsPerPixel);
}

void frmCDSCANDONE::setVolume(const QString &volume)
{
    m_volume->setText(volume);
}

WorkArea frmCDSCANDONE::workArea() const
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? WorkAreaFromPixels(s->availableGeometry()) : WorkArea{};
}

void frmCDSCANDONE::place()
{
    move(m_slide->Left / kTwipsPerPixel, m_slide->Top / kTwipsPerPixel);
}

void frmCDSCANDONE::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show while any timer runs keeps the slide where it is instead of restarting it.
    if (tmrSLIDEIN.isActive() || tmrUNLOAD.isActive() || tmrSLIDEOUT.isActive())
        return;
    // Sized once its frame is known, the notice starts just outside the work area.
    m_slide.emplace(frameGeometry().height() * kTwipsPerPixel, frameGeometry().width() * kTwipsPerPixel);
    m_slide->Form_Activate(workArea());
    place();
    tmrSLIDEIN.start();
}

void frmCDSCANDONE::tmrSLIDEIN_Timer()
{
    const bool arrived = m_slide->tmrSLIDEIN_Timer(workArea());
    place();
    if (!arrived)
        return;
    tmrSLIDEIN.stop();
    tmrUNLOAD.start();
    // Beeps once, on arrival, then waits kWaitMs before sliding out.
    QApplication::beep();
}

void frmCDSCANDONE::tmrUNLOAD_Timer()
{
    tmrSLIDEOUT.start();
}

void frmCDSCANDONE::tmrSLIDEOUT_Timer()
{
    const bool gone = m_slide->tmrSLIDEOUT_Timer(workArea());
    place();
    if (!gone)
        return;
    tmrSLIDEOUT.stop();
    close();
}

void frmCDSCANDONE::cmdOK_Click()
{
    // All three timers stop so that no queued tick moves the window as it closes.
    tmrSLIDEIN.stop();
    tmrUNLOAD.stop();
    tmrSLIDEOUT.stop();
    close();
}

void ShowScanDoneNotice(const QString &volume)
{
    auto *notice = new frmCDSCANDONE;
    notice->setVolume(volume);
    notice->show();
}

}  // namespace vantor
