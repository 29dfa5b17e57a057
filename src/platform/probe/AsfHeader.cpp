#include "platform/probe/AsfHeader.h"

namespace vantor {

namespace {

// GUIDs as they are stored in the file (the first three fields little-endian).
constexpr char kHeaderObject[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
constexpr char kStreamProperties[] = "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65";
constexpr char kAudioMedia[] = "\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B";
constexpr char kExtendedContentDescription[] = "\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50";
constexpr char kMetadata[] = "\xEA\xCB\xF8\xC5\xAF\x5B\x77\x48\x84\x67\xAA\x8C\x44\xFA\x4C\xCA";
constexpr char kMetadataLibrary[] = "\x94\x1C\x23\x44\x98\x94\xD1\x49\xA1\x41\x1D\x13\x4E\x45\x70\x54";

constexpr qsizetype kGuid = 16;
constexpr qsizetype kObjectHeader = kGuid + 8;       // GUID, 64-bit size
constexpr qsizetype kHeaderObjectFixed = kObjectHeader + 4 + 2;
// Inside a stream properties object: stream type GUID, error correction GUID, time offset (8),
// type-specific length (4), error correction length (4), flags (2), reserved (4).
constexpr qsizetype kTypeSpecificAt = kObjectHeader + kGuid + kGuid + 8 + 4 + 4 + 2 + 4;
constexpr qsizetype kAvgBytesPerSecAt = kTypeSpecificAt + 8;  // WAVEFORMATEX nAvgBytesPerSec

quint64 littleEndian(QByteArrayView bytes, qsizetype at, int width)
{
    quint64 v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

bool guidAt(QByteArrayView bytes, qsizetype at, const char *guid)
{
    return at >= 0 && at + kGuid <= bytes.size() && bytes.sliced(at, kGuid) == QByteArrayView(guid, kGuid);
}

// Smallest entries: an extended content descriptor (name length, value type, value length) and
// a metadata record (reserved or language, stream, name length, value type, value length).
constexpr qint64 kMinDescriptor = 6;
constexpr qint64 kMinRecord = 12;

// TagLib takes an object for what its GUID says wherever its reading meets one, whatever the
// sizes around it claim; so every place the GUID occurs is checked, against the rest of the file.
bool listsFit(QByteArrayView bytes, qint64 fileSize, const char *guid, qint64 minEntry)
{
    const QByteArrayView id(guid, kGuid);
    for (qsizetype at = bytes.indexOf(id); at >= 0; at = bytes.indexOf(id, at + 1)) {
        const qsizetype countAt = at + kObjectHeader;
        if (countAt + 2 > bytes.size())
            break;
        const qint64 rest = fileSize - (countAt + 2);
        if (qint64(littleEndian(bytes, countAt, 2)) * minEntry > rest)
            return false;
    }
    return true;
}

}  // namespace

bool AsfAttributeCountsPlausible(QByteArrayView bytes, qint64 fileSize)
{
    if (bytes.size() < kHeaderObjectFixed || !guidAt(bytes, 0, kHeaderObject))
        return true;
    return listsFit(bytes, fileSize, kExtendedContentDescription, kMinDescriptor)
        && listsFit(bytes, fileSize, kMetadata, kMinRecord) && listsFit(bytes, fileSize, kMetadataLibrary, kMinRecord);
}

std::optional<qint64> AsfAudioBitsPerSecond(QByteArrayView bytes)
{
    if (bytes.size() < kHeaderObjectFixed || !guidAt(bytes, 0, kHeaderObject))
        return std::nullopt;
    const quint64 claimed = littleEndian(bytes, kGuid, 8);
    const qsizetype headerEnd = qsizetype(std::min<quint64>(claimed, quint64(bytes.size())));

    qsizetype at = kHeaderObjectFixed;
    while (at + kObjectHeader <= headerEnd) {
        const quint64 size = littleEndian(bytes, at + kGuid, 8);
        if (size < quint64(kObjectHeader) || size > quint64(headerEnd - at))
            break;
        if (guidAt(bytes, at, kStreamProperties) && qsizetype(size) >= kAvgBytesPerSecAt + 4
            && guidAt(bytes, at + kObjectHeader, kAudioMedia)) {
            const quint64 typeSpecificLength = littleEndian(bytes, at + kObjectHeader + 2 * kGuid + 8, 4);
            if (typeSpecificLength >= 12)
                return qint64(littleEndian(bytes, at + kAvgBytesPerSecAt, 4)) * 8;
        }
        at += qsizetype(size);
    }
    return std::nullopt;
}

}  // namespace vantor
