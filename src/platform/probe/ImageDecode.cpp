/*
 * Decodes a picture file or byte array into its size, stored colour depth, area-weighted measures
 * and a kept picture. JPEG data goes to decodeJpeg, which reads the header with TurboJPEG and
 * rejects oversized claims. It sends CMYK files to Qt and otherwise decodes at a reduced scale
 * chosen by scaleInEighths; a TurboJPEG refusal retries through decodeJpegWithQt. Every other
 * format streams through decodeWithQt, which checks the claimed size before reading and reduces
 * the result with keptPicture. Both paths feed the decoded pixels to MeasureAccumulator, telling
 * it how many original pixels each decoded pixel covers.
 */
#include "platform/probe/ImageDecode.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <turbojpeg.h>

#include <sys/stat.h>

namespace vantor {

namespace {

// Enough for HeaderColourDepth, whose deepest read is byte 29 of a BMP header, and for the three
// bytes looksLikeJpeg tests.
constexpr qint64 kHeadBytes = 32;

// The result keeps ok false; only the reason is set.
DecodedImage failure(const QString &why)
{
    DecodedImage d;
    d.error = why;
    return d;
}

// The SOI marker FF D8 followed by the first byte of the next marker.
bool looksLikeJpeg(QByteArrayView d)
{
    return d.size() >= 3 && quint8(d[0]) == 0xFF && quint8(d[1]) == 0xD8 && quint8(d[2]) == 0xFF;
}

// True when the first frame header of the marker stream is a progressive one (SOF2, SOF6,
// SOF10, SOF14). Walks the segment lengths only, never past the data.
bool isProgressiveJpeg(QByteArrayView d)
{
    // Starts after the two-byte SOI marker.
    qsizetype at = 2;
    while (at + 1 < d.size()) {
        // Anything but a marker where one is expected ends the walk as not progressive.
        if (quint8(d[at]) != 0xFF)
            return false;
        quint8 marker = quint8(d[at + 1]);
        if (marker == 0xFF) {   // fill byte
            ++at;
            continue;
        }
        at += 2;
        // TEM and RST0 to RST7 stand alone, with no length field to skip.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        // EOI or SOS before any frame header means no frame header was found.
        if (marker == 0xD9 || marker == 0xDA)
            return false;
        // C4 (DHT), C8 (JPG) and CC (DAC) share this range but are not frame headers.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        if (at + 1 >= d.size())
            return false;
        // The length field counts its own two bytes, so from its position it jumps straight to the
        // next marker; a zero length lands on a non-0xFF byte and ends the walk.
        at += (quint8(d[at]) << 8) | quint8(d[at + 1]);
    }
    return false;
}

// Fallback bits per pixel from Qt's decoded format, used only when the header gives none; RGB32
// and RGBX8888 count 24 because their fourth byte carries no colour.
int depthOfFormat(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        return 8;
    case QImage::Format_Grayscale16:
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
    case QImage::Format_RGB444:
        return 16;
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGBX8888:
        return 24;
    case QImage::Format_RGBX64:
        return 48;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return 64;
    default:
        return image.hasAlphaChannel() ? 32 : image.depth();
    }
}

// The long side is kKeptLongSide unless the request asks for more: with the default request a 1024
// x 768 picture becomes 256 x 192, while one of 200 x 100 is only converted.
QImage keptPicture(const QImage &image, const DecodeRequest &request)
{
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const int longSide = std::max(kKeptLongSide, request.minLongSide);
    if (image.width() <= longSide && image.height() <= longSide)
        return image.convertToFormat(format);
    return image.scaled(longSide, longSide, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(format);
}

QString claimedTooLarge(qint64 w, qint64 h)
{
    return QStringLiteral("The picture claims %1 x %2 pixels, more than can be measured.").arg(w).arg(h);
}

// A non-zero `depth` overrides the header (32 for CMYK JPEG); JPEG paths pass an empty `head`, so
// their depth comes from the decoded format.
DecodedImage decodeWithQt(QIODevice &device, QByteArrayView head, const DecodeRequest &request, int depth = 0)
{
    QImageReader reader(&device);
    reader.setAllocationLimit(kImageAllocationLimitMB);
    // size() reads only the header; an invalid size skips the pixel check and leaves the
    // allocation limit as the only bound.
    const QSize claimed = reader.size();
    if (claimed.isValid() && qint64(claimed.width()) * claimed.height() > kMaxImagePixels)
        return failure(claimedTooLarge(claimed.width(), claimed.height()));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return failure(QStringLiteral("The picture cannot be read: %1").arg(reader.errorString()));

    DecodedImage d;
    d.ok = true;
    d.width = image.width();
    d.height = image.height();
    d.depth = depth ? depth : HeaderColourDepth(head);
    if (d.depth == 0)
        d.depth = depthOfFormat(image);
    // A full decode, so each pixel stands for exactly one original pixel.
    MeasureAccumulator measures(image.width(), image.height(), 1.0, image.width(), image.height());
    measures.addImage(image);
    d.measures = measures.finish();
    d.picture = keptPicture(image, request);
    return d;
}

// Owns a TurboJPEG decompressor for one decode; h is null when creation failed, which decodeJpeg
// checks first.
struct TurboHandle {
    tjhandle h = tjInitDecompress();
    ~TurboHandle() { if (h) tjDestroy(h); }
};

// The smallest of 1/8, 1/4, 1/2 and 1/1 (as eighths) that keeps the sides the request asks for.
int scaleInEighths(int w, int h, const DecodeRequest &request)
{
    // Eight eighths is full size.
    if (request.fullSize)
        return 8;
    const int shortSide = std::min(w, h);
    const int longSide = std::max(w, h);
    int num = 8;
    // Tries 1/8 upward and stops at the first scale that reaches both minimums, each capped at the
    // image's own side; if no earlier scale does, n = 8 remains. Example: 4000 x 3000 with
    // minShortSide 32 stops at n = 1 (500 x 375); minLongSide 640 needs n = 2 (1000 x 750).
    for (int n : {1, 2, 4, 8}) {
        num = n;
        // Rounded up, the same way decodeJpeg sizes the scaled decode.
        const int s = (shortSide * n + 7) / 8;
        const int l = (longSide * n + 7) / 8;
        if (s >= std::min(request.minShortSide, shortSide) && l >= std::min(request.minLongSide, longSide))
            break;
    }
    return num;
}

// TurboJPEG refuses some valid files (sampling factors it has no name for, such as 2x2,2x1,1x2)
// that libjpeg behind Qt's reader decodes: those go through Qt before the picture counts as
// unreadable. Decoded in full: libjpeg's scaled decode of such files shifts the mean colour by
// levels. `refusal` is TurboJPEG's reason, kept in front of Qt's when Qt fails too.
DecodedImage decodeJpegWithQt(const QByteArray &bytes, const DecodeRequest &request, const QString &refusal)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    {
        QImageReader header(&buffer, "jpeg");
        const QSize claimed = header.size();
        // Without a usable header size there is nothing for Qt to decode, so only TurboJPEG's
        // reason is returned.
        if (!claimed.isValid() || claimed.isEmpty())
            return failure(refusal);
        const qint64 pixels = qint64(claimed.width()) * claimed.height();
        // decodeWithQt checks kMaxImagePixels itself; the lower progressive bound is checked here.
        if (pixels > kMaxProgressivePixels && isProgressiveJpeg(bytes))
            return failure(claimedTooLarge(claimed.width(), claimed.height()));
    }
    buffer.seek(0);
    // With an empty head HeaderColourDepth returns 0, so the depth comes from the decoded format.
    DecodedImage d = decodeWithQt(buffer, QByteArrayView(), request);
    if (!d.ok)
        d.error = refusal + QStringLiteral("; ") + d.error;
    return d;
}

DecodedImage decodeJpeg(const QByteArray &bytes, const DecodeRequest &request)
{
    TurboHandle tj;
    if (!tj.h)
        return failure(QStringLiteral("The JPEG decoder cannot start."));
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const unsigned long size = static_cast<unsigned long>(bytes.size());
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    // A header TurboJPEG cannot read, or a zero side, goes to Qt with TurboJPEG's reason kept.
    if (tjDecompressHeader3(tj.h, data, size, &w, &h, &subsampling, &colourspace) != 0 || w <= 0 || h <= 0)
        return decodeJpegWithQt(bytes, request,
                                QStringLiteral("The JPEG header cannot be read: %1").arg(QString::fromLatin1(tjGetErrorStr2(tj.h))));
    const qint64 pixels = qint64(w) * h;
    // Both bounds are checked from the header alone, before any pixel buffer exists.
    if (pixels > kMaxImagePixels || (pixels > kMaxProgressivePixels && isProgressiveJpeg(bytes)))
        return failure(claimedTooLarge(w, h));

    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK) {
        // TurboJPEG does not convert CMYK to RGB; Qt's reader does.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // 32 reports the four stored channels, which the decoded RGB format would count as 24.
        return decodeWithQt(buffer, QByteArrayView(), request, 32);
    }

