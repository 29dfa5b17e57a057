#pragma once
// The two icons of the window and the notification area: open eyes while scanning may run,
// closed eyes while it is held back. Drawn here, at every size the desktop asks for.
#include <QByteArray>
#include <QIcon>
#include <QPixmap>

namespace vantor {

QPixmap DrawEyes(int size, bool open);
// The same drawing as an SVG document of `size` units square, for the desktop's icon theme.
QByteArray EyesSvg(int size, bool open);
QIcon EyesIcon(bool open);

}  // namespace vantor
