/*
 * Turns a decoded picture into thumbnail bytes: Qt scales it and flattens it to 32-bit RGB, then
 * libjpeg-turbo compresses those pixels.
 */
#include "platform/probe/Thumbnail.h"

#include <QPainter>

#include <turbojpeg.h>

namespace vantor {

namespace {

constexpr int kQuality = 80;

}  // namespace

QByteArray JpegThumbnail(const QImage &picture, int edge)
{
    if (picture.isNull() || edge < 1)
        return {};
    QImage fitted = picture.width() > edge || picture.height() > edge
        ? picture.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : picture;
    // Drawing onto an opaque white canvas replaces transparency, since JPEG stores no alpha.
    if (fitted.hasAlphaChannel()) {
        QImage onWhite(fitted.size(), QImage::Format_RGB32);
        onWhite.fill(Qt::white);
        QPainter painter(&onWhite);
        painter.drawImage(0, 0, fitted);
        painter.end();
        fitted = std::move(onWhite);
    } else {
        fitted = fitted.convertToFormat(QImage::Format_RGB32);
    }

    tjhandle tj = tjInitCompress();
    if (!tj)
        return {};
    unsigned char *jpeg = nullptr;
    unsigned long jpegSize = 0;
    // RGB32 keeps each pixel as a 32-bit word whose bytes lie in B, G, R, A order on a
    // little-endian machine, which TJPF_BGRA reads; a nonzero result leaves the thumbnail empty.
    const int rc = tjCompress2(tj, fitted.constBits(), fitted.width(), int(fitted.bytesPerLine()), fitted.height(),
                               TJPF_BGRA, &jpeg, &jpegSize, TJSAMP_420, kQuality, 0);
    QByteArray bytes;
    if (rc == 0)
        bytes = QByteArray(reinterpret_cast<const char *>(jpeg), qsizetype(jpegSize));
    tjFree(jpeg);
    tjDestroy(tj);
    return bytes;
}

}  // namespace vantor
