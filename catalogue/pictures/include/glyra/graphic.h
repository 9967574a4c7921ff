#pragma once
// A picture made ready to draw: a bitmap's or the chosen icon image's pixels,
// or a metafile's checked records. Decoded once, drawn many times.
#include "glyra/iconformat.h"
#include "glyra/metaformat.h"
#include "glyra/picture.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <string>

namespace glyra {

class TGraphic {
public:
    TGraphic() = default;
    // Throws EInvalidGraphic with the kind's text ("Bitmap image is not
    // valid", ...) when the picture does not decode.
    explicit TGraphic(const TGlyraPicture &picture);

    TPictureKind Kind() const { return m_kind; }
    bool Empty() const { return m_kind == TPictureKind::None; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // "%d x %d"
    std::string SizeText() const;
    // Icons and metafiles leave their transparent parts as they were.
    bool Transparent() const { return m_kind == TPictureKind::Icon || m_kind == TPictureKind::Metafile; }

    // Draws the picture stretched into r.
    void Draw(QPainter &painter, const QRectF &r) const;
    // The pixels of a bitmap or of the icon image drawn (null for metafiles).
    const QImage &Image() const { return m_image; }

private:
    TPictureKind m_kind = TPictureKind::None;
    int m_width = 0, m_height = 0;
    QImage m_image;
    std::string m_metafile;
    TMetafileInfo m_info;
};

// The pixels of one image of an icon file (PNG or DIB with its mask as
// transparency); throws EInvalidGraphic with "Icon image is not valid".
QImage DecodeIconImage(const TIconImage &image);

// A new image of the graphic's size filled with colour and the graphic drawn
// on it at 0,0 (for icons and metafiles).
QImage DrawOnBackground(const TGraphic &graphic, const QColor &colour);

// The size × size thumbnail of a picture bitmap: the bitmap itself when it
// is exactly that size, otherwise shrunk smoothly into the square by
// FitAndCenter (fit and centre) on the background colour.
QImage MakeThumbnail(const QImage &pictureBitmap, int size, const QColor &background);

// The thumbnail of any graphic: icons and metafiles are first drawn on the
// background with DrawOnBackground, bitmaps are used directly.
QImage GraphicThumbnail(const TGraphic &graphic, int size, const QColor &background);

// The graphic on a background of its natural size, or fitted and centred
// into `area` (shrunk only) when area is not empty.
QImage RenderGraphic(const TGraphic &graphic, const QSize &area, const QColor &background);

// A BMP file of an image: 24 bits, bottom-up (alpha flattened on white).
std::string EncodeBmp(const QImage &image);

} // namespace glyra
