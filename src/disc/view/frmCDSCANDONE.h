#pragma once
// The scan-complete notice: a small always-on-top window that slides into view next to the
// notification area, beeps, stays 15 seconds, slides sideways out of the work area and closes
// itself. "Ok" closes it at once. The placement arithmetic is NoticeSlide's.
#include "disc/NoticeSlide.h"

#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;

namespace vantor {

class frmCDSCANDONE : public QWidget {
    Q_OBJECT
public:
    explicit frmCDSCANDONE(QWidget *parent = nullptr);

    // The volume label of the scanned disc.
    void setVolume(const QString &volume);

    QTimer tmrSLIDEIN;
    QTimer tmrUNLOAD;
    QTimer tmrSLIDEOUT;

protected:
    void showEvent(QShowEvent *event) override;

private:
    WorkArea workArea() const;
    void place();
    void tmrSLIDEIN_Timer();
    void tmrUNLOAD_Timer();
    void tmrSLIDEOUT_Timer();
    void cmdOK_Click();

    QLabel *m_volume = nullptr;
    std::optional<NoticeSlide> m_slide;
};

// Shows a new notice for the volume without waiting; it deletes itself when it closes. This is
// the disc scan's ShowNotice in a window session.
void ShowScanDoneNotice(const QString &volume);

}  // namespace vantor
