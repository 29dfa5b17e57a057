#include "log/LogBox.h"

#include "platform/Events.h"
#include "platform/Printable.h"
#include "platform/VbText.h"

#include <QThread>

#include <cstdio>

namespace vantor {

QString CutLog(const QString &text)
{
    if (text.size() <= LogBox::kLimit)
        return text;
    // Position L/2 (counted from 1, halves to even) onward is what remains.
    const qsizetype start = RoundHalfEven(double(text.size()) / 2.0);
    QString rest = text.mid(start - 1);
    const qsizetype br = rest.indexOf(QStringLiteral("\r\n"));
    return br >= 0 ? rest.mid(br + 2) : rest.mid(1);
}

void LogBox::AppendLog(const QString &text)
{
    // The log is the window's: its text, its signal and the events it lets run belong to the
    // thread the log lives on. Other threads hand their lines over (the catalogue's thread
    // through its reports).
    Q_ASSERT(thread() == QThread::currentThread());
    // One line: its own end is the only line break it keeps; anything else that would break or
    // colour it (a name holding a line break or an escape sequence) is written as an escape.
    const bool ended = text.endsWith(QStringLiteral("\r\n"));
    const QString line = PrintableText(QStringView(text).chopped(ended ? 2 : 0));
    m_text = CutLog(m_text + line + (ended ? QStringLiteral("\r\n") : QString()));
    if (m_echo) {
        std::fputs((line + (ended ? QStringLiteral("\n") : QString())).toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
    }
    emit textChanged();
    DoEvents();
}

void LogBox::clear()
{
    m_text.clear();
    emit textChanged();
}

}  // namespace vantor
