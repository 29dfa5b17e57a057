/*
 * Sends one command-line request over the program folder's control socket and prints the reply.
 * With follow it asks again each second until a request fails or is refused. It prints either by
 * redrawing the terminal in place, or by writing each reply whose status without the uptime
 * differs from the last one.
 */
#include "app/Requests.h"

#include "app/CommandLine.h"
#include "app/InstanceControl.h"
#include "platform/ControlSocket.h"

#include <QRegularExpression>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace vantor {

namespace {

// Each request, including every request while following, may wait this long for its reply.
constexpr int kReplyTimeoutMs = 30000;
constexpr int kFollowEveryMs = 1000;

void printFailure(const QString &error, const QString &programFolder)
{
    // The failure text "no instance" becomes a message that names the folder.
    if (error == u"no instance")
        std::fprintf(stderr, "vantor: no instance is running in %s\n", qPrintable(programFolder));
    else
        std::fprintf(stderr, "vantor: %s\n", qPrintable(error));
}

}  // namespace

QString StatusWithoutClock(const QString &status)
{
    // Drops a plain "uptime: N" line together with its newline, or a JSON "uptime":N field with
    // its comma. "uptime: 12\npaused: no\n" becomes "paused: no\n".
    static const QRegularExpression uptime(QStringLiteral(R"((^uptime: \d+\n)|("uptime":\d+,?))"),
                                           QRegularExpression::MultilineOption);
    return QString(status).remove(uptime);
}

int SendRequest(const CommandLine &options, const QString &programFolder)
{
    const QString socket = programFolder + u'/' + InstanceControl::kSocketName;
    const QString request = options.control + (options.json ? QStringLiteral(" json") : QString());
    // Redrawing needs plain text on a terminal; JSON and pipes get appended replies instead.
    const bool redraw = options.follow && !options.json && ::isatty(STDOUT_FILENO) == 1;
    QString shown;
    for (bool first = true;; first = false) {
        const auto reply = SendControlRequest(socket, request, kReplyTimeoutMs);
        if (!reply) {
            printFailure(reply.error(), programFolder);
            return 1;
        }
        // An empty reply counts as a refusal: it goes to stderr with status 1.
        const bool refused = reply->startsWith(QStringLiteral("error: ")) || reply->isEmpty();
        if (refused || !options.follow) {
            std::fputs(reply->toLocal8Bit().constData(), refused ? stderr : stdout);
            return refused ? 1 : 0;
        }
        // Compared without the clock, so a ticking uptime alone never counts as a change.
        const QString changes = StatusWithoutClock(*reply);
        if (redraw) {
            // Home, clear to the end of the screen, the status: the terminal shows it in place.
            std::fputs(("\033[H\033[J" + *reply).toLocal8Bit().constData(), stdout);
        } else if (changes != shown) {
            // Into a pipe or a file: each new status once, plain ones apart by a blank line.
            std::fputs(((first || options.json ? QString() : QStringLiteral("\n")) + *reply).toLocal8Bit().constData(),
                       stdout);
        }
        std::fflush(stdout);
        // Updated after every pass, redrawn or not.
        shown = changes;
        QThread::msleep(kFollowEveryMs);
    }
}

}  // namespace vantor
