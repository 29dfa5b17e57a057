#pragma once
// The four pages of the main window's tab control, each a frame with its controls bound to the
// models of frmMAIN. Every widget is named after its control (findChild("chkSCANTASKS")).
#include "platform/Controls.h"

#include <QPointer>
#include <QVector>
#include <QWidget>

namespace vantor {

class frmMAIN;

QWidget *BuildWhatPage(frmMAIN &form);
QWidget *BuildWherePage(frmMAIN &form);
QWidget *BuildWhenPage(frmMAIN &form);
QWidget *BuildLogPage(frmMAIN &form);

// A stretch of the dial's day, from noon (0) through midnight (0.5) to noon (1).
struct DialSpan {
    qreal from = 0;
    qreal to = 0;
    bool operator==(const DialSpan &) const = default;
};
// Where the time window from `start` to `stop` lies on the dial: one span, or two when it wraps
// past noon; none when start and stop are equal or a time cannot be read.
QVector<DialSpan> DialSpans(const QString &start, const QString &stop);

// The drawing of the "When" tab: a day from noon to noon with midnight marked by the red label
// " 12:00 AM ", and the time window of the settings shaded on it (10:00 PM to 06:00 AM wraps
// past midnight). It follows the start and stop boxes as they change.
class MidnightDial : public QWidget {
    Q_OBJECT
public:
    explicit MidnightDial(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Shades the window of these boxes and repaints when either changes. Both must outlive the
    // dial, or be destroyed with it.
    void follow(const TextBox &start, const TextBox &stop);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<const TextBox> m_start;
    QPointer<const TextBox> m_stop;
};

}  // namespace vantor
