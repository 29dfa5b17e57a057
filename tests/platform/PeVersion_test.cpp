// The version reader against executables made by the real resource compiler and linker, and
// against damaged copies of them.
#include "platform/MessageBoxes.h"
#include "platform/PeVersion.h"
#include "support/Installation.h"
#include "support/ScriptedMessageBoxes.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;

namespace {

// Gives an empty array when the file cannot be opened, so a build that failed shows up in the
// checks that follow as an empty file rather than as a failure here.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncating keeps a shorter case from leaving the tail of the previous case in the same file. The
// ASSERT only ends this helper, and the calling test goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString rcWith(const QString &fixedPart)
{
    // Only the fixed statements vary. The single VarFileInfo block gives the script a body, with
    // no string table beside it.
    return QStringLiteral("1 VERSIONINFO\n") + fixedPart
        + QStringLiteral("BEGIN\n  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x409, 1200\n  END\nEND\n");
}

class PeVersionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test here builds real executables, so without the cross tools the whole fixture is
        // skipped rather than failed.
        if (!HaveExeTools())
            GTEST_SKIP() << "the mingw-w64 binutils are not installed";
    }

    QString build(const QString &name, const QString &rc)
    {
        const QString path = dir.filePath(name);
        QString error;
        // A failed build is recorded, but the path is still returned, so the later read reports on
        // whatever file is, or is not, there.
        EXPECT_TRUE(BuildExe(path, rc, &error)) << error.toStdString();
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(PeVersionTest, ReadsTheVersionOfAnExecutable)
{
    ScriptedMessageBoxes boxes;
    const FileVersionRecord v = ReadFileVersion(build(QStringLiteral("pellix.exe"), VersionRc(QStringLiteral("4.0.0.15"))), boxes);
    EXPECT_EQ(v.ProductVersion, u"4.0.0.15");
    EXPECT_EQ(v.FileVersion, u"4.0.0.15");
    EXPECT_EQ(v.StructVersion, u"1.0");
    EXPECT_EQ(v.FileFlags, u"");
    EXPECT_EQ(v.FileOS, u"NT-Win32");
    EXPECT_EQ(v.FileType, u"App");
    EXPECT_EQ(v.FileSubtype, u"");
    // A readable version shows no message box at all.
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(PeVersionTest, FixedFieldsAsWrittenByTheResourceCompiler)
{
    struct Case {
        const char *fixed;
        const char *fileVersion, *productVersion, *flags, *os, *type, *subtype;
    };
    // Flag names follow bit order. 0x3f sets six bits and lists six names, so 0x9, the first and
    // fourth bits, gives Debug Private, and 0x2 gives PreRel. In these cases a subtype gets a name
    // only with FILETYPE 0x3, and 0xb gets none even there.
    const Case cases[] = {
        {"FILEVERSION 65535,1,2,65534\nPRODUCTVERSION 3,5,0,123\nFILEFLAGS 0x3f\nFILEOS 0x4\nFILETYPE 0x3\nFILESUBTYPE 0x1\n",
         "65535.1.2.65534", "3.5.0.123", "Debug PreRel Patched Private Info Special", "Unknown", "Driver", "Printer drv"},
        {"FILEVERSION 1,0,0,0\nPRODUCTVERSION 1,0,0,0\nFILEFLAGS 0x9\nFILEOS 0x10001\nFILETYPE 0x3\nFILESUBTYPE 0xa\n",
         "1.0.0.0", "1.0.0.0", "Debug Private", "DOS-Win16", "Driver", "Comm drv"},
        {"FILEVERSION 1,0,0,0\nPRODUCTVERSION 1,0,0,0\nFILEFLAGS 0x2\nFILEOS 0x10004\nFILETYPE 0x2\nFILESUBTYPE 0x1\n",
         "1.0.0.0", "1.0.0.0", "PreRel", "DOS-Win32", "DLL", ""},
        {"FILEVERSION 1,0,0,0\nPRODUCTVERSION 1,0,0,0\nFILEOS 0x20002\nFILETYPE 0x7\n",
         "1.0.0.0", "1.0.0.0", "", "OS/2-16 PM-16", "Lib", ""},
        {"FILEVERSION 1,0,0,0\nPRODUCTVERSION 1,0,0,0\nFILEOS 0x30003\nFILETYPE 0x6\n",
         "1.0.0.0", "1.0.0.0", "", "OS/2-16 PM-32", "Unknown", ""},
        {"FILEVERSION 1,0,0,0\nPRODUCTVERSION 1,0,0,0\nFILEOS 0x40004\nFILETYPE 0x3\nFILESUBTYPE 0xb\n",
         "1.0.0.0", "1.0.0.0", "", "NT-Win32", "Driver", ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixed);
        // Each case gets its own file name, counted by n.
        const QString path = build(QStringLiteral("case%1.exe").arg(n++), rcWith(QString::fromLatin1(c.fixed)));
        VersionInfoError error = VersionInfoError::None;
        const auto info = ReadFixedFileInfo(path, &error);
        ASSERT_TRUE(info.has_value());
        const FileVersionRecord v = DescribeFixedFileInfo(*info);
        EXPECT_EQ(v.FileVersion, QLatin1String(c.fileVersion));
        EXPECT_EQ(v.ProductVersion, QLatin1String(c.productVersion));
        EXPECT_EQ(v.FileFlags, QLatin1String(c.flags));
        EXPECT_EQ(v.FileOS, QLatin1String(c.os));
        EXPECT_EQ(v.FileType, QLatin1String(c.type));
        EXPECT_EQ(v.FileSubtype, QLatin1String(c.subtype));
    }
}

TEST_F(PeVersionTest, FilesWithoutVersionGiveTheirMessageAndAnEmptyRecord)
{
    const QByteArray good = readAll(build(QStringLiteral("good.exe"), VersionRc(QStringLiteral("4.0.0.15"))));
    // This is the position of the bytes the read takes as the fixed part's signature; the damaged
    // copies below are made at this offset.
    const qsizetype signatureAt = good.indexOf(QByteArray::fromHex("bd04effe"));
    ASSERT_GT(signatureAt, 0);
    // The version block's own length field: its first bytes are the resource data.
    const qsizetype blockAt = good.indexOf(QByteArray("V\0S\0_\0V\0E\0R", 11)) - 6;
    ASSERT_GT(blockAt, 0);

    QByteArray wrongSignature = good;
    wrongSignature[signatureAt] = 'x';
    QByteArray noFixedPart = good;
    // Writes zero into the block's second 16-bit field, the length of its value, so the block
    // claims no fixed part at all.
    qToLittleEndian<quint16>(0, noFixedPart.data() + blockAt + 2);
    // Ending the file just before the signature leaves the resource's data reaching past the end
    // of the file. That gives a different message from a file with no resource.
    const QByteArray cutInsideTheResource = good.left(signatureAt);

    struct Case {
        const char *name;
        QByteArray bytes;
        const char *message;
    };
    // Files with no resource, files too short, and files that are not executables all give the
    // plain message. Only data that is found but broken gives one of the two error messages.
    const Case cases[] = {
        {"no resource", readAll(build(QStringLiteral("plain.exe"), QString())), "No version information available"},
        {"text", QByteArray("Database Engine - ACCESS\r\n"), "No version information available"},
        {"empty", QByteArray(), "No version information available"},
        {"headers only", good.left(0x200), "No version information available"},
        {"data outside the file", cutInsideTheResource, "Error getting version information"},
        {"wrong signature", wrongSignature, "Error getting fixed file version information"},
        {"no fixed part", noFixedPart, "Error getting fixed file version information"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("case.exe"));
        writeAll(path, c.bytes);
        ScriptedMessageBoxes boxes;
        const FileVersionRecord v = ReadFileVersion(path, boxes);
        // Every failure leaves the record's fields empty and shows exactly one box, with OK only.
        EXPECT_TRUE(v.ProductVersion.isEmpty() && v.FileVersion.isEmpty() && v.StructVersion.isEmpty()
                    && v.FileOS.isEmpty() && v.FileType.isEmpty());
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_EQ(boxes.shown()[0].text, QLatin1String(c.message));
        EXPECT_EQ(boxes.shown()[0].style, mb::OkOnly);
    }

    ScriptedMessageBoxes boxes;
    // A file that does not exist reads like one with no resource.
    ReadFileVersion(dir.filePath(QStringLiteral("missing.exe")), boxes);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].text, u"No version information available");
}

