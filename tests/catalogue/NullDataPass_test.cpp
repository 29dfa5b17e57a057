#include "catalogue/NullDataPass.h"

#include "NullDataRig.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Measurement.h"
#include "catalogue/RowOwnership.h"
#include "config/FileTypeLists.h"
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "db/CatalogueConnection.h"
#include "log/LogBox.h"
#include "platform/probe/ImageProbe.h"
#include "support/FakeProcesses.h"
#include "support/Installation.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>

using namespace vantor;
using namespace vantor::test;

namespace {

QString crc32Of(const QByteArray &bytes)
{
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The audio data of an MP3 file with a leading ID3v2 tag and a trailing ID3v1 tag, cut by the
// tags' own framing.
QByteArray audioOnly(QByteArray bytes)
{
    if (bytes.startsWith("ID3") && bytes.size() >= 10) {
        const auto b = [&](int i) { return quint32(quint8(bytes[i])); };
        qsizetype size = 10 + ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9));
        if (b(5) & 0x10)
            size += 10;
        bytes.remove(0, size);
    }
    if (bytes.size() >= 128 && bytes.mid(bytes.size() - 128, 3) == "TAG")
        bytes.chop(128);
    return bytes;
}

class NullDataMainPath : public ::testing::TestWithParam<Engine> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, NullDataMainPath, ::testing::Values(Engine::Sqlite, Engine::PostgreSql), EngineName);

TEST_P(NullDataMainPath, EachTickConfirmsOneRowAndCompletesOne)
{
    Rig rig(GetParam());
    SKIP_UNLESS_READY(rig);
    const QByteArray photo = fixture(QStringLiteral("photo.jpg"));
    const QByteArray song = fixture(QStringLiteral("both.mp3"));
    const QByteArray notes("plain text, no media");
    const QString photoTag = rig.add(NewRow("\\Photos\\", "photo.jpg", "Photos"), photo);
    const QString songTag = rig.add(NewRow("\\Music\\", "both.mp3", "Music"), song);
    const QString notesTag = rig.add(NewRow("\\Docs\\", "notes.txt", "Documents"), notes);

    rig.tick();
    EXPECT_EQ(rig.seen, QStringList({NullDataPass::kVerifying, NullDataPass::kVerifying + NullDataPass::kCompleting, ""}));
    EXPECT_EQ(rig.tmrNULLDATA.interval(), NullDataPass::kNormalMs);
    ASSERT_NO_FATAL_FAILURE(rig.ticks(2));

    const auto p = rig.row(photoTag), s = rig.row(songTag), n = rig.row(notesTag);
    ASSERT_TRUE(p && s && n);
    for (const auto &[r, bytes] : {std::pair{p, photo}, std::pair{n, notes}}) {
        EXPECT_EQ(r->text(u"crc32"), crc32Of(bytes));
        EXPECT_EQ(r->text(u"md5"), md5Of(bytes));
    }
    // Music is fingerprinted without its tags, so a retagged song keeps its fingerprint.
    EXPECT_EQ(s->text(u"crc32"), crc32Of(audioOnly(song)));
    EXPECT_EQ(s->text(u"md5"), md5Of(audioOnly(song)));
    EXPECT_EQ(p->value(u"Height").toInt(), 240);   // ImageMagick's identify: 320 x 240
    EXPECT_EQ(p->value(u"Width").toInt(), 320);
    EXPECT_EQ(p->text(u"colordepth"), QStringLiteral("24 bit"));
    EXPECT_NEAR(p->value(u"average_r").toDouble(), 71.899, 1.0);   // ImageMagick's channel means
    EXPECT_NEAR(p->value(u"average_g").toDouble(), 105.525, 1.0);
    EXPECT_NEAR(p->value(u"average_b").toDouble(), 83.1878, 1.0);
    EXPECT_EQ(p->text(u"Pattern").size(), 100);
    EXPECT_NEAR(s->value(u"seconds").toDouble(), 6.59, 1.0);       // ffprobe's duration
    EXPECT_EQ(s->text(u"artist"), QStringLiteral("Frame Ärtist"));
    EXPECT_EQ(s->text(u"Title"), QStringLiteral("Frame Title"));
    EXPECT_TRUE(n->isNull(u"Height") && n->isNull(u"seconds"));
    for (const auto &r : {p, s, n})
        EXPECT_EQ(r->text(u"scandate"), kToday);
    EXPECT_NE(rig.state.LastVerifiedID, 0);

    // Nothing left: verification finds only today's rows, completion finds none.
    rig.seen.clear();
    rig.tick();
    EXPECT_EQ(rig.seen, QStringList({NullDataPass::kVerifying, ""}));
    EXPECT_TRUE(rig.tmrNULLDATA.isActive());
}

