// Any bytes through the picture decoders and measures: a picture is refused or measured, within
// bounded memory, and every measure of a decoded picture has its promised form.
#include "platform/probe/ImageDecode.h"
#include "platform/probe/ImagePattern.h"
#include "platform/probe/Thumbnail.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Qt's image plugins are found through the application object.
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    using namespace vantor;
    HeaderColourDepth(bytes);
    const DecodedImage d = DecodeImageBytes(bytes);
    if (!d.ok)
        return 0;
    check(d.width > 0 && d.height > 0 && qint64(d.width) * d.height <= kMaxImagePixels);
    check(!d.picture.isNull() && d.picture.width() <= d.width && d.picture.height() <= d.height);
    const QString pattern = PatternText(d.measures);
    check(pattern.size() > 101 && pattern[100] == kPatternSeparator);
    check(AverageRgbText(d.measures).count(u',') == 2);
    check(JpegThumbnail(d.picture, 50).startsWith("\xff\xd8"));
    return 0;
}
