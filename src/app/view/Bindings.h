#pragma once
// Binds a widget to its control model both ways. A user's change sets the model (whose handlers
// then run); a change of the model, by code or by a handler, updates the widget without sending
// the change back. The widget always shows the model's current value, so a handler that forces
// a value back (Pause while the catalogue closes) is shown as it is.
//
// Connections end with whichever side is destroyed first. The tip shown is the model's tip, or
// `tip` when the model has none.
#include <QString>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QWidget;

namespace vantor {

class Button;
class CheckBox;
class ComboBox;
class ControlBase;
class Label;
class ListBox;
class LogBox;
class MenuItem;
class StatusLine;
class TextBox;

// Enabled and visible state and the tip (all bindings below include it).
void BindState(ControlBase &model, QWidget *widget, const QString &tip = {});

void Bind(CheckBox &model, QCheckBox *widget, const QString &tip = {});
// Read-only boxes change only through the model.
void Bind(TextBox &model, QLineEdit *widget, const QString &tip = {});
void Bind(Label &model, QLabel *widget, const QString &tip = {});
// A button without caption keeps the widget's own text or arrow.
void Bind(Button &model, QAbstractButton *widget, const QString &tip = {});
// Entries with a check mark are made checkable when `checkable`.
void Bind(MenuItem &model, QAction *action, bool checkable = false);
// Multi-selection list: entries and the selection of each.
void Bind(ListBox &model, QListWidget *widget);
void Bind(ComboBox &model, QComboBox *widget);
// The log keeps the caret at its end, so the newest line is in view.
void Bind(LogBox &model, QPlainTextEdit *widget);
void Bind(StatusLine &model, QLineEdit *widget);

}  // namespace vantor