// Cameras and players write upper-case names: typed by the host's lower-case entries, they get
// their measures like any other.
TEST_P(NullDataMainPath, UpperCaseNamesGetTheirMeasures)
{
    Rig rig(GetParam());
    SKIP_UNLESS_READY(rig);
    const QStringList host = {"Photos,.jpg", "Music,.mp3"};
    const QString photo = rig.add(NewRow("\\DCIM\\", "IMG_0001.JPG", FileTypeOf("IMG_0001.JPG", host)),
                                  fixture("photo.jpg"));
    const QString song = rig.add(NewRow("\\Music\\", "SONG.MP3", FileTypeOf("SONG.MP3", host)), fixture("both.mp3"));

    const NullDataPass::Summary s = rig.pass.runUntilDone();

    EXPECT_EQ(s.completed, 2);
    const auto p = rig.row(photo), m = rig.row(song);
    ASSERT_TRUE(p && m);
    EXPECT_EQ(p->text(u"FileType"), QStringLiteral("Photos"));
    EXPECT_EQ(p->value(u"Height").toInt(), 240);
    EXPECT_EQ(p->text(u"Pattern").size(), 100);
    EXPECT_EQ(m->text(u"FileType"), QStringLiteral("Music"));
    EXPECT_NEAR(m->value(u"seconds").toDouble(), 6.59, 1.0);
    EXPECT_EQ(m->text(u"Title"), QStringLiteral("Frame Title"));
}

TEST_P(NullDataMainPath, VerificationKeepsPresentFilesAndDeletesTheRest)
{
    Rig rig(GetParam());
    SKIP_UNLESS_READY(rig);
    const struct Case {
        NewRow row;
        bool writeFile;
        QByteArray rewriteAs;   // new content written after the row was added
        bool kept;
        bool confirmed;         // kept with today's date
    } cases[] = {
        {NewRow("\\V\\", "same.jpg").completed(), true, {}, true, true},
        {NewRow("\\V\\", "never.jpg").dated(QVariant()).completed(), true, {}, true, true},
        {NewRow("\\V\\", "gone.jpg").completed(), false, {}, false, false},
        // A hidden file that is there is a file: the host may have catalogued it.
        {NewRow("\\V\\", ".hidden.jpg").completed(), true, {}, true, true},
        {NewRow("\\V\\", "edited.jpg").completed(), true, "edited, longer content", false, false},
        // A drive that is not in the drive table (an unplugged disk) cannot be checked: its rows
        // stay as they are and do not hold up the others.
        {NewRow("\\V\\", "elsewhere.jpg").on("Q").completed().tagged("q1"), false, {}, true, false},
    };
    QStringList tags;
    for (const Case &c : cases) {
        const QString tag = rig.add(c.row, c.writeFile ? std::optional(QByteArray("original")) : std::nullopt);
        tags << tag;
        if (!c.rewriteAs.isEmpty())
            rig.inst.writeFile(rig.winPath(c.row), c.rewriteAs);
        ASSERT_TRUE(rig.connection.run([&] {
            QSqlQuery task(rig.connection.database());
            task.prepare(QStringLiteral("insert into task_1 (folderandfiletag, Marked) values (?, 'Y')"));
            task.addBindValue(tag);
            return task.exec();
        }));
    }

    ASSERT_NO_FATAL_FAILURE(rig.ticks(int(std::size(cases)) + 1));

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].row.fileName.toStdString());
        const auto r = rig.row(tags[i]);
        EXPECT_EQ(r.has_value(), cases[i].kept);
        if (r) {
            EXPECT_EQ(r->text(u"scandate") == kToday, cases[i].confirmed);
        }
        EXPECT_EQ(rig.scalar(QStringLiteral("select count(*) from task_1 where folderandfiletag = ?"), tags[i]),
                  cases[i].kept ? 1 : 0);
    }
}

