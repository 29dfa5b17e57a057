#pragma once
// CRC-32 and MD5 of a file's bytes, both from one sequential read pass. The reading thread
// computes the CRC-32 and hands each buffer to a second thread for the MD5, the slower of the
// two, so on two cores a pass runs about as fast as MD5 alone.
//
// Text forms: the CRC-32 (the zlib/gzip polynomial, as `crc32` and `gzip` compute it) is 8
// upper-case hexadecimal digits ("0A1B2C3D"); the MD5 is 32 lower-case hexadecimal digits, as
// `md5sum` prints it.
#include "platform/Result.h"
#include "platform/probe/Responsive.h"

#include <QString>

namespace vantor {

struct FileDigests {
    QString crc32;  // 8 upper-case hexadecimal digits
    QString md5;    // 32 lower-case hexadecimal digits
    qint64 size = 0;  // the file's size in bytes as it was read
};

// Hashes the file at a host path: all its bytes, or with `mp3AudioOnly` only its audio data
// (without a leading ID3v2 tag and without trailing APE and ID3v1 tags, see Mp3Range.h).
// Runs on a worker thread while pending events run (Responsive.h).
//
// A failure (its reason without the path) when the file cannot be opened or read to its end (the
// errno's kind), is not a regular file (Other), changed size or modification time while it was
// read, or no longer exists under its path when the reading ends (deleted or replaced
// meanwhile: Changed).
//
// `stopRequested` is asked on the calling thread while the file is read (at least every
// kEventSlice); once it answers true the reading stops within one read of 256 KiB and the
// result is a failure kHashStopped of kind Stopped. `stopFlag`, when set, stops the reading the
// same way; it is read on the reading thread, so it also stops a pass run off the
// application's thread (a look-ahead worker), where `stopRequested` is asked only once, before
// the reading.
//
// With `keepUpTo` above 0 and `kept` set, a whole file (not an MP3's audio range) of at most
// `keepUpTo` bytes is read into `kept` in one piece and hashed from there, so that a decoder can
// take the same bytes without reading the file again. `kept` is empty otherwise.
inline const QString kHashStopped = QStringLiteral("Stopped before the file was read to its end.");
struct HashRequest {
    bool mp3AudioOnly = false;
    StopCheck stopRequested;
    const std::atomic<bool> *stopFlag = nullptr;
    qint64 keepUpTo = 0;
    QByteArray *kept = nullptr;
};
Result<FileDigests> HashFile(const QString &hostPath, const HashRequest &request);

}  // namespace vantor
