/*
 * Works out which bytes of an MP3 file hold audio using only short head and tail buffers, never
 * the file itself. id3v2CompleteSize measures the leading tag. Mp3AudioRangeFrom clamps that start
 * to the file size, then trims a trailing ID3v1 tag and an APE tag just before it from the end.
 */
#include "platform/probe/Mp3Range.h"

#include <algorithm>

namespace vantor {

namespace {

quint32 littleEndian32(QByteArrayView bytes, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

// With size bytes 00 00 02 01 the size is (2<<7)|1 = 257, so the tag spans 267 bytes; a head
// shorter than 10 bytes gives 10 with no size.
qint64 id3v2CompleteSize(QByteArrayView head)
{
    if (!head.startsWith("ID3"))
        return 0;
    qint64 size = 0;
    if (head.size() >= kMp3HeadBytes) {
        bool synchSafe = true;
        for (int i = 6; i < 10; ++i) {
            const quint8 b = quint8(head[i]);
            synchSafe = synchSafe && b < 0x80;
            size = (size << 7) | (b & 0x7f);
        }
        if (!synchSafe)
            size = 0;
    }
    const bool footer = head.size() > 5 && (quint8(head[5]) & 0x10);
    return 10 + size + (footer ? 10 : 0);
}

}  // namespace

ByteRange Mp3AudioRangeFrom(QByteArrayView head, QByteArrayView tail, qint64 fileSize)
{
    if (fileSize <= 0)
        return {};
    const qint64 start = std::min(fileSize, id3v2CompleteSize(head));

    // Offsets into `tail` are counted from the end of the file.
    const qint64 tailStart = fileSize - tail.size();
    auto tailAt = [&](qint64 fileOffset, qsizetype n) -> QByteArrayView {
        if (fileOffset < tailStart || fileOffset + n > fileSize)
            return {};
        return tail.sliced(fileOffset - tailStart, n);
    };

    qint64 end = fileSize;
    if (fileSize >= 128 && tailAt(fileSize - 128, 3) == QByteArrayView("TAG"))
        end = fileSize - 128;

    // For 1000 bytes with an ID3v1 tag, end is 872 and the footer sits at 840; a size of 100 and
    // no header puts the APE tag, and so the end, at 772.
    const qint64 footerAt = end - 32;
    const QByteArrayView footer = tailAt(footerAt, 32);
    if (footerAt >= 0 && footer.size() == 32 && footer.startsWith("APETAGEX")) {
        const qint64 tagSize = littleEndian32(footer, 12);       // items and footer
        const bool hasHeader = littleEndian32(footer, 20) & 0x80000000u;
        const qint64 complete = tagSize + (hasHeader ? 32 : 0);
        const qint64 apeAt = footerAt + 32 - complete;
        if (tagSize >= 32 && apeAt >= start)
            end = apeAt;
    }
    return {start, std::max<qint64>(0, end - start)};
}

}  // namespace vantor
