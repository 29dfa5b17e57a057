#include "platform/probe/Id3Guard.h"

#include <QFile>

#include <algorithm>

namespace vantor {

namespace {

constexpr int kHeaderSize = 10;
constexpr char kUnknownId[] = "XXXX";

quint32 SynchSafe(const char *p)
{
    return (quint32(uchar(p[0]) & 0x7F) << 21) | (quint32(uchar(p[1]) & 0x7F) << 14)
         | (quint32(uchar(p[2]) & 0x7F) << 7) | (quint32(uchar(p[3]) & 0x7F));
}

quint32 Plain(const char *p)
{
    return (quint32(uchar(p[0])) << 24) | (quint32(uchar(p[1])) << 16) | (quint32(uchar(p[2])) << 8) | quint32(uchar(p[3]));
}

void PutSynchSafe(char *p, quint32 v)
{
    for (int i = 3; i >= 0; --i, v >>= 7)
        p[i] = char(v & 0x7F);
}

// The tag's frames without the unsynchronisation scheme of ID3v2.3 (a 0x00 after each 0xFF).
QByteArray Resynchronised(const QByteArray &body)
{
    QByteArray out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        out.append(body[i]);
        if (uchar(body[i]) == 0xFF && i + 1 < body.size() && body[i + 1] == 0)
            ++i;
    }
    return out;
}

// Defuses the compressed frames of a tag body (the bytes after the tag header); the number of
// frames changed.
int DefuseFrames(char *body, qsizetype size, int version, bool extendedHeader)
{
    qsizetype at = 0;
    if (extendedHeader && size >= 4) {
        const quint32 extended = version == 4 ? SynchSafe(body) : Plain(body) + 4;
        at = qsizetype(extended);
    }
    const uchar compressed = version == 4 ? 0x08 : 0x80;
    int changed = 0;
    while (at >= 0 && at + kHeaderSize <= size && body[at] != 0) {
        const quint32 frameSize = version == 4 ? SynchSafe(body + at + 4) : Plain(body + at + 4);
        char &flags = body[at + 9];
        if (uchar(flags) & compressed) {
            std::copy(kUnknownId, kUnknownId + 4, body + at);
            // Clear compression (and, in 2.4, the data length that comes with it) only.
            flags = char(uchar(flags) & ~(compressed | (version == 4 ? 0x01 : 0x00)));
            ++changed;
        }
        if (frameSize == 0 || qsizetype(frameSize) > size - at - kHeaderSize)
            break;
        at += kHeaderSize + qsizetype(frameSize);
    }
    return changed;
}

// Whether `head` (the file's first bytes) begins with an ID3v2.3 or 2.4 tag; its size and
// header flags then.
bool TagHeader(const QByteArray &head, quint32 *size, uchar *flags, int *version)
{
    if (head.size() < kHeaderSize || !head.startsWith("ID3"))
        return false;
    *version = uchar(head[3]);
    *flags = uchar(head[5]);
    *size = SynchSafe(head.constData() + 6);
    return *version == 3 || *version == 4;
}

}  // namespace

std::optional<QByteArray> DefusedId3Bytes(const QByteArray &bytes)
{
    quint32 size = 0;
    uchar flags = 0;
    int version = 0;
    if (!TagHeader(bytes, &size, &flags, &version))
        return std::nullopt;
    const qsizetype end = std::min<qsizetype>(bytes.size(), kHeaderSize + qsizetype(size));
    const bool unsynchronised = version == 3 && (flags & 0x80);
    QByteArray body = bytes.mid(kHeaderSize, end - kHeaderSize);
    if (unsynchronised)
        body = Resynchronised(body);
    if (DefuseFrames(body.data(), body.size(), version, flags & 0x40) == 0)
        return std::nullopt;
    QByteArray out = bytes;
    if (unsynchronised) {
        // The frames go back without the scheme, padded to the tag's size with zeros.
        out[5] = char(flags & ~0x80);
        body.append(QByteArray(end - kHeaderSize - body.size(), '\0'));
        PutSynchSafe(out.data() + 6, quint32(body.size()));
    }
    out.replace(kHeaderSize, body.size(), body);
    return out;
}

std::optional<QByteArray> DefusedId3File(const QString &hostPath)
{
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    quint32 size = 0;
    uchar flags = 0;
    int version = 0;
    if (!TagHeader(file.peek(kHeaderSize), &size, &flags, &version))
        return std::nullopt;
    // Only the tag is read to look; the whole file only when a frame must be defused.
    const QByteArray tag = file.read(std::min<qint64>(file.size(), kHeaderSize + qint64(size)));
    if (!DefusedId3Bytes(tag))
        return std::nullopt;
    file.seek(0);
    return DefusedId3Bytes(file.readAll());
}

}  // namespace vantor
