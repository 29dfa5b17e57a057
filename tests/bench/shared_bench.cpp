// Several scanners on one PostgreSQL catalogue: how much faster two machines complete a network
// share's files than one. A share of data files is scanned into a fresh catalogue by one real
// `vantor --once`, then into another fresh catalogue by two at once (two installations with their
// own drive tables, both reaching the share as S: labelled "SHARE"). Printed: the wall time of
// each round, the rows each scanner added and completed, and the speed-up (one round's time over
// the two-scanner round's). Each row is completed by exactly one scanner, so two scanners should
// need about half the time where the hashing dominates and the machine has a core for each.
//
//   bench_shared [files] [megabytes per file]     (defaults: 200 files of 2 MB)
// Needs the PostgreSQL test server (VANTOR_TEST_PG_HOST, _PORT, _USER, _PASSWORD).
#include "support/Installation.h"
#include "support/VantorIni.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

using namespace vantor;
using namespace vantor::test;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The scanner's own settings: work permitted at any load, the data files selected.
QByteArray vantorIni()
{
    VantorIni settings;
    settings.lookFor = {QStringLiteral("Data")};
    settings.fileTypes = {QStringLiteral(".dat")};
    return settings.bytes();
}

// One machine: an installation whose drive C is labelled after it, scanning S:\Shared\.
struct Machine {
    Installation inst;

    bool setUp(const QString &label, const QString &shareRoot)
    {
        const QByteArray drives = "C - fixed - " + inst.driveRoot().toUtf8() + " - " + label.toUtf8()
                                  + "\r\nS - remote - " + shareRoot.toUtf8() + " - SHARE\r\n";
        return inst.isValid() && inst.hasHostExe() && writeFile(inst.programFolder() + QStringLiteral("/drives.ini"), drives)
               && writeFile(inst.programFolder() + QStringLiteral("/vantor.ini"), vantorIni())
               && writeFile(inst.hostPath(Installation::databasePath()) + QStringLiteral("share.tsk"),
                            "Folder -1] Local S:\\Shared\\\"\r\n");
    }
    bool useCatalogue(const PgCatalogue &catalogue)
    {
        return inst.writePellixIni(inst.pellixIniLines(catalogue) << QStringLiteral("File Type - Data,.dat"));
    }
};

struct Round {
    double seconds = 0;
    QStringList summaries;
    bool ok = true;
};

// Runs `count` of the machines at once against a fresh catalogue on `server`.
Round runRound(const PgServer &server, std::vector<std::unique_ptr<Machine>> &machines, int count)
{
    Round round;
    PgCatalogue catalogue(server);
    if (!catalogue.isValid()) {
        std::fprintf(stderr, "no catalogue: %s\n", qPrintable(catalogue.error()));
        round.ok = false;
        return round;
    }
    std::vector<std::unique_ptr<QProcess>> runs;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i)
        round.ok = machines[i]->useCatalogue(catalogue) && round.ok;
    clock.start();
    for (int i = 0; i < count; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), machines[i]->inst.root());
        p->setProcessEnvironment(env);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(QStringLiteral(VANTOR_BINARY_DIR "/bin/vantor"),
                 {QStringLiteral("--home"), machines[i]->inst.programFolder(), QStringLiteral("--headless"),
                  QStringLiteral("--once")});
        runs.push_back(std::move(p));
    }
    for (auto &p : runs) {
        p->waitForFinished(-1);
        round.ok = round.ok && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Summary: [^\n]*")).match(QString::fromUtf8(p->readAllStandardError()));
        round.summaries << (m.hasMatch() ? m.captured(0) : QStringLiteral("(no summary)"));
    }
    round.seconds = clock.elapsed() / 1000.0;
    return round;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int files = args.size() > 1 ? args[1].toInt() : 200;
    const int megabytes = args.size() > 2 ? args[2].toInt() : 2;
    const auto server = PgServer::fromEnvironment();
    if (!server || files <= 0 || megabytes <= 0) {
        std::fprintf(stderr, "usage: bench_shared [files] [megabytes per file], with VANTOR_TEST_PG_* set\n");
        return 1;
    }

    QTemporaryDir share;
    QRandomGenerator random(20261212);
    QByteArray bytes(qsizetype(megabytes) << 20, Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        if (!writeFile(share.path() + QStringLiteral("/Shared/d%1.dat").arg(i, 5, 10, QLatin1Char('0')), bytes))
            return 1;
    }
    std::vector<std::unique_ptr<Machine>> machines;
    for (const char *label : {"MACHINE-A", "MACHINE-B"}) {
        machines.push_back(std::make_unique<Machine>());
        if (!machines.back()->setUp(QString::fromLatin1(label), share.path())) {
            std::fprintf(stderr, "cannot set up %s: %s\n", label, qPrintable(machines.back()->inst.error()));
            return 1;
        }
    }

    std::printf("share: %d files of %d MB on one PostgreSQL catalogue\n", files, megabytes);
    const Round one = runRound(*server, machines, 1);
    std::printf("one scanner:  %6.2f s   %s\n", one.seconds, qPrintable(one.summaries.join(QStringLiteral("; "))));
    const Round two = runRound(*server, machines, 2);
    std::printf("two scanners: %6.2f s   %s\n", two.seconds, qPrintable(two.summaries.join(QStringLiteral("; "))));
    std::printf("speed-up:     %6.2f (target about 2 with a free core for each scanner)\n",
                two.seconds > 0 ? one.seconds / two.seconds : 0.0);
    return one.ok && two.ok ? 0 : 1;
}
