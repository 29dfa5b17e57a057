#pragma once
// The platform as the workers see it, handed in at construction: the program folder, the clock,
// message boxes, processes and the file layer. Tests build one from their own implementations.
#include <QString>

namespace vantor {

class IClock;
class IMessageBoxes;
class IProcesses;
class FileLayer;

struct Env {
    QString programFolder;   // host path of the program folder
    IClock &clock;
    IMessageBoxes &boxes;
    IProcesses &processes;
    FileLayer &files;
    // Where the host's pellix.ini and pellix.exe lie; empty: the program folder's parent.
    QString hostFolder = {};

    // The program folder's path joined with a file name.
    QString programFile(const QString &name) const { return programFolder + u'/' + name; }
    QString hostFile(const QString &name) const
    {
        return (hostFolder.isEmpty() ? programFolder + QStringLiteral("/..") : hostFolder) + u'/' + name;
    }
};

}  // namespace vantor
