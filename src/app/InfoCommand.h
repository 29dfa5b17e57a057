#pragma once
// `vantor --info PATH...`: whether each file has its row in the catalogue, and the row itself
// (tags, sizes, dates, fingerprints, picture and music data), read straight from the catalogue
// of the host's settings; no running instance is needed and nothing is written.
#include "platform/Env.h"
#include "platform/Result.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace vantor {

struct HostSettings;

// What the catalogue knows of one file.
struct FileInfoReport {
    enum class State {
        Catalogued,     // a row carries the file's tag as it is now
        Changed,        // rows of its name, but of another version: the next visit replaces them
        Gone,           // rows of its name, but no file there: the next visit removes them
        NotCatalogued,  // no row of its name
        Outside,        // on no drive of the drive table: never catalogued
        Unreadable,     // the catalogue could not be asked
    };
    QString path;          // as named on the command line
    QString windowsPath;   // the catalogue's form; "" for Outside
    bool exists = false;
    State state = State::NotCatalogued;
    QList<QJsonObject> rows;   // the rows of its name, their columns by name (the picture's blob left out)
    QString error;         // for Unreadable
};

QString StateText(FileInfoReport::State state);

// The reports of `paths`, read through `env` (drive table, files) from the catalogue of `host`.
// Fails (with the reason) when the catalogue cannot be opened.
Result<QList<FileInfoReport>> ReadFileInfo(const Env &env, const HostSettings &host, const QStringList &paths);

// Prints the reports, plain or as one JSON array.
void PrintFileInfo(const QList<FileInfoReport> &reports, bool json, std::FILE *out);

// The whole command: reads pellix.ini, opens the catalogue, prints. 0 when every file has its
// row, 1 otherwise (a file without it, or a catalogue that cannot be read).
int RunInfo(const Env &env, const QStringList &paths, bool json);

}  // namespace vantor
