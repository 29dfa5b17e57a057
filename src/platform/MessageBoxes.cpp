/*
 * Prints the box to standard error and answers with the default button that its style implies.
 */
#include "platform/MessageBoxes.h"

#include <cstdio>

namespace vantor {

int DefaultAnswer(int style)
{
    // For style 292, 292 & 7 is 4 (Yes/No) and bit 256 is set, so the answer is No.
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

}  // namespace vantor
