#pragma once
// The four pages of the main window's tab control, each a frame with its controls bound to the
// models of frmMAIN. Every widget is named after its control (findChild("chkSCANTASKS")).
#include <QWidget>

namespace vantor {

class frmMAIN;

QWidget *BuildWhatPage(frmMAIN &form);
QWidget *BuildWherePage(frmMAIN &form);
QWidget *BuildWhenPage(frmMAIN &form);
QWidget *BuildLogPage(frmMAIN &form);

// The static drawing of the "When" tab: a day from noon to noon with midnight marked by the
// red label " 12:00 AM ", where a time window such as 10:00 PM to 06:00 AM wraps.
class MidnightDial : public QWidget {
    Q_OBJECT
public:
    explicit MidnightDial(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

}  // namespace vantor
