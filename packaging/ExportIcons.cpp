// Writes the program's icon into an icon theme folder: <folder>/<n>x<n>/apps/<name>.png at the
// sizes desktops look for, and <folder>/scalable/apps/<name>.svg. Both come from the drawing of
// the window's own open-eyes icon, so the menu entry and the running program look the same.
//
//     vantor_icons <theme folder> <icon name>
#include "app/view/EyeIcons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace {

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vantor_icons <theme folder> <icon name>\n");
        return 64;
    }
    const QString folder = QFile::decodeName(argv[1]);
    const QString name = QFile::decodeName(argv[2]);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral("%1/%2x%2/apps/%3.png").arg(folder).arg(size).arg(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!vantor::DrawEyes(size, true).save(path, "PNG")) {
            std::fprintf(stderr, "vantor_icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString svg = QStringLiteral("%1/scalable/apps/%2.svg").arg(folder, name);
    if (!WriteFile(svg, vantor::EyesSvg(256, true))) {
        std::fprintf(stderr, "vantor_icons: cannot write %s\n", qPrintable(svg));
        return 1;
    }
    return 0;
}