// Every prefix of a real executable and many damaged copies: each read ends with a record or
// one of the three failures, never outside the file.
TEST_F(PeVersionTest, DamagedFilesNeverReadOutsideTheFile)
{
    const QByteArray good = readAll(build(QStringLiteral("good.exe"), VersionRc(QStringLiteral("4.0.0.15"))));
    const QString path = dir.filePath(QStringLiteral("damaged.exe"));
    writeAll(path, good);
    // The unharmed file must read, so that any prefix which reads can be held against it.
    const auto whole = ReadFixedFileInfo(path);
    ASSERT_TRUE(whole.has_value());
    // Prefixes grow by 13 bytes, from empty up to short of the whole file. The read may refuse any
    // of them, but whatever it returns must match the whole file's version.
    for (qsizetype n = 0; n < good.size(); n += 13) {
        writeAll(path, good.left(n));
        const auto info = ReadFixedFileInfo(path);
        if (info) {
            EXPECT_EQ(info->productVersionLS, whole->productVersionLS) << n;
        }
    }
    // A fixed seed makes the damaged copies the same on every run.
    QRandomGenerator random(20260105);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes = good;
        // Four random bytes are overwritten, sometimes with their old value or twice in one place.
        for (int flips = 0; flips < 4; ++flips)
            bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        writeAll(path, bytes);
        VersionInfoError error = VersionInfoError::None;
        const auto info = ReadFixedFileInfo(path, &error);
        // The result and the error agree: a record comes with None, and no record comes with some
        // other error.
        EXPECT_EQ(info.has_value(), error == VersionInfoError::None);
    }
}