TEST_P(NullDataMainPath, RunUntilDoneLeavesNothingToDo)
{
    Rig rig(GetParam());
    SKIP_UNLESS_READY(rig);
    rig.controls.mnuSETTINGS_BACKGROUND_NORMAL.setChecked(false);
    rig.controls.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE.setChecked(true);
    const QStringList complete = {
        rig.add(NewRow("\\P\\", "photo.jpg", "Photos"), fixture("photo.jpg")),
        rig.add(NewRow("\\P\\", "rgb.png", "Photos"), fixture("rgb.png")),
        rig.add(NewRow("\\M\\", "v1.mp3", "Music"), fixture("v1.mp3")),
        rig.add(NewRow("\\M\\", "tone.wma", "Music"), fixture("tone.wma")),
    };
    const QString broken = rig.add(NewRow("\\P\\", "broken.jpg", "Photos"),
                                   QByteArray("not a picture"));
    NewRow goneRow("\\P\\", "gone.jpg", "Photos");
    const QString gone = rig.add(goneRow, fixture("odd.jpg"));
    QFile::remove(rig.inst.hostPath(rig.winPath(goneRow)));

    const NullDataPass::Summary s = rig.pass.runUntilDone();

    EXPECT_EQ(s.completed, 4);
    EXPECT_EQ(s.deleted, 1);
    EXPECT_EQ(s.skipped, 0);
    EXPECT_EQ(s.unmeasurable, 1);
    EXPECT_EQ(s.unreadable, 0);
    EXPECT_TRUE(rig.log.text().contains(QStringLiteral("Unable to measure ") + rig.winPath(NewRow("\\P\\", "broken.jpg", "Photos"))
                                        + QStringLiteral(" - the picture cannot be decoded")))
        << qPrintable(rig.log.text());
    EXPECT_FALSE(s.gateClosed);
    EXPECT_FALSE(rig.row(gone));
    for (const QString &tag : complete) {
        const auto r = rig.row(tag);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->isNull(u"md5"));
        EXPECT_EQ(r->text(u"scandate"), kToday);
        if (r->text(u"FileType") == u"Music") {
            EXPECT_GT(r->value(u"seconds").toDouble(), 5.0) << r->text(u"FileName").toStdString();
        } else {
            EXPECT_FALSE(r->isNull(u"Pattern"));
        }
    }
    // The broken picture keeps its image columns null; its fingerprint is stored.
    const auto b = rig.row(broken);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->isNull(u"crc32"));
    EXPECT_TRUE(b->isNull(u"Height"));
    EXPECT_EQ(rig.status.text(), QString());
    EXPECT_TRUE(rig.tmrNULLDATA.isActive());
    EXPECT_EQ(rig.tmrNULLDATA.interval(), NullDataPass::kVeryAggressiveMs);
    EXPECT_EQ(rig.pass.setAsideToday(), 0);
}

// A row whose file changed after it was catalogued (rewritten before the pass, or while the pass
// read it) is not completed with the new file's values: a new row of the file as it is now takes
// its place, with the old row's task entries gone, and is completed in the same run.
TEST_P(NullDataMainPath, TheRowOfAChangedFileIsReplacedByARowOfTheFileAsItIsNow)
{
    Rig rig(GetParam());
    SKIP_UNLESS_READY(rig);
    SelectFileTypes(rig.controls, {QStringLiteral(".jpg")});
    // Measured in turn, so that the file is rewritten while this pass reads it.
    rig.pass.setMeasureAhead(0);
    const NewRow before("\\P\\", "before.jpg", "Photos");
    const NewRow during("\\P\\", "during.dat", "Other");
    const QString beforeTag = rig.add(before, fixture("photo.jpg"));
    // Large enough to be read over several turns of the event loop.
    QByteArray big(128 << 20, 'x');
    const QString duringTag = rig.add(during, big);
    ASSERT_EQ(rig.sql(QStringLiteral("insert into task_1 (folderandfiletag) values ('%1')").arg(beforeTag)), QString());
    const QByteArray rewritten = fixture("other.jpg");
    ASSERT_FALSE(rig.inst.writeFile(rig.winPath(before), rewritten).isEmpty());

    // Appends to the large file at the second turn of events of its measurement.
    int turns = 0;
    QTimer hook;
    hook.setInterval(0);
    QObject::connect(&hook, &QTimer::timeout, [&] {
        if (rig.status.text().contains(NullDataPass::kCompleting) && rig.probe.ImageFile().isEmpty()
            && rig.scalar(QStringLiteral("select count(*) from filedata where folderandfiletag = ?"), duringTag) == 1
            && ++turns == 3) {
            QFile f(rig.inst.hostPath(rig.winPath(during)));
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("more");
        }
    });
    hook.start();

    const NullDataPass::Summary s = rig.pass.runUntilDone();
    hook.stop();
    EXPECT_GE(turns, 3) << "the large file was read in fewer turns than expected";
    EXPECT_EQ(s.replaced, 2) << qPrintable(rig.log.text());
    EXPECT_EQ(s.completed, 2) << qPrintable(rig.log.text());
    EXPECT_FALSE(rig.row(beforeTag));
    EXPECT_FALSE(rig.row(duringTag));
    EXPECT_EQ(rig.scalar(QStringLiteral("select count(*) from task_1 where folderandfiletag = ?"), beforeTag), 0);
    const auto now = rig.row(rig.probe.TagOfFolderAndFile(rig.winPath(before)));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->text(u"md5"), md5Of(rewritten));
    EXPECT_EQ(now->text(u"FileType"), QStringLiteral("Photos"));
    EXPECT_FALSE(now->isNull(u"Pattern"));
    const auto grown = rig.row(rig.probe.TagOfFolderAndFile(rig.winPath(during)));
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->text(u"md5"), md5Of(big + "more"));
    EXPECT_EQ(rig.scalar(QStringLiteral("select count(*) from filedata where FileName = ?"), QStringLiteral("during.dat")), 1);
}

