#pragma once
// The command line's requests to the running instance of a program folder (`vantor --status`,
// `--pause` ...): sent through its control socket, the answer printed.
#include <QString>

namespace vantor {

struct CommandLine;

// Sends the request once and prints the answer: 0 when it was taken, 1 when it was refused or
// nobody answers. With `follow`, asks again every second and prints the status whenever it
// changes (on a terminal: redrawn in place), until interrupted or the instance ends.
int SendRequest(const CommandLine &options, const QString &programFolder);

// The status without the parts that change at every asking (the uptime), to tell a change.
QString StatusWithoutClock(const QString &status);

}  // namespace vantor
