#pragma once
// Decoding a picture file for the probe's measures, fast and within bounded memory.
//
// JPEG files are decoded by TurboJPEG, scaled down while decoding (to 1/8, 1/4, 1/2 of the
// size, or not at all) as far as the request allows: a 12-megapixel photo is decoded to about
// 500 x 375 pixels, which costs a fraction of a full decode and gives the same mean colour and
// pattern within a small fraction of a level. CMYK JPEG files and every other format go
// through Qt's image readers, which decode the full picture (subject to the allocation limit).
// A JPEG file that TurboJPEG refuses (its header call knows no name for sampling factors such as
// 2x2,2x1,1x2, which libjpeg decodes) is read in full by Qt's JPEG reader instead; only when
// that reader fails too is the picture refused, with both reasons.
//
// Pictures that claim more than kMaxImagePixels, progressive JPEG files that claim more than
// kMaxProgressivePixels (their decoder holds every coefficient), and files of formats read by
// Qt whose picture would need more than kImageAllocationLimitMB are refused from their header,
// before any pixel memory is allocated. A truncated or slightly corrupt JPEG file still decodes
// (the missing part grey), as picture viewers show it; a file whose decoder gives up is refused.
#include "platform/probe/ImagePattern.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vantor {

inline constexpr qint64 kMaxImagePixels = 200'000'000;
inline constexpr qint64 kMaxProgressivePixels = 64'000'000;
inline constexpr int kImageAllocationLimitMB = 256;
// JPEG files are read into memory whole; larger ones are refused.
inline constexpr qint64 kMaxJpegFileBytes = qint64(256) << 20;

struct DecodeRequest {
    // The kept picture is at least this big on its short side and on its long side, unless the
    // image itself is smaller; 0 on both keeps the smallest (1/8) decode.
    int minShortSide = 32;
    int minLongSide = 0;
    // Decode JPEG files at full size (for comparisons with the scaled decode).
    bool fullSize = false;
};

struct DecodedImage {
    bool ok = false;
    QString error;          // why not, when !ok
    int width = 0;          // of the image in the file
    int height = 0;
    int depth = 0;          // bits per pixel of the file
    PictureMeasures measures;
    // The picture, possibly scaled down (Format_RGB32, or Format_ARGB32 with transparency): at
    // least the request's sides, and for formats decoded in full reduced to kKeptLongSide.
    QImage picture;
};

// Long side of the picture kept from a full decode (room for the largest thumbnail).
inline constexpr int kKeptLongSide = 256;

DecodedImage DecodeImageFile(const QString &hostPath, const DecodeRequest &request = {});
DecodedImage DecodeImageBytes(const QByteArray &bytes, const DecodeRequest &request = {});

// Bits per pixel as the file stores them, read from the header of PNG (bit depth times
// channels), GIF (colour table depth) and BMP (bit count) files; 0 for other formats.
int HeaderColourDepth(QByteArrayView head);

}  // namespace vantor