// On a server catalogue, rows of this machine's drive C under another label (the drive was
// relabelled, or another machine's drive C) are left alone, but counted once a day in the log and
// for the status.
TEST(NullDataPass, RowsOfARelabelledDriveOnAServerAreCountedOnceADay)
{
    Rig rig(Engine::PostgreSql);
    SKIP_UNLESS_READY(rig);
    RowOwnership ownership(rig.drives, rig.clock);
    rig.catalogue.setOwnership(&ownership);
    const QString label = rig.drives.labelOf(u'C');
    const QString old = rig.add(NewRow("\\V\\", "old.jpg"), QByteArray("old"));
    ASSERT_EQ(rig.sql(QStringLiteral("update filedata set Volume = 'BEFORE' where FolderAndFileTag = '%1'").arg(old)),
              QString());

    rig.ticks(2);
    const QString line = QStringLiteral("1 rows of drive C carry the label BEFORE, not this drive's label %1;")
                             .arg(label.isEmpty() ? QStringLiteral("(none)") : label);
    EXPECT_EQ(rig.log.text().count(line), 1) << qPrintable(rig.log.text());
    EXPECT_EQ(rig.state.RelabelledRows, 1);
    EXPECT_TRUE(rig.row(old)) << "another label's row is not this scanner's to verify or delete";

    rig.clock.advanceSecs(86400);
    rig.ticks(1);
    EXPECT_EQ(rig.log.text().count(line), 2) << "counted again the next day";
}

