// The identity columns of new rows, built for real files: the folder scan's row and the disc
// scan's row of the same file differ only in what their parameters say (islocal, and what a
// file whose facts cannot be read gets).
#include "probe/MediaFixtures.h"

#include "catalogue/Columns.h"
#include "catalogue/NewRow.h"
#include "platform/probe/ImageProbe.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace vantor {
namespace {

using test::TempDrive;
using Missing = NewRowBuilder::MissingFacts;
using Locality = NewRowBuilder::Locality;

// Each entry pairs a FileType with an extension, so a name whose extension matches none of them,
// such as notes.txt, gets an empty FileType.
const QStringList kFileTypes = {QStringLiteral("Photos,.jpg"), QStringLiteral("Music,.mp3")};
// Every build gets the same scan date, so ScanDate is one of the columns that must match between
// the two scans.
const QString kScanDate = QStringLiteral("12/12/2026");

// Keeps the order in which assigned() yields the columns, so comparing against a list checks both
// which columns are set and their order.
QStringList columnsOf(const CatalogRecord &row)
{
    QStringList columns;
    for (const auto &[column, value] : row.assigned())
        columns.append(column);
    return columns;
}

class NewRowTest : public ::testing::Test {
protected:
    TempDrive drive;
    ImageProbe probe{drive.files()};

    // Builds the row of a file in Photos; the tag comes from the same probe the expected values
    // use, and an empty optional means the builder made no row.
    std::optional<CatalogRecord> build(const QString &name, Locality locality, Missing missing)
    {
        const QString folder = TempDrive::win(QStringLiteral("Photos/"));
        NewRowBuilder builder(probe, folder, locality, kFileTypes);
        const QString tag = probe.TagOfFolderAndFile(folder + name);
        return builder.build(name, tag, kScanDate, missing);
    }
};

TEST_F(NewRowTest, BothScansBuildTheSameIdentityColumnsButIslocal)
{
    const QString path = drive.put(QStringLiteral("grey.jpg"), QStringLiteral("Photos/Grey Cat.jpg"));
    const QFileInfo info(drive.host(QStringLiteral("Photos/Grey Cat.jpg")));

    const auto local = build(QStringLiteral("Grey Cat.jpg"), Locality::Local, Missing::NoRow);
    const auto disc = build(QStringLiteral("Grey Cat.jpg"), Locality::Removable, Missing::StoreNull);
    // Stops here so that neither row is dereferenced when one was not built.
    ASSERT_TRUE(local && disc);

    const QStringList order = {"Source", "scandate", "filetag", "foldertag", "FolderAndFileTag", "Drive", "islocal",
                               "Media", "Volume", "filefolder", "FileName", "FileType", "basename", "basefilter",
                               "filedate", "FileSize", "diskspace"};
    EXPECT_EQ(columnsOf(*local), order);
    EXPECT_EQ(columnsOf(*disc), order);
    for (const QString &column : order) {
        SCOPED_TRACE(column.toStdString());
        // IsLocal is the only column allowed to differ between the two scans; its values are
        // checked just below.
        if (column == col::IsLocal)
            continue;
        EXPECT_EQ(local->value(column), disc->value(column));
    }
    EXPECT_EQ(local->text(col::IsLocal), QStringLiteral("Y"));
    EXPECT_EQ(disc->text(col::IsLocal), QStringLiteral("N"));

    // The expected values come through the same probe, so this checks that the builder puts each
    // probe result in the right column. Media keeps only the first ten characters of the drive
    // type, upper-cased.
    const struct { QStringView column; QVariant value; } expected[] = {
        {col::Source, QStringLiteral("Scanned")},
        {col::ScanDate, kScanDate},
        {col::FileTag, probe.TagOfFile(path)},
        {col::FolderTag, probe.TagOfFolder(TempDrive::win(QStringLiteral("Photos/")))},
        {col::FolderAndFileTag, probe.TagOfFolderAndFile(path)},
        {col::Drive, QStringLiteral("X")},
        {col::Media, probe.DriveTypeOf(path).left(10).toUpper()},
        {col::Volume, probe.VolumeLabelOf(path)},
        {col::FileFolder, QStringLiteral("\\Photos\\")},
        {col::FileName, QStringLiteral("Grey Cat.jpg")},
        {col::FileType, QStringLiteral("Photos")},
        {col::BaseName, probe.BaseNameOf(QStringLiteral("Grey Cat.jpg"))},
        {col::BaseFilter, probe.BaseFilterOf(QStringLiteral("Grey Cat.jpg"))},
        {col::FileDate, probe.FileDateOf(path)},
        {col::FileSize, qint32(info.size())},
        {col::DiskSpace, qint32(probe.DiskSpaceOf(path))},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.column.toString().toStdString());
        EXPECT_EQ(local->value(e.column), e.value);
    }
    // Guards against both sides being empty or invalid, in which case the equalities above would
    // pass without proving anything.
    EXPECT_FALSE(local->text(col::FileTag).isEmpty());
    EXPECT_TRUE(local->value(col::FileDate).toDateTime().isValid());
}

