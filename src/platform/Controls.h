#pragma once
// Models of the standard controls. The scanner's state lives in these models, not in widgets:
// setting a value to a different value emits `changed`, exactly as a control's Click/Change event
// fires for a change made by the user or by code. A view (or nothing, when headless) binds to them.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

namespace vantor {

class ControlBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { if (m_enabled != on) { m_enabled = on; emit stateChanged(); } }
    bool visible() const { return m_visible; }
    void setVisible(bool on) { if (m_visible != on) { m_visible = on; emit stateChanged(); } }
    QString caption() const { return m_caption; }
    void setCaption(const QString &c) { if (m_caption != c) { m_caption = c; emit stateChanged(); } }
    QString tip() const { return m_tip; }
    void setTip(const QString &t) { m_tip = t; }

signals:
    void stateChanged();  // enabled, visible or caption changed (views repaint)

private:
    bool m_enabled = true;
    bool m_visible = true;
    QString m_caption;
    QString m_tip;
};

class CheckBox : public ControlBase {
    Q_OBJECT
public:
    CheckBox(const QString &caption, int value, QObject *parent = nullptr)
        : ControlBase(parent), m_value(value) { setCaption(caption); }
    int value() const { return m_value; }
    bool isChecked() const { return m_value == 1; }
    void setValue(int v) { if (m_value != v) { m_value = v; emit changed(); } }
    // Free-form tag text (the disc box uses it as a one-shot request).
    QString tag() const { return m_tag; }
    void setTag(const QString &t) { m_tag = t; }

signals:
    void changed();

private:
    int m_value;
    QString m_tag;
};

class TextBox : public ControlBase {
    Q_OBJECT
public:
    explicit TextBox(const QString &text = QString(), QObject *parent = nullptr)
        : ControlBase(parent), m_text(text) {}
    QString text() const { return m_text; }
    void setText(const QString &t) { if (m_text != t) { m_text = t; emit changed(); } }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool r) { m_readOnly = r; }

signals:
    void changed();

private:
    QString m_text;
    bool m_readOnly = false;
};

// A label's text is its caption.
class Label : public ControlBase {
    Q_OBJECT
public:
    explicit Label(const QString &caption = QString(), QObject *parent = nullptr) : ControlBase(parent)
    { setCaption(caption); }
};

class Button : public ControlBase {
    Q_OBJECT
public:
    explicit Button(const QString &caption, QObject *parent = nullptr) : ControlBase(parent)
    { setCaption(caption); }
    // Pressing a button in code runs its Click handler, as the user's press does.
    void press() { if (enabled()) emit clicked(); }

signals:
    void clicked();
    void focusRequested();
};

class MenuItem : public ControlBase {
    Q_OBJECT
public:
    explicit MenuItem(const QString &caption, bool checked = false, QObject *parent = nullptr)
        : ControlBase(parent), m_checked(checked) { setCaption(caption); }
    bool checked() const { return m_checked; }
    void setChecked(bool c) { if (m_checked != c) { m_checked = c; emit stateChanged(); } }
    void trigger() { if (enabled()) emit triggered(); }

signals:
    void triggered();

private:
    bool m_checked;
};

// A list box with multiple selection. Changing an entry's selection emits `clicked`, which is
// when the list's Click handler runs.
class ListBox : public ControlBase {
    Q_OBJECT
public:
    using ControlBase::ControlBase;
    int count() const { return int(m_items.size()); }
    QString text(int i) const { return m_items.value(i); }
    const QStringList &items() const { return m_items; }
    bool selected(int i) const { return i >= 0 && i < count() && m_selected[i]; }
    int indexOf(const QString &t) const { return int(m_items.indexOf(t)); }
    void addItem(const QString &t) { m_items.append(t); m_selected.append(false); emit itemsChanged(); }
    void removeItem(int i)
    {
        if (i < 0 || i >= count())
            return;
        m_items.removeAt(i);
        m_selected.removeAt(i);
        emit itemsChanged();
    }
    void clear() { m_items.clear(); m_selected.clear(); emit itemsChanged(); }
    void setSelected(int i, bool on)
    {
        if (i < 0 || i >= count() || m_selected[i] == on)
            return;
        m_selected[i] = on;
        emit clicked();
    }
    QStringList selectedItems() const
    {
        QStringList out;
        for (int i = 0; i < count(); ++i)
            if (m_selected[i])
                out << m_items[i];
        return out;
    }
    // Single-selection lists: the selected index, or -1.
    int listIndex() const { return int(m_selected.indexOf(true)); }
    void setListIndex(int i)
    {
        for (int k = 0; k < count(); ++k)
            if (k != i && m_selected[k]) { m_selected[k] = false; emit itemsChanged(); }
        if (i >= 0)
            setSelected(i, true);
    }

signals:
    void itemsChanged();  // entries added or removed (views rebuild)
    void clicked();

private:
    QStringList m_items;
    QVector<bool> m_selected;
};

// An editable drop-down: entries plus free text. `changed` fires on a text edit, `clicked`
// when an entry is chosen from the list.
class ComboBox : public ControlBase {
    Q_OBJECT
public:
    using ControlBase::ControlBase;
    QString text() const { return m_text; }
    void setText(const QString &t) { if (m_text != t) { m_text = t; emit changed(); } }
    void choose(const QString &t) { setText(t); emit clicked(); }
    const QStringList &items() const { return m_items; }
    void addItem(const QString &t) { m_items.append(t); emit itemsChanged(); }
    void clear() { m_items.clear(); emit itemsChanged(); }

signals:
    void changed();
    void clicked();
    void itemsChanged();

private:
    QString m_text;
    QStringList m_items;
};

}  // namespace vantor