// A row written by another machine (or by hand) whose path climbs out of its drive names no file
// of this machine: the file it would reach is never read, the row is left as it is, and the
// log says so once.
TEST(NullDataPass, ARowWhosePathLeavesItsDriveIsNeverRead)
{
    Rig rig;
    SKIP_UNLESS_READY(rig);
    QFile secret(rig.inst.root() + QStringLiteral("/secret.jpg"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write(fixture("photo.jpg"));
    secret.close();
    const QString tag = rig.add(NewRow("\\..\\", "secret.jpg", "Photos").tagged(QStringLiteral("climbing")));

    const NullDataPass::Summary s = rig.pass.runUntilDone();
    const auto row = rig.row(tag);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isNull(u"md5"));
    EXPECT_EQ(s.unreadable, 1);
    EXPECT_EQ(rig.log.text().count(QStringLiteral("The path leaves its drive")), 1) << qPrintable(rig.log.text());
    rig.ticks(3);
    EXPECT_EQ(rig.log.text().count(QStringLiteral("The path leaves its drive")), 1) << qPrintable(rig.log.text());
}

// A clock set ahead for a while confirmed rows "in the future": they are due like any other, and
// the daily check reaches them after today's rows, on ticks and in a run.
TEST_P(NullDataMainPath, RowsConfirmedInTheFutureAreVerifiedToo)
{
    Rig rig(GetParam());
    SKIP_UNLESS_READY(rig);
    const QString past = rig.add(NewRow("\\F\\", "past.jpg").completed(), QByteArray("past"));
    const QString future = rig.add(NewRow("\\F\\", "future.jpg").completed().dated(QStringLiteral("2026-12-31")),
                                   QByteArray("future"));
    const QString gone = rig.add(NewRow("\\F\\", "gone.jpg").completed().dated(QStringLiteral("2027-01-02")));
    rig.add(NewRow("\\F\\", "today.jpg").completed().dated(kToday), QByteArray("today"));

    ASSERT_NO_FATAL_FAILURE(rig.ticks(5));
    EXPECT_EQ(rig.row(past)->text(u"scandate"), kToday);
    ASSERT_TRUE(rig.row(future));
    EXPECT_EQ(rig.row(future)->text(u"scandate"), kToday);
    EXPECT_FALSE(rig.row(gone)) << "a row of the future whose file is gone stayed";
}

TEST(NullDataPass, ClosedGateChangesNothing)
{
    const struct Case {
        const char *name;
        void (*close)(RunState &);
        bool closesDuringVerification;
    } cases[] = {
        {"disc scan running", [](RunState &s) { s.DiscScanRunning = true; }, false},
        {"switching databases", [](RunState &s) { s.SwitchingDatabases = true; }, false},
        {"not ok to scan", [](RunState &s) { s.OkToScan = false; }, false},
        {"disc scan starts during verification", [](RunState &s) { s.DiscScanRunning = true; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        SKIP_UNLESS_READY(rig);
        rig.controls.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE.setChecked(true);
        const QString gone = rig.add(NewRow("\\G\\", "gone.jpg").completed());
        const QString todo = rig.add(NewRow("\\G\\", "photo.jpg", "Photos").dated(kToday), fixture("photo.jpg"));
        if (c.closesDuringVerification)
            QTimer::singleShot(0, [&] { c.close(rig.state); });
        else
            c.close(rig.state);

        rig.tick();

        EXPECT_TRUE(rig.tmrNULLDATA.isActive());
        EXPECT_EQ(rig.tmrNULLDATA.interval(), 5000);
        EXPECT_TRUE(rig.row(todo)->isNull(u"crc32"));
        // The gate is read before each job: a job already begun runs to its end.
        EXPECT_EQ(rig.row(gone).has_value(), !c.closesDuringVerification);
        EXPECT_EQ(rig.status.text(), c.closesDuringVerification ? NullDataPass::kVerifying : kOkToScan);
    }
}

TEST(NullDataPass, IntervalFollowsTheBackgroundMenu)
{
    const struct Case {
        bool normal, aggressive, veryAggressive;
        int interval;
    } cases[] = {
        {true, false, false, NullDataPass::kNormalMs},
        {false, true, false, NullDataPass::kAggressiveMs},
        {false, false, true, NullDataPass::kVeryAggressiveMs},
        {false, false, false, 5000},
    };
    Rig rig;
    SKIP_UNLESS_READY(rig);
    for (const Case &c : cases) {
        rig.tmrNULLDATA.setInterval(5000);
        rig.controls.mnuSETTINGS_BACKGROUND_NORMAL.setChecked(c.normal);
        rig.controls.mnuSETTINGS_BACKGROUND_AGGRESSIVE.setChecked(c.aggressive);
        rig.controls.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE.setChecked(c.veryAggressive);
        rig.tick();
        EXPECT_EQ(rig.tmrNULLDATA.interval(), c.interval);
        EXPECT_TRUE(rig.tmrNULLDATA.isActive());
        EXPECT_EQ(rig.status.text(), QString());
    }
}

TEST(NullDataPass, RowConfirmedTodayOrJustBeforeIsNotLookedUp)
{
    const struct Case {
        const char *name;
        QVariant scandate;
        bool lastVerified;
    } cases[] = {
        {"confirmed earlier today", kToday, false},
        {"confirmed by the previous tick", kYesterday, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        SKIP_UNLESS_READY(rig);
        // The file does not exist: a look-up would delete the row.
        const QString tag = rig.add(NewRow("\\T\\", "a.jpg").dated(c.scandate).completed());
        if (c.lastVerified)
            rig.state.LastVerifiedID = rig.row(tag)->id();

        rig.tick();

        const auto r = rig.row(tag);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->value(u"scandate"), c.scandate);
    }
}

TEST(NullDataPass, RowsThatCannotBeCompletedDoNotHoldUpTheOthers)
{
    Rig rig;
    SKIP_UNLESS_READY(rig);
    const QByteArray photo = fixture(QStringLiteral("photo.jpg"));
    // Confirmed today, so that only completion works on them.
    const struct Case {
        NewRow row;
        std::optional<QByteArray> bytes;
        bool fingerprinted;   // crc32 and md5 written
    } cases[] = {
        {NewRow("\\B\\", "garbage.jpg", "Photos"), "not a picture at all", true},
        {NewRow("\\B\\", "empty.png", "Photos"), QByteArray(), true},
        {NewRow("\\B\\", "song.ogg", "Music"), "OggS", true},
        {NewRow("\\B\\", "lower.mp3", "music"), fixture("none.mp3"), true},
        {NewRow("\\B\\", "odd.jpg", "pHOTOS  "), photo, true},
        {NewRow("B\\", "noslash.jpg", "Photos"), photo, true},
        {NewRow("\\B\\", "nodrive.jpg", "Photos").on("Q").tagged("q2"), std::nullopt, false},
    };
    QStringList tags;
    for (Case c : cases) {
        c.row.scandate = kToday;
        tags << rig.add(c.row, c.bytes);
    }
    const QString good = rig.add(NewRow("\\B\\", "good.jpg", "Photos").dated(kToday), photo);

    ASSERT_NO_FATAL_FAILURE(rig.ticks(int(std::size(cases)) + 1));

    const auto g = rig.row(good);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->value(u"Height").toInt(), 240);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].row.fileName.toStdString());
        const auto r = rig.row(tags[i]);
        ASSERT_TRUE(r);
        EXPECT_EQ(!r->isNull(u"crc32") && !r->isNull(u"md5"), cases[i].fingerprinted);
        if (cases[i].row.fileType.compare(u"Music", Qt::CaseInsensitive) == 0) {
            EXPECT_TRUE(r->isNull(u"seconds"));
        }
        if (cases[i].row.fileName == u"garbage.jpg") {
            EXPECT_TRUE(r->isNull(u"Height") && r->isNull(u"Pattern"));
        }
    }

    // With only such rows left a tick finds nothing to complete.
    rig.seen.clear();
    rig.tick();
    EXPECT_EQ(rig.seen, QStringList({NullDataPass::kVerifying, ""}));

    // The next day they are tried again, one per tick, since the host may have repaired them.
    // The ".ogg" song is not among them: once fingerprinted it lacks only music data that no
    // measurement can give, and leaves the selection.
    EXPECT_GE(rig.pass.setAsideToday(), 4);
    QList<qint32> selectable;
    for (RowResult r = rig.catalogue.firstToComplete(); r && r->has_value(); r = rig.catalogue.firstToComplete((*r)->id()))
        selectable << (*r)->id();
    EXPECT_LE(selectable.size(), rig.pass.setAsideToday());
    EXPECT_FALSE(selectable.contains(rig.row(tags[2])->id()));
    rig.clock.advanceSecs(24 * 3600);
    rig.tick();
    EXPECT_EQ(rig.pass.setAsideToday(), 1);
}

