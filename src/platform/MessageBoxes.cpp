#include "platform/MessageBoxes.h"

#include <cstdio>

namespace vantor {

int DefaultAnswer(int style)
{
    if ((style & 7) == mb::YesNo)
        return (style & mb::DefaultButton2) ? mb::No : mb::Yes;
    return mb::Ok;
}

int ConsoleMessageBoxes::show(const MessageBoxRequest &request)
{
    QString text = request.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fprintf(stderr, "[%s]\n%s\n", request.title.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
    std::fflush(stderr);
    return DefaultAnswer(request.style);
}

int ScriptedMessageBoxes::show(const MessageBoxRequest &request)
{
    m_shown.push_back(request);
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    if (m_fallback)
        return m_fallback(request);
    return DefaultAnswer(request.style);
}

}  // namespace vantor