    const int num = scaleInEighths(w, h, request);
    // Sides round up: 4001 wide at num 1 gives 501 pixels, the last covering one original column.
    const int sw = (w * num + 7) / 8;
    const int sh = (h * num + 7) / 8;
    QImage picture(sw, sh, QImage::Format_RGB32);
    // A null image means the pixel buffer could not be allocated.
    if (picture.isNull())
        return failure(claimedTooLarge(w, h));
    // The accurate integer transform: the fast one shifts the mean colour by more than a level.
    if (tjDecompress2(tj.h, data, size, picture.bits(), sw, int(picture.bytesPerLine()), sh, TJPF_BGRA,
                      TJFLAG_LIMITSCANS) != 0
        && tjGetErrorCode(tj.h) != TJERR_WARNING)
        return decodeJpegWithQt(bytes, request,
                                QStringLiteral("The JPEG data cannot be decoded: %1").arg(QString::fromLatin1(tjGetErrorStr2(tj.h))));

    DecodedImage d;
    d.ok = true;
    d.width = w;
    d.height = h;
    // The output buffer is 32-bit whatever the file holds, so the depth comes from the file's
    // colour space: 8 for greyscale, 24 otherwise.
    d.depth = colourspace == TJCS_GRAY ? 8 : 24;
    // Each decoded pixel covers 8/num original pixels along each axis, e.g. 8 at a 1/8 decode.
    MeasureAccumulator measures(sw, sh, 8.0 / num, w, h);
    measures.addImage(picture);
    d.measures = measures.finish();
    d.picture = std::move(picture);
    return d;
}

