/*
 * Binds a DatabaseChooser model to a modal Qt dialog in both directions. The constructor builds
 * the widgets and routes widget signals and an event filter to the model's handlers. It also
 * routes model signals to widget updates, then copies the model's current state in. The model's
 * Form_Activate runs on the first show. The model ends the dialog by emitting hideRequested, with
 * Cancelled mapped to Rejected. WidgetDatabaseChooser::choose wraps this in the order Form_Load,
 * exec, result, dialog destroyed, Form_Unload.
 */
#include "disc/view/frmWHICHDATABASE.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vantor {

frmWHICHDATABASE::frmWHICHDATABASE(DatabaseChooser &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(QStringLiteral("Vantor - Select Database"));
    setModal(true);
    // Shown while the main window has left the topmost layer, the chooser stays above the rest.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QPushButton *select = nullptr;
    QPushButton *cancel = nullptr;
    // The buttons come back through out-parameters because only the binding needs them; they are
    // not kept as members.
    buildWidgets(&select, &cancel);
    bindToModel(select, cancel);

    m_volume->setText(m_model.lblCDVOLUME.caption());
    rebuildDatabases();
    rebuildTasks();
    m_tasks->setVisible(m_model.lstTASKREF.visible());
    m_info->setPlainText(m_model.txtDATABASEINFO.text());
    m_countdown->setText(m_model.lblCANCEL.caption());
    // The countdown starts hidden whatever the model holds; lblCANCEL's stateChanged sets its
    // visibility later.
    m_countdown->setVisible(false);
}

void frmWHICHDATABASE::buildWidgets(QPushButton **select, QPushButton **cancel)
{
    auto *label1 = new QLabel(QStringLiteral("Please select which Database you wish to Scan this Disc into..."), this);
    m_volume = new QLabel(this);
    auto *label2 = new QLabel(QStringLiteral("Databases"), this);
    m_databases = new QListWidget(this);
    m_databases->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *label3 = new QLabel(QStringLiteral("Tasks Associated with this Database"), this);
    m_tasks = new QListWidget(this);
    auto *label4 = new QLabel(QStringLiteral("Database Info"), this);
    m_info = new QPlainTextEdit(this);
    m_info->setReadOnly(true);
    *select = new QPushButton(QStringLiteral("Select this Database"), this);
    *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_countdown = new QLabel(this);

    auto *lists = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(label2);
    left->addWidget(m_databases);
    auto *right = new QVBoxLayout;
    right->addWidget(label3);
    right->addWidget(m_tasks);
    right->addWidget(label4);
    right->addWidget(m_info);
    lists->addLayout(left, 3);
    lists->addLayout(right, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_countdown);
    buttons->addStretch();
    buttons->addWidget(*select);
    buttons->addWidget(*cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(m_volume);
    layout->addLayout(lists);
    layout->addLayout(buttons);
}

void frmWHICHDATABASE::bindToModel(QPushButton *select, QPushButton *cancel)
{
    // The viewports are filtered too, because mouse presses on a list or text edit arrive at its
    // viewport rather than at the widget itself.
    for (QObject *o : {static_cast<QObject *>(m_databases), static_cast<QObject *>(m_tasks),
                       static_cast<QObject *>(m_info), static_cast<QObject *>(m_info->viewport()),
                       static_cast<QObject *>(m_tasks->viewport())})
        o->installEventFilter(this);

    connect(m_databases, &QListWidget::currentRowChanged, this, [this](int row) {
        // Ignores a cleared current row (-1) and the row the model already holds, so only a real
        // change, such as one from the arrow keys, reaches the click handler.
        if (row < 0 || row == m_model.lstSELECTDATABASES.listIndex())
            return;
        m_model.lstSELECTDATABASES.setListIndex(row);
        m_model.lstSELECTDATABASES_Click();
    });
    // A click on the row that is already current emits no currentRowChanged, so clicks are
    // forwarded here as well.
    connect(m_databases, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_model.lstSELECTDATABASES.setListIndex(m_databases->row(item));
        m_model.lstSELECTDATABASES_Click();
    });
    connect(m_databases, &QListWidget::itemDoubleClicked, this, [this] { m_model.lstSELECTDATABASES_DblClick(); });
    connect(m_tasks, &QListWidget::itemClicked, this, [this] { m_model.lstTASKREF_Click(); });
    connect(select, &QPushButton::clicked, this, [this] { m_model.cmdSELECTDATABASE_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { m_model.cmdCANCEL_Click(); });

    connect(&m_model.lblCDVOLUME, &ControlBase::stateChanged, this,
            [this] { m_volume->setText(m_model.lblCDVOLUME.caption()); });
    // Model-driven list changes rebuild or reselect the widget under a signal blocker, so they do
    // not loop back into the handlers above.
    connect(&m_model.lstSELECTDATABASES, &ListBox::itemsChanged, this, &frmWHICHDATABASE::rebuildDatabases);
    connect(&m_model.lstSELECTDATABASES, &ListBox::clicked, this, &frmWHICHDATABASE::showSelection);
    connect(&m_model.lstTASKREF, &ListBox::itemsChanged, this, &frmWHICHDATABASE::rebuildTasks);
    connect(&m_model.lstTASKREF, &ControlBase::stateChanged, this,
            [this] { m_tasks->setVisible(m_model.lstTASKREF.visible()); });
    connect(&m_model.txtDATABASEINFO, &TextBox::changed, this,
            [this] { m_info->setPlainText(m_model.txtDATABASEINFO.text()); });
    connect(&m_model.lblCANCEL, &ControlBase::stateChanged, this, [this] {
        m_countdown->setText(m_model.lblCANCEL.caption());
        m_countdown->setVisible(m_model.lblCANCEL.visible());
    });
    connect(&m_model, &DatabaseChooser::hideRequested, this, [this] {
        // Once the model has asked to hide, a later reject() goes straight to QDialog instead of
        // being reported to the model as a frame close.
        m_closing = true;
        done(m_model.Cancelled ? QDialog::Rejected : QDialog::Accepted);
    });
}

void frmWHICHDATABASE::rebuildDatabases()
{
    // Blocked so that clear() and addItems() do not emit currentRowChanged with rows the model did
    // not choose.
    const QSignalBlocker blocker(m_databases);
    m_databases->clear();
    m_databases->addItems(m_model.lstSELECTDATABASES.items());
    showSelection();
}

void frmWHICHDATABASE::showSelection()
{
    const QSignalBlocker blocker(m_databases);
    const int index = m_model.lstSELECTDATABASES.listIndex();
    m_databases->setCurrentRow(index);
    // A negative index means no database is chosen, so any leftover highlight is removed as well.
    if (index < 0)
        m_databases->clearSelection();
}

void frmWHICHDATABASE::rebuildTasks()
{
    // No blocker is needed here: m_tasks has no currentRowChanged connection.
    m_tasks->clear();
    m_tasks->addItems(m_model.lstTASKREF.items());
}

void frmWHICHDATABASE::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Form_Activate runs on the first show only, so showing the dialog again does not run it
    // twice.
    if (m_activated)
        return;
    m_activated = true;
    m_model.Form_Activate();
}

