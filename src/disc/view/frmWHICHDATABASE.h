#pragma once
// The database chooser's window: a thin view over DatabaseChooser. It shows the model's lists,
// texts and countdown, forwards clicks and keys to the model's handlers, and closes when the
// model hides it. Closing it through its frame (or with Esc) counts as Cancel.
#include "disc/DatabaseChooser.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace vantor {

class frmWHICHDATABASE : public QDialog {
    Q_OBJECT
public:
    // The model must outlive the dialog; Form_Load must have run.
    explicit frmWHICHDATABASE(DatabaseChooser &model, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Creates the dialog's widgets and lays them out; the two buttons are handed back.
    void buildWidgets(QPushButton **select, QPushButton **cancel);
    // Connects the widgets to the model both ways.
    void bindToModel(QPushButton *select, QPushButton *cancel);
    void rebuildDatabases();
    void rebuildTasks();
    void showSelection();

    DatabaseChooser &m_model;
    QLabel *m_volume = nullptr;
    QListWidget *m_databases = nullptr;
    QListWidget *m_tasks = nullptr;
    QPlainTextEdit *m_info = nullptr;
    QLabel *m_countdown = nullptr;
    bool m_activated = false;
    bool m_closing = false;
};

// The chooser the disc scan calls in a window session: loads the model, shows the dialog
// modally, reads the result and unloads.
class WidgetDatabaseChooser final : public IDatabaseChooser {
public:
    WidgetDatabaseChooser(const Env &env, const HostSettings &host, ScannerControls &controls, ImageProbe &probe,
                          QWidget *parent = nullptr);
    ChooserResult choose() override;

private:
    const Env &m_env;
    const HostSettings &m_host;
    ScannerControls &m_controls;
    ImageProbe &m_probe;
    QWidget *m_parent;
};

}  // namespace vantor
