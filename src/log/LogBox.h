#pragma once
// The log of the current run (the "Log" tab) and the one-line status. Both live only in memory.
#include <QObject>
#include <QString>

namespace vantor {

class LogBox : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimit = 32000;

    using QObject::QObject;

    // Appends one line of text (callers supply its closing CR LF). Every other control
    // character in it, a line break among them, is written as \xNN (PrintableText), so a name
    // cannot forge lines. A log longer than the limit is cut to its newer half, starting at a
    // line beginning. Lets pending events run afterwards.
    void AppendLog(const QString &text);
    void clear();
    const QString &text() const { return m_text; }
    // Headless runs echo every appended text to standard output.
    void setEcho(bool on) { m_echo = on; }

signals:
    void textChanged();

private:
    QString m_text;
    bool m_echo = false;
};

// The cut rule on its own: what a log of this text keeps.
QString CutLog(const QString &text);

class StatusLine : public QObject {
    Q_OBJECT
public:
    static inline const QString kStarting = QStringLiteral("Starting, Please Wait...");

    using QObject::QObject;
    const QString &text() const { return m_text; }
    void setText(const QString &t) { if (t != m_text) { m_text = t; emit changed(); } }
    void append(const QString &t) { setText(m_text + t); }

signals:
    void changed();

private:
    QString m_text = kStarting;
};

}  // namespace vantor