void frmWHICHDATABASE::reject()
{
    // The frame's close button and Esc end the dialog without a database.
    if (!m_closing)
        m_model.closedThroughFrame();
    else
        QDialog::reject();
}

// Tells the model about key and mouse presses per widget. On the info box or its viewport a key
// goes to txtDATABASEINFO_KeyDown and a press to txtDATABASEINFO_Click.
bool frmWHICHDATABASE::eventFilter(QObject *watched, QEvent *event)
{
    const bool key = event->type() == QEvent::KeyPress;
    const bool click = event->type() == QEvent::MouseButtonPress;
    if (watched == m_databases && key)
        m_model.lstSELECTDATABASES_KeyPress();
    else if (watched == m_tasks && key)
        m_model.lstTASKREF_KeyDown();
    else if ((watched == m_info || watched == m_info->viewport()) && (key || click))
        key ? m_model.txtDATABASEINFO_KeyDown() : m_model.txtDATABASEINFO_Click();
    else if (watched == m_tasks->viewport() && click)
        m_model.lstTASKREF_Click();
    // The model's handler runs before the widget sees the event; the event itself is handed on to
    // QDialog's filter.
    return QDialog::eventFilter(watched, event);
}

WidgetDatabaseChooser::WidgetDatabaseChooser(const Env &env, const HostSettings &host, ScannerControls &controls,
                                             ImageProbe &probe, QWidget *parent)
    : m_env(env), m_host(host), m_controls(controls), m_probe(probe), m_parent(parent)
{
}

ChooserResult WidgetDatabaseChooser::choose()
{
    // The model lives on the stack for one choice; the dialog's reference to it stays valid
    // because the inner block destroys the dialog first.
    DatabaseChooser model(m_env, m_host, m_controls, m_probe);
    // The model's beep request is sounded here as the system beep.
    QObject::connect(&model, &DatabaseChooser::beep, [] { QApplication::beep(); });
    model.Form_Load();
    ChooserResult result;
    {
        frmWHICHDATABASE dialog(model, m_parent);
        dialog.exec();
        result = model.result();
    }
    // Runs after the dialog is destroyed, so none of its connections can react to what unloading
    // changes.
    model.Form_Unload();
    return result;
}

}  // namespace vantor
