/*
 * Reads the fixed version information of a Windows PE image and turns it into display texts.
 * readPeLayout checks the DOS and PE headers and gathers the resource directory's RVA and the
 * section table. findVersionResource walks the three resource levels to the version data entry,
 * fileOffsetOf maps that RVA to a file offset, and parseVersionBlock checks the block's key and
 * signature and takes the thirteen values. Every file read goes through FileReader, which refuses
 * any range past the file's end. ReadFileVersion reports each kind of failure through a message
 * box.
 */
#include "platform/PeVersion.h"

#include "platform/MessageBoxes.h"

#include <QFile>
#include <QtEndian>

#include <array>

namespace vantor {

namespace {

constexpr quint32 kVersionResourceType = 16;   // RT_VERSION
constexpr quint32 kFixedInfoSignature = 0xFEEF04BD;
constexpr quint32 kFixedInfoSize = 13 * 4;
constexpr quint32 kMaxVersionResource = 0x10000;  // its length field is 16 bits
constexpr int kMaxSections = 96;                   // the loader's own limit

// Reads little-endian values at offsets checked against the file's size.
class FileReader {
public:
    explicit FileReader(QFile &file) : m_file(file), m_size(quint64(file.size())) {}

    quint64 size() const { return m_size; }

    bool bytes(quint64 offset, quint64 length, QByteArray *out)
    {
        // Written as length > size - offset only after offset <= size is known, so a huge length
        // cannot wrap the sum; a short read also fails.
        if (offset > m_size || length > m_size - offset || !m_file.seek(qint64(offset)))
            return false;
        *out = m_file.read(qint64(length));
        return quint64(out->size()) == length;
    }
    bool u16(quint64 offset, quint16 *v)
    {
        QByteArray b;
        if (!bytes(offset, 2, &b))
            return false;
        *v = qFromLittleEndian<quint16>(b.constData());
        return true;
    }
    bool u32(quint64 offset, quint32 *v)
    {
        QByteArray b;
        if (!bytes(offset, 4, &b))
            return false;
        *v = qFromLittleEndian<quint32>(b.constData());
        return true;
    }

private:
    QFile &m_file;
    quint64 m_size;
};

// Taken from each 40-byte section header: VirtualSize at 8, VirtualAddress at 12, SizeOfRawData at
// 16 and PointerToRawData at 20.
struct Section {
    quint32 virtualAddress = 0;
    quint32 virtualSize = 0;
    quint32 rawSize = 0;
    quint32 rawPointer = 0;
};

// The file offset of `length` bytes at the relative virtual address `rva`, when the section
// that holds them has them in the file.
std::optional<quint64> fileOffsetOf(const QVector<Section> &sections, quint32 rva, quint32 length)
{
    for (const Section &s : sections) {
        const quint64 start = s.virtualAddress;
        // A section covers the larger of its virtual and raw sizes, but the bytes asked for must
        // lie within its raw data. Example: address 0x1000, raw pointer 0x400, raw size 0x200. An
        // rva of 0x1010 with length 16 gives 0x410, while length 0x200 gives nullopt.
        const quint64 extent = std::max(s.virtualSize, s.rawSize);
        if (rva < start || quint64(rva) >= start + extent)
            continue;
        const quint64 within = quint64(rva) - start;
        // The first section whose range holds rva decides; when the bytes run past its raw data,
        // no other section is tried.
        if (within + length > s.rawSize)
            return std::nullopt;
        return quint64(s.rawPointer) + within;
    }
    return std::nullopt;
}

struct ResourceEntry {
    quint32 name = 0;
    quint32 offset = 0;
};

// The entries of one resource directory at `dirOffset` (a file offset).
bool readDirectory(FileReader &in, quint64 dirOffset, QVector<ResourceEntry> *entries)
{
    quint16 named = 0;
    quint16 ids = 0;
    // A directory has a 16-byte header with the counts of named and numbered entries at 12 and 14.
    // Its 8-byte entries (name or id, then offset) follow.
    if (!in.u16(dirOffset + 12, &named) || !in.u16(dirOffset + 14, &ids))
        return false;
    const quint64 count = quint64(named) + ids;
    QByteArray raw;
    // There can be up to 131070 entries; the whole run is checked against the file before anything
    // is appended, and entries is cleared only once it has been read.
    if (!in.bytes(dirOffset + 16, count * 8, &raw))
        return false;
    entries->clear();
    for (quint64 i = 0; i < count; ++i) {
        const char *p = raw.constData() + i * 8;
        entries->append({qFromLittleEndian<quint32>(p), qFromLittleEndian<quint32>(p + 4)});
    }
    return true;
}

constexpr quint32 kHighBit = 0x80000000u;

// Finds the data of the first version resource: its RVA and size.
bool findVersionResource(FileReader &in, const QVector<Section> &sections, quint32 rsrcRva, quint32 *dataRva,
                         quint32 *dataSize)
{
    // The 16-byte root header must map to file bytes; every directory offset found below counts
    // from this start of the resource data.
    const auto base = fileOffsetOf(sections, rsrcRva, 16);
    if (!base)
        return false;
    QVector<ResourceEntry> entries;
    if (!readDirectory(in, *base, &entries))
        return false;
    // Level 1 is the type (by number), level 2 the resource's name, level 3 its language.
    quint32 next = 0;
    bool found = false;
    for (const ResourceEntry &e : entries) {
        // The match is a numbered entry (high bit clear) of the version type whose offset has the
        // high bit set, which marks a subdirectory.
        if (!(e.name & kHighBit) && e.name == kVersionResourceType && (e.offset & kHighBit)) {
            next = e.offset & ~kHighBit;
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    // Level 2 must lead to a directory and level 3 to a data entry; only the first name and the
    // first language are taken.
    for (int level = 2; level <= 3; ++level) {
        if (!readDirectory(in, *base + next, &entries) || entries.isEmpty())
            return false;
        const quint32 offset = entries.first().offset;
        const bool isDirectory = offset & kHighBit;
        if (isDirectory != (level == 2))
            return false;
        next = offset & ~kHighBit;
    }
    // A data entry begins with the data's RVA, followed by its size.
    return in.u32(*base + next, dataRva) && in.u32(*base + next + 4, dataSize);
}

// The fixed file information at the start of a VS_VERSIONINFO block.
std::optional<FixedFileInfo> parseVersionBlock(const QByteArray &block)
{
    static const QString kKey = QStringLiteral("VS_VERSION_INFO");
    if (block.size() < 6)
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(block.constData());
    // The block's own length is clamped to the bytes read, so the checks below never pass the
    // buffer's end.
    const quint32 length = std::min<quint32>(qFromLittleEndian<quint16>(p), quint32(block.size()));
    const quint32 valueLength = qFromLittleEndian<quint16>(p + 2);
    // The key, a NUL-terminated UTF-16 text, then padding to a 32-bit boundary.
    const quint32 keyEnd = 6 + 2 * quint32(kKey.size() + 1);
    if (keyEnd > length)
        return std::nullopt;
    // Compares each UTF-16 unit including the terminating NUL, at i equal to the key's length.
    for (int i = 0; i <= kKey.size(); ++i) {
        const char16_t c = qFromLittleEndian<quint16>(p + 6 + 2 * i);
        if (c != (i < kKey.size() ? kKey[i].unicode() : 0))
            return std::nullopt;
    }
    const quint32 valueStart = (keyEnd + 3) & ~3u;
    // Both the declared value length and the room left in the block must hold all 52 bytes.
    if (valueLength < kFixedInfoSize || valueStart + kFixedInfoSize > length)
        return std::nullopt;
    std::array<quint32, 13> v{};
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = qFromLittleEndian<quint32>(p + valueStart + 4 * i);
    if (v[0] != kFixedInfoSignature)
        return std::nullopt;
    return FixedFileInfo{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]};
}

// Where an image's resources lie: the resource directory's RVA and the section table that maps
// RVAs to file offsets.
struct PeLayout {
    quint32 rsrcRva = 0;
    QVector<Section> sections;
};

// Reads the DOS and PE headers and the section table; nullopt when the file is no PE image or
// has no resource directory.
std::optional<PeLayout> readPeLayout(FileReader &in)
{
    QByteArray magic;
    quint32 peOffset = 0;
    // The image must start with MZ; the offset of the PE header is read from 0x3C of the DOS
    // header.
    if (!in.bytes(0, 2, &magic) || magic != "MZ" || !in.u32(0x3C, &peOffset))
        return std::nullopt;
    QByteArray signature;
    quint16 sectionCount = 0;
    quint16 optionalSize = 0;
    quint16 optionalMagic = 0;
    const quint64 coff = quint64(peOffset) + 4;
    // The COFF header follows the four-byte signature: the section count is at +2 and the
    // optional-header size at +16, and the optional header starts at +20 with its magic.
    if (!in.bytes(peOffset, 4, &signature) || signature != QByteArray("PE\0\0", 4) || !in.u16(coff + 2, &sectionCount)
        || !in.u16(coff + 16, &optionalSize) || !in.u16(coff + 20, &optionalMagic))
        return std::nullopt;

    // PE32 and PE32+ differ in where the data directories begin.
    const quint64 optional = coff + 20;
    quint32 directoriesAt = 0;
    // 0x10B is PE32 and 0x20B is PE32+; any other optional-header magic is refused.
    if (optionalMagic == 0x10B)
        directoriesAt = 96;
    else if (optionalMagic == 0x20B)
        directoriesAt = 112;
    else
        return std::nullopt;
    PeLayout layout;
    quint32 directoryCount = 0;
    quint32 rsrcSize = 0;
    // The resource directory is data directory 2, so the directory count just before the
    // directories must be at least 3, and its 8-byte entry must fit within the declared
    // optional-header size.
    const quint32 resourceDirectory = directoriesAt + 2 * 8;
    if (!in.u32(optional + directoriesAt - 4, &directoryCount) || directoryCount < 3
        || resourceDirectory + 8 > optionalSize || !in.u32(optional + resourceDirectory, &layout.rsrcRva)
        || !in.u32(optional + resourceDirectory + 4, &rsrcSize) || layout.rsrcRva == 0 || rsrcSize == 0)
        return std::nullopt;

    QByteArray table;
    // The section table follows the optional header, at 40 bytes per section and at most
    // kMaxSections of them.
    if (sectionCount > kMaxSections || !in.bytes(optional + optionalSize, quint64(sectionCount) * 40, &table))
        return std::nullopt;
    for (int i = 0; i < sectionCount; ++i) {
        const char *s = table.constData() + i * 40;
        layout.sections.append({qFromLittleEndian<quint32>(s + 12), qFromLittleEndian<quint32>(s + 8),
                                qFromLittleEndian<quint32>(s + 16), qFromLittleEndian<quint32>(s + 20)});
    }
    return layout;
}

QString fourNumbers(quint32 ms, quint32 ls)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xFFFF).arg(ls >> 16).arg(ls & 0xFFFF);
}

}  // namespace

