#pragma once
// What the windows need from a picture: its pixels on a background, its size,
// and thumbnails.
#include "core/picture.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

namespace glyra {

// The picture drawn at its natural size on the background (icons and
// metafiles show it where they are transparent). Throws the loader's error
// when the bytes cannot be decoded.
QImage PictureImage(const TGlyraPicture &picture, QColor background);
// "%d x %d"
QString SizeText(QSize size);
// Place of a w x h picture in a W x H area: shrunk to fit, centred, or both.
QRect FitAndCenterRect(int areaWidth, int areaHeight, int width, int height, bool fit, bool center);
// An S x S thumbnail: the image itself when it is S x S, else shrunk smoothly
// and centred on the background.
QImage MakeThumbnailImage(const QImage &image, int size, QColor background);

} // namespace glyra