TEST_P(NullDataMainPath, RefusedWritesLeaveRowsAsTheyWere)
{
    Rig rig(GetParam());
    SKIP_UNLESS_READY(rig);
    const auto photoRow = [&](const char *name) {
        return rig.add(NewRow("\\R\\", name, "Photos").dated(kToday), fixture("photo.jpg"));
    };
    const QString refused = photoRow("refused.jpg");
    const QStringList others = {photoRow("a.jpg"), photoRow("b.jpg")};
    // The catalogue itself refuses any measurement of the first row.
    QString error;
    const bool refusing = GetParam() == Engine::Sqlite
        ? rig.inst.sql(QStringLiteral("create trigger refuse before update on filedata "
                                      "when old.FileName = 'refused.jpg' begin select raise(abort, 'refused'); end;"),
                       &error)
        : rig.pg->exec(QStringLiteral("create function refuse() returns trigger language plpgsql as $$ begin "
                                      "if old.filename = 'refused.jpg' then raise exception 'refused'; end if; "
                                      "return new; end $$; create trigger refuse before update on filedata "
                                      "for each row execute function refuse();"),
                       &error);
    ASSERT_TRUE(refusing) << error.toStdString();
    const auto untouched = [&] {
        const auto r = rig.row(refused);
        ASSERT_TRUE(r);
        for (const char *column : {"crc32", "md5", "Height", "Width", "average_r", "Pattern"})
            EXPECT_TRUE(r->isNull(QString::fromLatin1(column))) << column;
    };

    // In a run the refusal spoils the transaction it happens in; the rows around it are still
    // written, and only the refused row is left out.
    const NullDataPass::Summary s = rig.pass.runUntilDone();
    EXPECT_EQ(s.completed, 2);
    EXPECT_EQ(s.skipped, 1);
    untouched();
    for (const QString &tag : others)
        EXPECT_FALSE(rig.row(tag)->isNull(u"Pattern"));

    // Ticks set the row aside for the day and go on with the next one.
    const QString later = photoRow("c.jpg");
    ASSERT_NO_FATAL_FAILURE(rig.ticks(2));
    untouched();
    EXPECT_EQ(rig.pass.setAsideToday(), 1);
    EXPECT_FALSE(rig.row(later)->isNull(u"Pattern"));
    // The log says which row and why, once for the day.
    const QString logText = rig.log.text();
    EXPECT_EQ(logText.count(QStringLiteral("Unable to write the catalogue row of C:\\R\\refused.jpg - ")), 1)
        << logText.toStdString();
    EXPECT_TRUE(logText.contains(QRegularExpression(QStringLiteral(R"(refused\.jpg - [^\r]*refused[^\r]*; it is tried again later)"))))
        << logText.toStdString();

    // A catalogue whose selections cannot be read: the tick still finishes and re-arms.
    const QString rename = QStringLiteral("alter table filedata rename to filedata_elsewhere;");
    ASSERT_TRUE(GetParam() == Engine::Sqlite ? rig.inst.sql(rename, &error) : rig.pg->exec(rename, &error))
        << error.toStdString();
    rig.seen.clear();
    rig.tick();
    EXPECT_EQ(rig.seen, QStringList({NullDataPass::kVerifying, ""}));
    EXPECT_TRUE(rig.tmrNULLDATA.isActive());
    EXPECT_EQ(rig.tmrNULLDATA.interval(), NullDataPass::kNormalMs);
}

