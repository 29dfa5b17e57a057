#pragma once
// The thumbnail the probe stores for a picture: a JPEG of the picture fitted into a square.
#include <QByteArray>
#include <QImage>

namespace vantor {

// JPEG bytes (quality 80, 4:2:0) of `picture` scaled down, keeping its proportions, to fit
// into edge x edge (never enlarged); transparent parts are put on white. Empty for a null
// picture or an edge below 1.
QByteArray JpegThumbnail(const QImage &picture, int edge);

}  // namespace vantor
