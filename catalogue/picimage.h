#pragma once
// What the windows need from a picture: its pixels on a background, its size,
// and thumbnails.
#include "core/picture.h"

#include <QColor>
#include <QMimeData>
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

// "bmp", "ico" or "emf": the extension of the kind's first entry.
QString DefaultExt(TPictureKind kind);
// "Bitmaps (*.bmp)|*.bmp"; the metafile's list starts with "All".
QString SaveFilterOf(TPictureKind kind);

// The clipboard's registered icon format: the bytes of an icon file.
inline constexpr char kDelphiIconFormat[] = "Delphi Icon";

// A picture as the clipboard carries it: an image for every program, the
// file bytes of a metafile, and an icon's bytes under "Delphi Icon".
QMimeData *PictureMimeData(const TGlyraPicture &picture, QColor iconBackground);
// Whether the data holds a format a picture kind accepts.
bool MimeOffersPicture(const QMimeData *data);
// "Delphi Icon" first, else the first format in the data's own order that a
// kind accepts; any other image becomes a bitmap. False when none is there.
bool PictureFromMime(const QMimeData *data, TGlyraPicture &picture);

} // namespace glyra
