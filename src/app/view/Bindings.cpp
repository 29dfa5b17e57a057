/*
 * Connects the window-free control models to Qt widgets in both directions. Each Bind shows the
 * model's state at once, refreshes the widget on the model's change signals and hands user actions
 * back to the model. QSignalBlocker keeps an update made from the model from coming back as user
 * input. BindState carries the enabled, visible and tooltip state for most control kinds. The log
 * binding appends only new text and holds back repaints during bursts.
 */
#include "app/view/Bindings.h"

#include "log/LogBox.h"
#include "platform/Controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <memory>

namespace vantor {

namespace {

// How long a visible log widget stays unpainted once a burst of changes begins.
constexpr int kRepaintMs = 100;

// The log holds CR LF line ends; the text widget wants plain line feeds.
QString ForDisplay(QString text)
{
    // CR LF must go first: replacing lone CRs first would turn each "\r\n" into "\n\n", an extra
    // blank line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

}  // namespace

// The model's own tip wins when it is not empty; otherwise the caller's tip is shown.
void BindState(ControlBase &model, QWidget *widget, const QString &tip)
{
    auto apply = [&model, widget, tip] {
        widget->setEnabled(model.enabled());
        // A match of isHidden with visible means widget and model disagree, so setHidden runs only
        // then.
        if (widget->isHidden() == model.visible())
            widget->setHidden(!model.visible());
        widget->setToolTip(model.tip().isEmpty() ? tip : model.tip());
    };
    apply();
    QObject::connect(&model, &ControlBase::stateChanged, widget, apply);
}

void Bind(CheckBox &model, QCheckBox *widget, const QString &tip)
{
    auto show = [&model, widget] {
        // Blocked so that showing the model's value fires no widget signals of its own.
        const QSignalBlocker block(widget);
        widget->setText(model.caption());
        widget->setChecked(model.isChecked());
    };
    show();
    BindState(model, widget, tip);
    QObject::connect(&model, &CheckBox::changed, widget, show);
    QObject::connect(&model, &ControlBase::stateChanged, widget, show);
    // `clicked` comes only from the user (mouse or keyboard), never from setChecked.
    QObject::connect(widget, &QCheckBox::clicked, &model, [&model, widget](bool on) {
        // The model stores checked as 1 and unchecked as 0.
        model.setValue(on ? 1 : 0);
        // The handlers may have kept or forced the value: show what the model holds.
        const QSignalBlocker block(widget);
        widget->setChecked(model.isChecked());
    });
}

void Bind(TextBox &model, QLineEdit *widget, const QString &tip)
{
    auto show = [&model, widget] {
        widget->setReadOnly(model.readOnly());
        // Compared first so an unchanged text never calls setText, which would move the cursor: a
        // user edit goes to the model, comes back through changed, matches, and the cursor stays
        // where the user typed.
        if (widget->text() != model.text()) {
            const QSignalBlocker block(widget);
            widget->setText(model.text());
        }
    };
    show();
    BindState(model, widget, tip);
    QObject::connect(&model, &TextBox::changed, widget, show);
    QObject::connect(&model, &ControlBase::stateChanged, widget, show);
    // textEdited fires only on user edits, not on setText, so this does not loop with show.
    QObject::connect(widget, &QLineEdit::textEdited, &model, [&model](const QString &text) { model.setText(text); });
}

void Bind(Label &model, QLabel *widget, const QString &tip)
{
    auto show = [&model, widget] { widget->setText(model.caption()); };
    show();
    BindState(model, widget, tip);
    QObject::connect(&model, &ControlBase::stateChanged, widget, show);
}

void Bind(Button &model, QAbstractButton *widget, const QString &tip)
{
    auto show = [&model, widget] {
        // An empty caption keeps the widget's own text, as for the buttons built with an empty
        // caption.
        if (!model.caption().isEmpty())
            widget->setText(model.caption());
    };
    show();
    BindState(model, widget, tip);
    QObject::connect(&model, &ControlBase::stateChanged, widget, show);
    QObject::connect(&model, &Button::focusRequested, widget, [widget] { widget->setFocus(); });
    QObject::connect(widget, &QAbstractButton::clicked, &model, [&model] { model.press(); });
}

void Bind(MenuItem &model, QAction *action, bool checkable)
{
    action->setCheckable(checkable);
    auto show = [&model, action] {
        const QSignalBlocker block(action);
        action->setText(model.caption());
        action->setEnabled(model.enabled());
        action->setVisible(model.visible());
        if (action->isCheckable())
            action->setChecked(model.checked());
    };
    show();
    QObject::connect(&model, &ControlBase::stateChanged, action, show);
    // Re-showing after trigger puts back the mark the model holds.
    QObject::connect(action, &QAction::triggered, &model, [&model, show] {
        model.trigger();
        // A checkable action flips its own mark; the handler decides the real one.
        show();
    });
}

void Bind(ListBox &model, QListWidget *widget)
{
    auto showSelection = [&model, widget] {
        const QSignalBlocker block(widget);
        for (int i = 0; i < widget->count(); ++i)
            widget->item(i)->setSelected(model.selected(i));
    };
    auto showItems = [&model, widget, showSelection] {
        {
            const QSignalBlocker block(widget);
            // A changed count rebuilds the list; the same count only rewrites each entry's text in
            // place.
            if (widget->count() != model.count()) {
                widget->clear();
                widget->addItems(model.items());
            } else {
                for (int i = 0; i < model.count(); ++i)
                    widget->item(i)->setText(model.text(i));
            }
        }
        showSelection();
    };
    showItems();
    BindState(model, widget);
    QObject::connect(&model, &ListBox::itemsChanged, widget, showItems);
    QObject::connect(&model, &ListBox::clicked, widget, showSelection);
    QObject::connect(widget, &QListWidget::itemSelectionChanged, &model, [&model, widget, showSelection] {
        // Each changed entry fires the list's Click handler once, as a click on it would.
        for (int i = 0; i < widget->count() && i < model.count(); ++i) {
            const bool on = widget->item(i)->isSelected();
            if (on != model.selected(i))
                model.setSelected(i, on);
        }
        // Shown again because the model may not have taken a selection.
        showSelection();
    });
}

void Bind(ComboBox &model, QComboBox *widget)
{
    auto showText = [&model, widget] {
        if (widget->currentText() != model.text()) {
            const QSignalBlocker block(widget);
            if (widget->isEditable())
                widget->setEditText(model.text());
            else
                widget->setCurrentIndex(widget->findText(model.text(), Qt::MatchExactly));
        }
    };
    auto showItems = [&model, widget, showText] {
        {
            const QSignalBlocker block(widget);
            // Rebuilt whole on each items change; showText then restores the text that clear
            // dropped.
            widget->clear();
            widget->addItems(model.items());
        }
        showText();
    };
    showItems();
    BindState(model, widget);
    QObject::connect(&model, &ComboBox::itemsChanged, widget, showItems);
    QObject::connect(&model, &ComboBox::changed, widget, showText);
    QObject::connect(widget, &QComboBox::textActivated, &model, [&model](const QString &text) { model.choose(text); });
    if (widget->lineEdit())
        QObject::connect(widget->lineEdit(), &QLineEdit::textEdited, &model,
                         [&model](const QString &text) { model.setText(text); });
}

void Bind(LogBox &model, QPlainTextEdit *widget)
{
    // Every append lets events run, so a visible log would be repainted once per line; during a
    // burst of lines the widget keeps its text current but repaints at most every kRepaintMs.
    auto *repaint = new QTimer(widget);
    repaint->setSingleShot(true);
    repaint->setInterval(kRepaintMs);
    QObject::connect(repaint, &QTimer::timeout, widget, [widget] { widget->setUpdatesEnabled(true); });

    // What the widget shows, as the model's raw text: an append adds only the new part.
    auto shown = std::make_shared<QString>();
    // The first change while visible turns updates off and starts the timer; changes inside the
    // next 100 ms find it active and only update the text; the timeout turns updates back on for
    // one repaint.
    auto show = [&model, widget, shown, repaint] {
        if (widget->isVisible() && !repaint->isActive()) {
            widget->setUpdatesEnabled(false);
            repaint->start();
        }
        const QString &text = model.text();
        // A trailing CR was shown as a line feed; if the next part starts with LF, the pair is one
        // line end, so appending would add an extra line: shown "a\r" then "a\r\nb" would append
        // "\nb" and give "a\n\nb", not "a\nb".
        if (!shown->isEmpty() && text.startsWith(*shown) && !shown->endsWith(u'\r')) {
            QTextCursor end(widget->document());
            end.movePosition(QTextCursor::End);
            end.insertText(ForDisplay(text.mid(shown->size())));
        } else if (text != *shown) {
            widget->setPlainText(ForDisplay(text));
        }
        *shown = text;
        widget->moveCursor(QTextCursor::End);
        widget->ensureCursorVisible();
        // Scrolled back to the left so each line's start stays in view.
        if (QScrollBar *bar = widget->horizontalScrollBar())
            bar->setValue(bar->minimum());
    };
    show();
    QObject::connect(&model, &LogBox::textChanged, widget, show);
}

void Bind(StatusLine &model, QLineEdit *widget)
{
    auto show = [&model, widget] {
        widget->setText(model.text());
        // The cursor goes to 0 so a long status line shows its beginning.
        widget->setCursorPosition(0);
    };
    show();
    QObject::connect(&model, &StatusLine::changed, widget, show);
}

}  // namespace vantor
