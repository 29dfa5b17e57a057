/*
 * Builds the four tab pages of the main window and the dial on the When page. Each Build function
 * wraps a group box in a page with Page, creates named child widgets with Make, binds each one to
 * its model in frmMAIN or its ScannerControls, and lays them out. The returned page has no parent
 * until the caller adds it to the tab widget. DialSpans turns the start and stop texts into
 * fractions of a noon-to-noon day, and MidnightDial repaints from them whenever either box
 * changes.
 */
#include "app/view/TabPages.h"

#include "app/frmMAIN.h"
#include "app/view/Bindings.h"
#include "config/TimeText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantor {

namespace {

// Passes the extra arguments before the parent, as in QLabel(text, parent). It also sets the
// object name, so findChild can look the widget up by its control's name.
template <typename W, typename... Args>
W *Make(QWidget *parent, const char *name, Args &&...args)
{
    auto *widget = new W(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A page holding one frame; returns the frame for its contents.
QWidget *Page(QGroupBox **frame, const char *name, const QString &caption)
{
    // The page has no parent, but the frame and the layout belong to it, so whoever takes the page
    // owns all of them.
    auto *page = new QWidget;
    *frame = Make<QGroupBox>(page, name, caption);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(*frame);
    return page;
}

QToolButton *Arrow(QWidget *parent, const char *name, Qt::ArrowType arrow, Button &model, const QString &tip)
{
    auto *button = Make<QToolButton>(parent, name);
    button->setArrowType(arrow);
    button->setAutoRepeat(false);
    Bind(model, button, tip);
    return button;
}

QLineEdit *TimeBox(QWidget *parent, const char *name, TextBox &model)
{
    auto *box = Make<QLineEdit>(parent, name);
    box->setAlignment(Qt::AlignCenter);
    // Wide enough for the widest time text "00:00 PM" in the current font, plus 16 pixels of room.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("00:00 PM")) + 16);
    Bind(model, box);
    return box;
}

}  // namespace

QWidget *BuildWhatPage(frmMAIN &form)
{
    QGroupBox *frame = nullptr;
    QWidget *page = Page(&frame, "fraWHAT", QStringLiteral(" What to Scan "));
    auto *lookFor = Make<QListWidget>(frame, "lstLOOKFOR");
    auto *fileTypes = Make<QListWidget>(frame, "lstFILETYPES");
    for (QListWidget *list : {lookFor, fileTypes}) {
        // A click selects or unselects one entry, leaving the others as they are.
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        list->setMinimumSize(150, 150);
    }
    Bind(form.controls.lstLOOKFOR, lookFor);
    Bind(form.controls.lstFILETYPES, fileTypes);

    auto *grid = new QGridLayout(frame);
    grid->addWidget(Make<QLabel>(frame, "lblLOOKFOR", QStringLiteral("Look for")), 0, 0);
    grid->addWidget(Make<QLabel>(frame, "lblFILETYPES", QStringLiteral("File types")), 0, 1);
    grid->addWidget(lookFor, 1, 0);
    grid->addWidget(fileTypes, 1, 1);
    return page;
}

QWidget *BuildWherePage(frmMAIN &form)
{
    ScannerControls &c = form.controls;
    QGroupBox *frame = nullptr;
    QWidget *page = Page(&frame, "fraWHERE", QStringLiteral(" Where to Scan "));

    auto *scanTasks = Make<QCheckBox>(frame, "chkSCANTASKS");
    auto *discover = Make<QCheckBox>(frame, "chkDISCOVERFOLDERS");
    auto *scanCd = Make<QCheckBox>(frame, "chkSCANCD");
    auto *drive = Make<QComboBox>(frame, "cboCDDRIVE");
    // Editable, so a drive that is not in the list can be typed in.
    drive->setEditable(true);
    drive->setMinimumContentsLength(3);
    auto *delay = Make<QLineEdit>(frame, "txtSCANCDDELAY");
    // Sized for three digits in the current font.
    delay->setFixedWidth(delay->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 16);
    delay->setAlignment(Qt::AlignRight);
    auto *noDvd = Make<QCheckBox>(frame, "chkNODVD");
    auto *checkDrive = Make<QPushButton>(frame, "cmdCHECKDRIVE");
    auto *scanNow = Make<QPushButton>(frame, "cmdSCANCDNOW");
    Bind(c.chkSCANTASKS, scanTasks);
    Bind(c.chkDISCOVERFOLDERS, discover);
    Bind(c.chkSCANCD, scanCd);
    Bind(c.cboCDDRIVE, drive);
    Bind(c.txtSCANCDDELAY, delay);
    Bind(c.chkNODVD, noDvd);
    Bind(form.cmdCHECKDRIVE, checkDrive, QStringLiteral(" Check Drive Now "));
    Bind(form.cmdSCANCDNOW, scanNow);

    auto *disc = new QHBoxLayout;
    disc->addWidget(scanCd);
    disc->addWidget(drive);
    disc->addWidget(Make<QLabel>(frame, "lblMORETHAN", QStringLiteral("for more than")));
    disc->addWidget(delay);
    disc->addWidget(Make<QLabel>(frame, "lblHOURS", QStringLiteral("hour(s)")));
    disc->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(checkDrive);
    buttons->addWidget(scanNow);

    auto *layout = new QVBoxLayout(frame);
    layout->addWidget(scanTasks);
    layout->addWidget(discover);
    layout->addSpacing(6);
    layout->addLayout(disc);
    layout->addWidget(noDvd);
    layout->addStretch(1);
    layout->addLayout(buttons);
    return page;
}

QWidget *BuildWhenPage(frmMAIN &form)
{
    ScannerControls &c = form.controls;
    QGroupBox *frame = nullptr;
    QWidget *page = Page(&frame, "fraWHEN", QStringLiteral(" When to Scan "));

    auto *time = Make<QCheckBox>(frame, "chkTIME");
    Bind(c.chkTIME, time);
    auto *times = new QHBoxLayout;
    times->addWidget(time);
    times->addWidget(TimeBox(frame, "txtSTARTTIME", c.txtSTARTTIME));
    times->addWidget(Arrow(frame, "cmdSTARTTIMEDOWN", Qt::DownArrow, form.cmdSTARTTIMEDOWN, {}));
    times->addWidget(Arrow(frame, "cmdSTARTTIMEUP", Qt::UpArrow, form.cmdSTARTTIMEUP, {}));
    times->addSpacing(12);
    times->addWidget(TimeBox(frame, "txtSTOPTIME", c.txtSTOPTIME));
    times->addWidget(Arrow(frame, "cmdSTOPTIMEDOWN", Qt::DownArrow, form.cmdSTOPTIMEDOWN, {}));
    times->addWidget(Arrow(frame, "cmdSTOPTIMEUP", Qt::UpArrow, form.cmdSTOPTIMEUP, {}));
    times->addStretch(1);

    auto *cpu = Make<QCheckBox>(frame, "chkCPU");
    Bind(c.chkCPU, cpu);
    auto *threshold = Make<QLineEdit>(frame, "txtTHRESHHOLD");
    threshold->setAlignment(Qt::AlignRight);
    threshold->setFixedWidth(threshold->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 16);
    Bind(c.txtTHRESHHOLD, threshold);
    auto *load = Make<QLabel>(frame, "lblPROC");
    // Reserving the width of "100%" keeps the row from shifting as the load moves between one and
    // three digits.
    load->setMinimumWidth(load->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 8);
    load->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Bind(c.lblPROC, load, QStringLiteral(" Current CPU Average "));
    auto *cpuRow = new QHBoxLayout;
    cpuRow->addWidget(cpu);
    cpuRow->addWidget(threshold);
    cpuRow->addWidget(Arrow(frame, "cmdTHRESHHOLDDOWN", Qt::DownArrow, form.cmdTHRESHHOLDDOWN, {}));
    cpuRow->addWidget(Arrow(frame, "cmdTHRESHHOLDUP", Qt::UpArrow, form.cmdTHRESHHOLDUP, {}));
    cpuRow->addWidget(load);
    cpuRow->addStretch(1);
    // The processor load is measured on this system, so the note of the systems that could not
    // measure it is kept hidden.
    auto *note = Make<QLabel>(frame, "lblCPUNOTE", QStringLiteral("CPU Monitoring not available for Win95/98/ME"));
    note->hide();

    auto *days = new QHBoxLayout;
    static const char *const kDayNames[] = {"chkDAYOFWEEK1", "chkDAYOFWEEK2", "chkDAYOFWEEK3", "chkDAYOFWEEK4",
                                            "chkDAYOFWEEK5", "chkDAYOFWEEK6", "chkDAYOFWEEK7"};
    // chkDAYOFWEEK is indexed from 1 to 7, so the names array is read at i - 1.
    for (int i = 1; i <= 7; ++i) {
        auto *day = Make<QCheckBox>(frame, kDayNames[i - 1]);
        Bind(*c.chkDAYOFWEEK[i], day);
        days->addWidget(day);
    }
    days->addStretch(1);

    auto *layout = new QVBoxLayout(frame);
    layout->addLayout(times);
    layout->addLayout(cpuRow);
    layout->addWidget(note);
    layout->addLayout(days);
    auto *dial = Make<MidnightDial>(frame, "shpMIDNIGHT");
    dial->follow(c.txtSTARTTIME, c.txtSTOPTIME);
    layout->addWidget(dial);
    layout->addStretch(1);
    return page;
}

QWidget *BuildLogPage(frmMAIN &form)
{
    QGroupBox *frame = nullptr;
    QWidget *page = Page(&frame, "fraLOG", QStringLiteral(" Log for this Run "));
    auto *log = Make<QPlainTextEdit>(frame, "txtLOG");
    log->setReadOnly(true);
    // Long log lines are not wrapped; they are reached through the horizontal scroll bar, which is
    // always shown.
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Bind(form.txtLOG, log);
    auto *clear = Make<QPushButton>(frame, "cmdCLEARLOG");
    Bind(form.cmdCLEARLOG, clear);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(clear);
    auto *layout = new QVBoxLayout(frame);
    // Stretch 1 gives the log all the spare height and leaves the Clear button row at its natural
    // size.
    layout->addWidget(log, 1);
    layout->addLayout(buttons);
    return page;
}

QVector<DialSpan> DialSpans(const QString &start, const QString &stop)
{
    const std::optional<QTime> from = ParseTimeOfDay(start);
    const std::optional<QTime> to = ParseTimeOfDay(stop);
    // An unreadable time and a zero-length window both produce an empty list, so the dial shades
    // nothing in either case.
    if (!from || !to || *from == *to)
        return {};
    // Hours after noon, as the dial runs.
    const auto place = [](const QTime &t) {
        // Maps a time to its fraction of a day that begins at noon. For example, 10:00 PM is 22 h,
        // and 22 - 12 = 10 gives 10/24 ≈ 0.417. 06:00 AM is 6 + 12 = 18, giving 18/24 = 0.75.
        // Midnight lands on 0.5.
        const qreal hours = t.msecsSinceStartOfDay() / 3600000.0;
        return (hours >= 12 ? hours - 12 : hours + 12) / 24.0;
    };
    const qreal a = place(*from);
    const qreal b = place(*to);
    // A window that runs forward within one noon-to-noon day is a single span. For example, 10:00
    // PM to 06:00 AM gives 0.417 to 0.75.
    if (a < b)
        return {{a, b}};
    // Otherwise the window crosses noon at the dial's ends and splits in two. For example, 06:00
    // PM to 02:00 PM gives a = 0.25 and b ≈ 0.083, so the spans are 0.25..1 and 0..0.083.
    return {{a, 1.0}, {0.0, b}};
}

MidnightDial::MidnightDial(QWidget *parent) : QWidget(parent)
{
    // Stretches across the frame but keeps the fixed height given by sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MidnightDial::follow(const TextBox &start, const TextBox &stop)
{
    m_start = &start;
    m_stop = &stop;
    // qOverload picks the no-argument QWidget::update, because update is overloaded.
    connect(&start, &TextBox::changed, this, qOverload<>(&QWidget::update));
    connect(&stop, &TextBox::changed, this, qOverload<>(&QWidget::update));
    // Paints once now for the current texts.
    update();
}

QSize MidnightDial::sizeHint() const
{
    // The height grows with the font: two line heights plus 22 pixels. The 300 is only the
    // preferred width.
    return {300, fontMetrics().height() * 2 + 22};
}

void MidnightDial::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int margin = 12;
    const qreal left = margin;
    const qreal right = width() - margin;
    const qreal y = 14;
    const QColor ink = palette().color(QPalette::WindowText);

    // Noon to noon: 24 hourly ticks, longer every six hours.
    p.setPen(QPen(ink, 1.5));
    p.drawLine(QPointF(left, y), QPointF(right, y));
    for (int hour = 0; hour <= 24; ++hour) {
        // Hour 0 is noon and hour 12, at the centre, is midnight. hour % 6 == 0 gives long ticks
        // at noon, 6 PM, midnight, 6 AM and noon.
        const qreal x = left + (right - left) * hour / 24.0;
        const qreal len = hour % 6 == 0 ? 7 : 3;
        p.drawLine(QPointF(x, y - len), QPointF(x, y + len));
    }
    // The time window of the settings, shaded.
    QColor window = palette().color(QPalette::Highlight);
    window.setAlpha(70);
    // With no boxes followed, or once either box is destroyed and its QPointer reads null, only
    // the scale is drawn.
    if (m_start && m_stop) {
        // Each span's fractions are scaled to x positions between the margins. The band is 8
        // pixels tall and centred on the line.
        for (const DialSpan &span : DialSpans(m_start->text(), m_stop->text()))
            p.fillRect(QRectF(left + (right - left) * span.from, y - 4, (right - left) * (span.to - span.from), 8), window);
    }

    // Midnight is always at the centre, so the red pointer and its label are fixed there.
    const qreal mid = (left + right) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(192, 0, 0));
    const QPointF pointer[] = {{mid, y + 8}, {mid - 5, y + 15}, {mid + 5, y + 15}};
    p.drawPolygon(pointer, 3);

    const QString label = QStringLiteral(" 12:00 AM ");
    const int w = fontMetrics().horizontalAdvance(label);
    p.setPen(QColor(192, 0, 0));
    p.drawText(QRectF(mid - w / 2.0, y + 16, w, fontMetrics().height()), Qt::AlignCenter, label);
    p.setPen(palette().color(QPalette::PlaceholderText));
    const QString noon = QStringLiteral("12:00 PM");
    // The two noon labels sit under the ends of the scale, each in a box as wide as the midnight
    // label and aligned outward.
    p.drawText(QRectF(left - margin, y + 16, w, fontMetrics().height()), Qt::AlignLeft, noon);
    p.drawText(QRectF(right + margin - w, y + 16, w, fontMetrics().height()), Qt::AlignRight, noon);
}

}  // namespace vantor
