// The cost of live changes in a task of many folders: watching them all after each load of the
// task list, and gathering a flood of changes (every folder changed many times) into one entry
// per folder, against the round of ticks the folder scan would need anyway.
//   bench_folderwatch [folders=10000] [files per folder=5]
#include "platform/FolderWatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace vantor;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int folders = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 5;

    QTemporaryDir root;
    QList<std::pair<QString, QString>> list;
    for (int i = 0; i < folders; ++i) {
        const QString path = root.filePath(QString::number(i));
        QDir().mkpath(path);
        list.append({QStringLiteral("C:\\T\\%1\\").arg(i), path});
    }

    FolderWatch watch;
    QElapsedTimer timer;
    timer.start();
    const int watched = watch.watch(list);
    const double watchMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    watch.watch(list);
    const double rewatchMs = double(timer.nsecsElapsed()) / 1e6;

    timer.restart();
    for (int i = 0; i < folders; ++i)
        for (int n = 0; n < files; ++n) {
            QFile f(list[i].second + QStringLiteral("/f%1.jpg").arg(n));
            f.open(QIODevice::WriteOnly);
        }
    const double floodMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const QStringList changed = watch.takeChanged();
    const double gatherMs = double(timer.nsecsElapsed()) / 1e6;

    std::printf("folders %d, watched %d (bound %d, or the system's limit)\n", folders, watched,
                FolderWatch::kDefaultMaxWatches);
    std::printf("watch all: %.1f ms; again after a reload: %.1f ms\n", watchMs, rewatchMs);
    std::printf("flood: %d files created in %.1f ms; gathered into %lld changed folders in %.1f ms\n",
                folders * files, floodMs, static_cast<long long>(changed.size()), gatherMs);
    std::printf("events lost to the kernel queue's limit are left to the normal round\n");
    return 0;
}