std::optional<FixedFileInfo> ReadFixedFileInfo(const QString &path, VersionInfoError *error)
{
    auto fail = [error](VersionInfoError e) -> std::optional<FixedFileInfo> {
        if (error)
            *error = e;
        return std::nullopt;
    };
    // Cleared first, so a success leaves None rather than an earlier value.
    if (error)
        *error = VersionInfoError::None;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(VersionInfoError::NoVersionInfo);
    FileReader in(file);
    const auto layout = readPeLayout(in);
    if (!layout)
        return fail(VersionInfoError::NoVersionInfo);

    quint32 dataRva = 0;
    quint32 dataSize = 0;
    if (!findVersionResource(in, layout->sections, layout->rsrcRva, &dataRva, &dataSize) || dataSize == 0)
        return fail(VersionInfoError::NoVersionInfo);
    // A size above 0x10000 is cut to its first 0x10000 bytes, and the same length is used for
    // mapping and for reading.
    const auto dataOffset = fileOffsetOf(layout->sections, dataRva, std::min(dataSize, kMaxVersionResource));
    QByteArray block;
    if (!dataOffset || !in.bytes(*dataOffset, std::min(dataSize, kMaxVersionResource), &block))
        return fail(VersionInfoError::CannotRead);
    const auto info = parseVersionBlock(block);
    if (!info)
        return fail(VersionInfoError::NoFixedInfo);
    return info;
}