TEST_F(NewRowTest, RowsDifferOnlyWhereTheParametersSay)
{
    drive.put(QStringLiteral("grey.jpg"), QStringLiteral("Photos/a.jpg"));
    drive.write(QStringLiteral("Photos/notes.txt"), "text");
    // A sparse file of 3 GiB: larger than the 32-bit size columns hold.
    {
        QFile big(drive.host(QStringLiteral("Photos/big.mp3")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // 3LL << 30 is 3221225472 bytes, beyond qint32's maximum of 2147483647, which is the value
        // the big.mp3 cases expect in FileSize.
        ASSERT_TRUE(big.resize(3LL << 30));
    }

    const struct {
        const char *name;
        Locality locality;
        Missing missing;
        bool built;
        const char *islocal, *type;
        bool dated;
        // Any value of zero or more is compared as it stands.
        qint32 size;   // -1: the file's real size
    } cases[] = {
        {"a.jpg", Locality::Local, Missing::NoRow, true, "Y", "Photos", true, -1},
        {"a.jpg", Locality::Removable, Missing::StoreNull, true, "N", "Photos", true, -1},
        {"a.jpg", Locality::Removable, Missing::NoRow, true, "N", "Photos", true, -1},
        // A type the list does not know is stored as "", never NULL.
        {"notes.txt", Locality::Local, Missing::NoRow, true, "Y", "", true, 4},
        {"notes.txt", Locality::Removable, Missing::StoreNull, true, "N", "", true, 4},
        {"big.mp3", Locality::Local, Missing::NoRow, true, "Y", "Music", true, 2147483647},
        {"big.mp3", Locality::Removable, Missing::StoreNull, true, "N", "Music", true, 2147483647},
        // A file gone since its folder was listed.
        {"gone.jpg", Locality::Local, Missing::NoRow, false, "", "", false, 0},
        {"gone.jpg", Locality::Removable, Missing::StoreNull, true, "N", "Photos", false, 0},
    };
    for (const auto &c : cases) {
        // Names both the file and the scan, so a failure points to the exact case.
        SCOPED_TRACE(std::string(c.name) + (c.locality == Locality::Local ? " local" : " disc"));
        const QString name = QString::fromUtf8(c.name);
        const auto row = build(name, c.locality, c.missing);
        ASSERT_EQ(row.has_value(), c.built);
        if (!row)
            continue;
        EXPECT_EQ(row->text(col::IsLocal), QString::fromUtf8(c.islocal));
        EXPECT_EQ(row->value(col::FileType), QVariant(QString::fromUtf8(c.type)));
        // An unknown type must be stored as an empty string, and an empty QVariant equality alone
        // would not tell "" from NULL.
        EXPECT_FALSE(row->value(col::FileType).isNull());
        EXPECT_EQ(!row->isNull(col::FileDate), c.dated);
        // The -1 marker is replaced by the size read from the host file.
        const qint32 size = c.size >= 0 ? c.size : qint32(QFileInfo(drive.host(QStringLiteral("Photos/") + name)).size());
        EXPECT_EQ(row->value(col::FileSize), QVariant(size));
        // DiskSpace depends on how the host file system allocates the file, so only its lower
        // bound is checked.
        EXPECT_GE(row->value(col::DiskSpace).toInt(), 0);
        EXPECT_EQ(row->text(col::FileName), name);
    }
}

}  // namespace
}  // namespace vantor
