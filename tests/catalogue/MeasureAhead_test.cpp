// The full pass with its files measured ahead on worker threads writes what it writes with every
// file measured in turn: the same rows, values, log and status texts, whatever the files are
// (pictures, music, a file the scanner may not read, a picture that cannot be decoded, a file
// changed after it was measured ahead); and a stop while the workers run loses no finished row.
#include "NullDataRig.h"
#include "support/Unprivileged.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;

namespace {

// The measured columns of every row, in ID order, one line each.
QStringList measuredRows(Rig &rig)
{
    return rig.lines(QStringLiteral("select FileName, crc32, md5, Height, Width, colordepth, average_r, average_g, "
                                    "average_b, Pattern, pattern_diff, seconds, bitrate, artist, Title from filedata "
                                    "order by ID"));
}

struct PassRun {
    QStringList rows;
    QString log;
    QStringList statusTexts;
    int completed = 0;
    int skipped = 0;
    QString changedMd5;   // the md5 of the file rewritten during the run, as written
    QString expectedMd5;  // the md5 of its new contents
};

const QString kFolder = QStringLiteral("\\Mixed\\");

// The mixed folder, run through runUntilDone with `workers` measuring ahead.
PassRun runMixedFolder(int workers)
{
    Rig rig;
    PassRun run;
    if (!rig.skipReason.isEmpty())
        return run;
    rig.pass.setMeasureAhead(workers);
    const struct {
        const char *name, *type, *fixture;
    } files[] = {
        {"a.jpg", "Photos", "photo.jpg"},    {"b.mp3", "Music", "both.mp3"},     {"c.png", "Photos", "rgba.png"},
        {"locked.jpg", "Photos", "other.jpg"}, {"d.gif", "Photos", "few.gif"},   {"broken.jpg", "Photos", nullptr},
        {"e.jpg", "Photos", "grey.jpg"},      {"f.bmp", "Photos", "rgb.bmp"},    {"g.mp3", "Music", "v1.mp3"},
        {"h.jpg", "Photos", "photo_q55.jpg"}, {"changed.jpg", "Photos", "odd.jpg"},
    };
    for (const auto &f : files) {
        const QByteArray bytes = f.fixture ? fixture(QString::fromLatin1(f.fixture)) : QByteArray("not a picture");
        rig.add(NewRow(kFolder, QString::fromLatin1(f.name), QString::fromLatin1(f.type)).dated(kToday), bytes);
    }
    const QString changed = rig.inst.hostPath(QStringLiteral("C:") + kFolder + QStringLiteral("changed.jpg"));
    const QByteArray newContents = fixture(QStringLiteral("photo_half.jpg"));
    run.expectedMd5 = QString::fromLatin1(QCryptographicHash::hash(newContents, QCryptographicHash::Md5).toHex());

    const FilesAsTestUser asUser(rig.inst.root(), {rig.inst.hostPath(QStringLiteral("C:") + kFolder + QStringLiteral("locked.jpg"))});
    // Once the first row is written, the last file changes: its measurement ahead is stale.
    bool rewritten = false;
    QObject::connect(&rig.status, &StatusLine::changed, [&] {
        if (!rewritten && rig.status.text().isEmpty()) {
            QFile f(changed);
            rewritten = f.open(QIODevice::WriteOnly) && f.write(newContents) == newContents.size();
        }
    });
    const NullDataPass::Summary summary = rig.pass.runUntilDone();
    run.completed = summary.completed;
    run.skipped = summary.skipped;
    run.rows = measuredRows(rig);
    run.log = rig.log.text();
    run.statusTexts = rig.seen;
    run.changedMd5 = rig.lines(QStringLiteral("select md5 from filedata where FileName = 'changed.jpg'")).value(0);
    return run;
}

}  // namespace

TEST(MeasureAhead, FullPassWritesWhatItWritesWithEveryFileMeasuredInTurn)
{
    const PassRun inTurn = runMixedFolder(0);
    if (inTurn.rows.isEmpty())
        GTEST_SKIP() << "no catalogue";
    const PassRun ahead = runMixedFolder(2);

    EXPECT_EQ(ahead.rows, inTurn.rows);
    EXPECT_EQ(ahead.log, inTurn.log);
    EXPECT_EQ(ahead.statusTexts, inTurn.statusTexts);
    EXPECT_EQ(ahead.completed, inTurn.completed);
    EXPECT_EQ(ahead.skipped, inTurn.skipped);
    // The file the test user may not read stays without a fingerprint; the picture that cannot
    // be decoded gets its fingerprint only.
    for (const PassRun *run : {&inTurn, &ahead}) {
        EXPECT_TRUE(run->rows.filter(QStringLiteral("locked.jpg|NULL|NULL|")).size() == 1) << run->rows.join(u'\n').toStdString();
        const QStringList broken = run->rows.filter(QStringLiteral("broken.jpg|"));
        ASSERT_EQ(broken.size(), 1);
        EXPECT_TRUE(broken[0].contains(QStringLiteral("|NULL|NULL|NULL|NULL|"))) << broken[0].toStdString();
        EXPECT_EQ(run->changedMd5, run->expectedMd5);
    }
    EXPECT_EQ(inTurn.completed, 9);
}

TEST(MeasureAhead, StopWhileWorkersRunWritesEveryFinishedRow)
{
    Rig rig;
    SKIP_UNLESS_READY(rig);
    rig.pass.setMeasureAhead(2);
    constexpr int kFiles = 40;
    const QByteArray picture = fixture(QStringLiteral("photo.jpg"));
    for (int i = 0; i < kFiles; ++i)
        rig.add(NewRow(QStringLiteral("\\Many\\"), QStringLiteral("p%1.jpg").arg(i), QStringLiteral("Photos")).dated(kToday),
                picture + QByteArray::number(i));
    // The stop comes while rows are being written and the workers measure the ones after them.
    int writes = 0;
    QObject::connect(&rig.status, &StatusLine::changed, [&] {
        if (rig.status.text().endsWith(NullDataPass::kCompleting) && ++writes == 6)
            rig.state.OkToScan = false;
    });
    const NullDataPass::Summary summary = rig.pass.runUntilDone();

    EXPECT_TRUE(summary.gateClosed);
    EXPECT_GE(summary.completed, 5);
    EXPECT_LT(summary.completed, kFiles);
    EXPECT_EQ(rig.lines(QStringLiteral("select count(*) from filedata where md5 is not null and Pattern is not null")),
              QStringList{QString::number(summary.completed)});
}
