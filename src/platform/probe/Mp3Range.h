#pragma once
// Where an MP3 file's audio data lies: everything between a leading ID3v2 tag and the trailing
// APEv2 and ID3v1 tags. Hashing only this range gives the fingerprint of the file with its tags
// removed, without writing a stripped copy, so editing the tags never changes the fingerprint.
//
// The tags are found where tag editors put them and where TagLib's strip() removes them:
// - an ID3v2 tag at the very start ("ID3", 10-byte header, synch-safe size, plus a 10-byte
//   footer when its flag is set; a size byte of 0x80 or more counts as size 0);
// - an ID3v1 tag in the last 128 bytes ("TAG");
// - an APEv2 tag whose 32-byte footer ("APETAGEX") ends at the ID3v1 tag or at the end of the
//   file, with or without its 32-byte header.
// An ID3v2 tag that does not start the file, Lyrics3 blocks and an APE tag whose claimed size
// reaches back past the audio start are taken as audio data.
#include <QByteArrayView>
#include <QtGlobal>

namespace vantor {

struct ByteRange {
    qint64 offset = 0;
    qint64 length = 0;
};

// Bytes needed from each end of the file.
inline constexpr qint64 kMp3HeadBytes = 10;   // an ID3v2 header
inline constexpr qint64 kMp3TailBytes = 160;  // an APE footer before an ID3v1 tag

// The audio data of a file of `fileSize` bytes, given its first min(10, size) bytes and its
// last min(160, size) bytes. Always a range inside the file (possibly empty).
ByteRange Mp3AudioRangeFrom(QByteArrayView head, QByteArrayView tail, qint64 fileSize);

}  // namespace vantor