// Reads `width` bytes from `at`, least significant first, without a bounds check;
// HeaderColourDepth checks for at least 30 bytes before reading up to byte 29.
quint32 littleEndian(QByteArrayView d, qsizetype at, int width)
{
    quint32 v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | quint8(d[at + i]);
    return v;
}

}  // namespace

int HeaderColourDepth(QByteArrayView head)
{
    // PNG: signature, then the IHDR chunk name at 12, bit depth at 24 and colour type at 25.
    // Example: 8-bit RGBA (type 6) gives 32.
    if (head.size() >= 26 && head.startsWith("\x89PNG\r\n\x1a\n") && head.sliced(12, 4) == QByteArrayView("IHDR")) {
        const int bitDepth = quint8(head[24]);
        switch (quint8(head[25])) {
        case 0: return bitDepth;       // grey
        case 2: return 3 * bitDepth;   // RGB
        case 3: return bitDepth;       // palette
        case 4: return 2 * bitDepth;   // grey and alpha
        case 6: return 4 * bitDepth;   // RGBA
        default: return 0;
        }
    }
    // GIF: byte 10 is the packed field of the logical screen descriptor.
    if (head.size() >= 11 && head.startsWith("GIF8")) {
        const quint8 packed = quint8(head[10]);
        // The global colour table's depth, else the colour resolution the file declares.
        return (packed & 0x80) ? (packed & 0x07) + 1 : ((packed >> 4) & 0x07) + 1;
    }
    if (head.size() >= 30 && head.startsWith("BM")) {
        // A 12-byte info header keeps the bit count at offset 24; longer headers keep it at 28.
        const quint32 infoSize = littleEndian(head, 14, 4);
        return int(littleEndian(head, infoSize == 12 ? 24 : 28, 2));
    }
    return 0;
}

DecodedImage DecodeImageFile(const QString &hostPath, const DecodeRequest &request)
{
    const QByteArray encoded = QFile::encodeName(hostPath);
    // stat rejects directories and devices before QFile tries to open them.
    struct stat st {};
    if (::stat(encoded.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return failure(QStringLiteral("Not a readable file."));
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("Cannot open the file: %1").arg(file.errorString()));
    // peek leaves the read position at 0 for the decoder that follows.
    const QByteArray head = file.peek(kHeadBytes);
    if (looksLikeJpeg(head)) {
        // JPEG data is read into memory whole, hence the size bound; other formats stream from the
        // file.
        if (file.size() > kMaxJpegFileBytes)
            return failure(QStringLiteral("The JPEG file is too large to be measured."));
        return decodeJpeg(file.readAll(), request);
    }
    return decodeWithQt(file, head, request);
}

DecodedImage DecodeImageBytes(const QByteArray &bytes, const DecodeRequest &request)
{
    // The bytes are already in memory, so no file-size bound is applied.
    if (looksLikeJpeg(bytes))
        return decodeJpeg(bytes, request);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The head view holds at most kHeadBytes, as in DecodeImageFile.
    return decodeWithQt(buffer, QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), kHeadBytes)), request);
}

}  // namespace vantor
