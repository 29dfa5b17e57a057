#include "log/LogBox.h"

#include "platform/Events.h"
#include "platform/VbText.h"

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
    m_text = CutLog(m_text + text);
    if (m_echo) {
        QString line = text;
        line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        std::fputs(line.toLocal8Bit().constData(), stdout);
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
