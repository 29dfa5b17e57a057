#pragma once
// Keeps an MP3 file's ID3v2 tag from costing more memory than the file itself. A frame may be
// stored compressed, and TagLib inflates it whole, however large it says it is: 130 kB of
// compressed zeros make a title of 128 MB. Such frames are turned into frames of an unknown kind
// (their id "XXXX", the compression flag cleared) before TagLib sees the tag, so it keeps their
// bytes as they are stored and reads every other frame as usual. Nothing else of the file
// changes, and a file without a compressed frame is not copied at all.
#include <QByteArray>
#include <QString>

#include <optional>

namespace vantor {

// The bytes of the file at `hostPath` with its compressed ID3v2 frames defused; nullopt when the
// file has none (or no ID3v2 tag, or cannot be read), so that it is read from disk as it is.
std::optional<QByteArray> DefusedId3File(const QString &hostPath);

// The same on bytes in memory; nullopt when nothing had to change.
std::optional<QByteArray> DefusedId3Bytes(const QByteArray &bytes);

}  // namespace vantor
