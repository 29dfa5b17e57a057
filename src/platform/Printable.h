#pragma once
// The one escaped form of outside text (file and folder names, labels, the reasons of other
// programs) in the log, on standard output and in the status: every control character (C0, DEL,
// C1; among them CR, LF and ESC) is written as \xNN, so that no name can end a line, start a
// forged one or send a terminal an escape sequence. Backslashes stay as they are: the paths are
// Windows-form paths.
#include <QString>
#include <QStringView>

namespace vantor {

QString PrintableText(QStringView text);

}  // namespace vantor