// The host holding the catalogue while a tick writes is routine: the row is not set aside for the
// day, and a later tick completes it once the host lets go.
TEST(NullDataPass, ARowRefusedForALockIsTriedAgainAtTheNextTick)
{
    Rig rig;
    SKIP_UNLESS_READY(rig);
    rig.connection.setBusyTimeoutMs(50);
    ASSERT_TRUE(rig.connection.ConnectDatabase());
    const QString tag = rig.add(NewRow("\\L\\", "a.jpg", "Photos").dated(kToday), fixture("photo.jpg"));
    {
        // The host writing: readers pass, writers wait.
        QSqlDatabase host = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("host-writer"));
        host.setDatabaseName(rig.inst.catalogueFile());
        ASSERT_TRUE(host.open());
        QSqlQuery lock(host);
        ASSERT_TRUE(lock.exec(QStringLiteral("begin immediate")));
        rig.tick();
        EXPECT_TRUE(rig.row(tag)->isNull(u"md5"));
        EXPECT_EQ(rig.pass.setAsideToday(), 0);
        ASSERT_TRUE(lock.exec(QStringLiteral("rollback")));
        lock = QSqlQuery();
        host.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("host-writer"));
    rig.tick();
    EXPECT_FALSE(rig.row(tag)->isNull(u"md5"));
    EXPECT_FALSE(rig.row(tag)->isNull(u"Pattern"));
}

TEST(NullDataPass, RunUntilDoneStopsWhenTheGateCloses)
{
    Rig rig;
    SKIP_UNLESS_READY(rig);
    QStringList tags;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        tags << rig.add(NewRow("\\S\\", name, "Photos"), fixture("photo.jpg"));
    rig.tmrNULLDATA.stop();
    // The user pauses while the first row is verified.
    QTimer::singleShot(0, [&] { rig.state.OkToScan = false; });

    const NullDataPass::Summary s = rig.pass.runUntilDone();

    EXPECT_TRUE(s.gateClosed);
    EXPECT_EQ(s.completed, 0);
    for (const QString &tag : tags)
        EXPECT_TRUE(rig.row(tag)->isNull(u"crc32"));
    EXPECT_FALSE(rig.tmrNULLDATA.isActive());
}