// A 32-bit executable (PE32): the headers differ from the 64-bit form the tools make here, the
// resource section is the tool's own. Both give the same record.
TEST_F(PeVersionTest, Pe32ExecutablesAgreeWithTheToolsOutput)
{
    const QString made = build(QStringLiteral("made.exe"), VersionRc(QStringLiteral("3.5.0.123")));
    const QByteArray tool = readAll(made);
    // The tool's section table: find the resource section by name.
    const quint32 peAt = qFromLittleEndian<quint32>(tool.constData() + 0x3C);
    const quint16 sections = qFromLittleEndian<quint16>(tool.constData() + peAt + 6);
    const quint16 optionalSize = qFromLittleEndian<quint16>(tool.constData() + peAt + 20);
    const char *table = tool.constData() + peAt + 24 + optionalSize;
    QByteArray rsrc;
    quint32 rsrcRva = 0;
    for (int i = 0; i < sections; ++i) {
        // Section entries are 40 bytes each: the name comes first, then the address at +12, the
        // raw size at +16 and the raw data's file offset at +20.
        const char *s = table + 40 * i;
        if (QByteArray(s, 5) == ".rsrc") {
            rsrcRva = qFromLittleEndian<quint32>(s + 12);
            rsrc = tool.mid(qFromLittleEndian<quint32>(s + 20), qFromLittleEndian<quint32>(s + 16));
        }
    }
    ASSERT_FALSE(rsrc.isEmpty());

    // DOS header, PE signature, file header, 224-byte PE32 optional header, one section.
    QByteArray pe(0x200, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    // The PE header goes right after the 64-byte DOS header.
    qToLittleEndian<quint32>(0x40, pe.data() + 0x3C);
    char *h = pe.data() + 0x40;
    memcpy(h, "PE\0\0", 4);
    qToLittleEndian<quint16>(0x14C, h + 4);  // i386
    qToLittleEndian<quint16>(1, h + 6);
    qToLittleEndian<quint16>(224, h + 20);
    qToLittleEndian<quint16>(0x102, h + 22);
    char *opt = h + 24;
    qToLittleEndian<quint16>(0x10B, opt);
    // In the PE32 optional header the data directories start at 96, eight bytes each, with their
    // count at 92. The third entry, at +16, points at the resources.
    qToLittleEndian<quint32>(16, opt + 92);
    qToLittleEndian<quint32>(rsrcRva, opt + 96 + 16);
    qToLittleEndian<quint32>(quint32(rsrc.size()), opt + 96 + 20);
    char *sec = opt + 224;
    memcpy(sec, ".rsrc", 5);
    qToLittleEndian<quint32>(quint32(rsrc.size()), sec + 8);
    // The section keeps the tool's address, so the addresses held inside the copied resource data
    // still land in it.
    qToLittleEndian<quint32>(rsrcRva, sec + 12);
    qToLittleEndian<quint32>(quint32(rsrc.size()), sec + 16);
    // Raw data starts at 0x200, exactly where rsrc is appended. pe is 0x200 bytes long and its
    // headers end at 0x40 + 24 + 224 + 40 = 328.
    qToLittleEndian<quint32>(0x200, sec + 20);
    pe += rsrc;
    const QString path = dir.filePath(QStringLiteral("pe32.exe"));
    writeAll(path, pe);

    // Comparing the two records shows that the PE32 headers lead to the same resource data as the
    // tool's headers.
    const auto fromTool = ReadFixedFileInfo(made);
    const auto fromPe32 = ReadFixedFileInfo(path);
    ASSERT_TRUE(fromTool && fromPe32);
    const FileVersionRecord a = DescribeFixedFileInfo(*fromTool);
    const FileVersionRecord b = DescribeFixedFileInfo(*fromPe32);
    EXPECT_EQ(b.ProductVersion, u"3.5.0.123");
    EXPECT_EQ(a.ProductVersion, b.ProductVersion);
    EXPECT_EQ(a.FileVersion, b.FileVersion);
    EXPECT_EQ(a.FileOS, b.FileOS);
}

}  // namespace
