#pragma once
// The About window: the program's logo, a notice, the version ("Version 1.09") and an "&Ok"
// button that closes it. Centred on the screen when shown.
#include <QDialog>

class QLabel;
class QPushButton;

namespace vantor {

class frmABOUT : public QDialog {
    Q_OBJECT
public:
    frmABOUT(int major, int minor, QWidget *parent = nullptr);

    QLabel *lblVersion() const { return m_lblVersion; }
    QPushButton *cmdOK() const { return m_cmdOK; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_lblVersion;
    QPushButton *m_cmdOK;
};

}  // namespace vantor
