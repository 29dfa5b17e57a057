#pragma once
// The one fact of an ASF (WMA) header that TagLib rounds away: the audio stream's average bit
// rate in bits per second (WAVEFORMATEX nAvgBytesPerSec times 8).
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

}  // namespace vantor