FileVersionRecord DescribeFixedFileInfo(const FixedFileInfo &info)
{
    FileVersionRecord r;
    r.StructVersion = QStringLiteral("%1.%2").arg(info.strucVersion >> 16).arg(info.strucVersion & 0xFFFF);
    r.FileVersion = fourNumbers(info.fileVersionMS, info.fileVersionLS);
    r.ProductVersion = fourNumbers(info.productVersionMS, info.productVersionLS);

    static const std::pair<quint32, const char *> flags[] = {
        {1, "Debug"}, {2, "PreRel"}, {4, "Patched"}, {8, "Private"}, {16, "Info"}, {32, "Special"}};
    QString names;
    for (const auto &[bit, name] : flags) {
        if (info.fileFlags & bit)
            names += u' ' + QLatin1String(name);
    }
    // Each name was added with a leading blank; mid(1) drops the first one, and with no flags set
    // the text stays empty.
    r.FileFlags = names.mid(1);

    switch (info.fileOS) {
    case 0x10001: r.FileOS = QStringLiteral("DOS-Win16"); break;
    case 0x10004: r.FileOS = QStringLiteral("DOS-Win32"); break;
    case 0x20002: r.FileOS = QStringLiteral("OS/2-16 PM-16"); break;
    case 0x30003: r.FileOS = QStringLiteral("OS/2-16 PM-32"); break;
    case 0x40004: r.FileOS = QStringLiteral("NT-Win32"); break;
    default: r.FileOS = QStringLiteral("Unknown"); break;
    }

    static const char *const types[] = {nullptr, "App", "DLL", "Driver", "Font", "VxD", nullptr, "Lib"};
    // Values 0 and 6, and anything from 8 up, give Unknown.
    r.FileType = info.fileType < 8 && types[info.fileType] ? QString::fromLatin1(types[info.fileType])
                                                          : QStringLiteral("Unknown");

    static const char *const driverKinds[] = {"Unknown", "Printer drv", "Keyboard drv", "Language drv",
                                              "Display drv", "Mouse drv", "Network drv", "System drv",
                                              "Installable", "Sound drv", "Comm drv"};
    // Only type 3 (Driver) gets a subtype text; a subtype of 11 or more leaves it empty.
    if (info.fileType == 3 && info.fileSubtype < std::size(driverKinds))
        r.FileSubtype = QString::fromLatin1(driverKinds[info.fileSubtype]);
    return r;
}

FileVersionRecord ReadFileVersion(const QString &path, IMessageBoxes &boxes)
{
    VersionInfoError error = VersionInfoError::None;
    const auto info = ReadFixedFileInfo(path, &error);
    if (info)
        return DescribeFixedFileInfo(*info);
    QString text;
    switch (error) {
    case VersionInfoError::CannotRead: text = QStringLiteral("Error getting version information"); break;
    case VersionInfoError::NoFixedInfo: text = QStringLiteral("Error getting fixed file version information"); break;
    default: text = QStringLiteral("No version information available"); break;
    }
    // The box's answer is not used; the empty record tells the caller there is no version.
    boxes.show(text, mb::OkOnly, QStringLiteral("Vantor"));
    return {};
}

}  // namespace vantor
