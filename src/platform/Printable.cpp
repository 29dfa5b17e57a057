/*
 * Escapes outside text for printing: each C0 character, DEL and each C1 character becomes \xNN in
 * upper-case hex, so ESC (0x1B) becomes \x1B.
 */
#include "platform/Printable.h"

namespace vantor {

namespace {

bool IsControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

QString PrintableText(QStringView text)
{
    // Text with no control character is returned as a plain copy, with nothing rebuilt.
    qsizetype first = 0;
    while (first < text.size() && !IsControl(text[first].unicode()))
        ++first;
    if (first == text.size())
        return text.toString();
    QString out = text.left(first).toString();
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (IsControl(c))
            out += QStringLiteral("\\x") + QString::number(uint(c), 16).rightJustified(2, u'0').toUpper();
        else
            out += text[i];
    }
    return out;
}

}  // namespace vantor
