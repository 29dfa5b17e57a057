#pragma once
// Two checks of an ASF (WMA) header that TagLib does not make: the audio stream's exact average
// bit rate in bits per second (WAVEFORMATEX nAvgBytesPerSec times 8; TagLib rounds it to
// kilobits), and whether the header's attribute lists are as long as they claim.
#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

namespace vantor {

// Bytes to read from the start of a file to hold its header object in the usual case.
inline constexpr qint64 kAsfHeaderReadLimit = 1 << 20;

// The bit rate of the first audio stream of the header object at the start of `bytes`;
// nullopt when the bytes do not start with an ASF header object or it has no audio stream.
// Reads only inside `bytes`, whatever sizes the header claims.
std::optional<qint64> AsfAudioBitsPerSecond(QByteArrayView bytes);

// False when an attribute list of the header (extended content description, metadata, metadata
// library) claims more entries than the rest of the file can hold. TagLib reads such a count
// past the end of the file, creating an empty attribute for each of up to 65535 entries per
// list: a file of a few hundred bytes then takes a good part of a second. `bytes` is the start
// of a file of `fileSize` bytes. True for every other header, and when `bytes` does not start
// with an ASF header object.
bool AsfAttributeCountsPlausible(QByteArrayView bytes, qint64 fileSize);

}  // namespace vantor
