// Any bytes through the MP3 and WMA readers, the MP3 audio range and the ASF header reader:
// never a crash, and the audio range always lies inside the file.
#include "platform/probe/AsfHeader.h"
#include "platform/probe/AudioTags.h"
#include "platform/probe/Mp3Range.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vantor;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const qint64 n = bytes.size();

    const ByteRange r = Mp3AudioRangeFrom(QByteArrayView(bytes).first(std::min(n, kMp3HeadBytes)),
                                          QByteArrayView(bytes).last(std::min(n, kMp3TailBytes)), n);
    if (r.offset < 0 || r.length < 0 || r.offset + r.length > n)
        std::abort();

    AudioTagReader reader;
    if (reader.ReadAudioBytes(bytes)) {
        reader.FrameText("TPE1");
        if (!(reader.AudioDuration() >= 0))
            std::abort();
    }
    ReadWmaBytes(bytes);
    if (const auto bits = AsfAudioBitsPerSecond(bytes); bits && *bits < 0)
        std::abort();
    return 0;
}
