// The disc scan with new rows' files measured ahead on worker threads writes what it writes with
// every file measured in turn: the same rows in the same order, the same values and the same log,
// over pictures, music, a file the scanner may not read and a picture that cannot be decoded.
#include "DiscHarness.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vantor::test {
namespace {

struct DiscRun {
    bool ran = false;
    std::vector<QStringList> rows;
    QStringList lines;
    DiscScanOutcome outcome = DiscScanOutcome::NotRun;
};

DiscRun scanMixedDisc(int workers)
{
    DiscHarness h;
    DiscRun run;
    if (!h.open(Engine::Sqlite))
        return run;
    const struct {
        const char *path, *fixture;
    } files[] = {
        {"a.jpg", "photo.jpg"}, {"A/b.mp3", "both.mp3"},   {"A/locked.jpg", "other.jpg"},
        {"A/d.gif", "few.gif"}, {"A/broken.jpg", nullptr}, {"B/e.jpg", "grey.jpg"}, {"B/f.mp3", "v1.mp3"},
        {"B/g.jpg", "odd.jpg"},
    };
    for (const auto &f : files) {
        const QString path = h.disc.hostPath(QString::fromLatin1(f.path));
        if (f.fixture) {
            PutFixture(QString::fromLatin1(f.fixture), path);
        } else {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile broken(path);
            EXPECT_TRUE(broken.open(QIODevice::WriteOnly) && broken.write("not a picture") > 0);
        }
    }
    h.selectTypes({QStringLiteral(".jpg"), QStringLiteral(".gif"), QStringLiteral(".mp3")});
    h.state.CacheThumbsMed = true;
    h.disc.insert(QStringLiteral("MIXED"));
    h.scan->setMeasureAhead(workers);
    {
        const FilesAsTestUser asUser(h.inst.root(), {h.disc.hostPath(QStringLiteral("A/locked.jpg"))});
        run.outcome = h.scan->scanDiscNow();
    }
    run.rows = h.query(QStringLiteral(
        "select ID, filefolder, FileName, FileType, md5, crc32, Height, Width, colordepth, average_r, average_g, "
        "average_b, Pattern, pattern_diff, Thumbnail, seconds, bitrate, artist, Title from filedata order by ID"));
    run.lines = h.lines();
    run.ran = true;
    return run;
}

}  // namespace

TEST(DiscMeasureAhead, DiscScanWritesWhatItWritesWithEveryFileMeasuredInTurn)
{
    const DiscRun inTurn = scanMixedDisc(0);
    ASSERT_TRUE(inTurn.ran);
    const DiscRun ahead = scanMixedDisc(2);
    ASSERT_TRUE(ahead.ran);

    EXPECT_EQ(inTurn.outcome, DiscScanOutcome::Completed);
    EXPECT_EQ(ahead.outcome, inTurn.outcome);
    EXPECT_EQ(ahead.rows, inTurn.rows);
    EXPECT_EQ(ahead.lines, inTurn.lines);
    // Every file but the one the scanner may not read has its row; the undecodable picture has
    // its fingerprint without image measures.
    QStringList names;
    for (const QStringList &row : inTurn.rows)
        names << row[2];
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.jpg", "b.mp3", "broken.jpg", "d.gif", "e.jpg", "f.mp3", "g.jpg"}));
    EXPECT_TRUE(std::any_of(inTurn.lines.begin(), inTurn.lines.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("Unable to read file E:\\A\\locked.jpg"));
    })) << inTurn.lines.join(u'\n').toStdString();
    const auto broken = std::find_if(inTurn.rows.begin(), inTurn.rows.end(),
                                     [](const QStringList &row) { return row[2] == u"broken.jpg"; });
    ASSERT_NE(broken, inTurn.rows.end());
    EXPECT_NE((*broken)[4], QStringLiteral("<null>"));
    EXPECT_EQ((*broken)[6], QStringLiteral("<null>"));
}

}  // namespace vantor::test
