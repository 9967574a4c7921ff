/*
 * Turns a stored picture into something drawable and into flat images made from it. TGraphic's
 * constructor decodes bitmaps and icons into a QImage. For a metafile it checks the records and
 * keeps the bytes and parsed info, so Draw can replay them into any rectangle. DrawOnBackground,
 * the thumbnail functions and RenderGraphic all go through Draw and FitAndCenter. EncodeBmp writes
 * any image back out as a 24-bit BMP.
 */
#include "glyra/graphic.h"

#include "glyra/bmpformat.h"
#include "glyra/bytes.h"
#include "glyra/iconformat.h"
#include "glyra/metafileplayer.h"

#include "toolbox/exception.h"

#include <vector>

namespace glyra {

namespace {

// Copies the packed decoded pixels one row at a time through scanLine, so the QImage's own row
// layout is respected.
QImage toQImage(const TDecodedImage &d)
{
    QImage image(d.width, d.height, d.hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A null image, from a size QImage cannot allocate, is returned unfilled; the constructor then
    // reports it as an invalid picture.
    if (image.isNull())
        return image;
    for (int y = 0; y < d.height; ++y)
        std::copy_n(d.pixels.data() + size_t(y) * d.width, d.width, reinterpret_cast<uint32_t *>(image.scanLine(y)));
    return image;
}

} // namespace

QImage DecodeIconImage(const TIconImage &chosen)
{
    // PNG-compressed icon entries use Qt's PNG loader and are converted to ARGB32, the same alpha
    // format that the DIB path yields.
    if (chosen.png) {
        QImage png;
        if (!png.loadFromData(reinterpret_cast<const uchar *>(chosen.data.data()), int(chosen.data.size()), "PNG"))
            throw EInvalidGraphic(kIconNotValid);
        return png.convertToFormat(QImage::Format_ARGB32);
    }
    TDecodedImage decoded;
    if (!DecodeIconDib(chosen, decoded))
        throw EInvalidGraphic(kIconNotValid);
    return toQImage(decoded);
}

namespace {

QImage iconImage(const std::string &data)
{
    std::vector<TIconImage> images;
    if (!ParseIconFile(data, images))
        throw EInvalidGraphic(kIconNotValid);
    // Only the entry picked by ChooseIconImage is decoded; the other images of the file are
    // discarded.
    return DecodeIconImage(images[ChooseIconImage(images)]);
}

} // namespace

TGraphic::TGraphic(const TGlyraPicture &picture) : m_kind(picture.Kind())
{
    switch (m_kind) {
    case TPictureKind::Bitmap: {
        TDecodedImage decoded;
        if (!DecodeBmpFile(picture.Data(), decoded))
            throw EInvalidGraphic(kBitmapNotValid);
        m_image = toQImage(decoded);
        break;
    }
    case TPictureKind::Icon:
        m_image = iconImage(picture.Data());
        break;
    // Metafiles are not rasterised here: the size comes from the parsed header, and the early
    // return skips the null-image check below.
    case TPictureKind::Metafile:
        if (!ParseMetafile(picture.Data(), m_info))
            throw EInvalidGraphic(kMetafileNotValid);
        m_metafile = picture.Data();
        m_width = m_info.width;
        m_height = m_info.height;
        return;
    case TPictureKind::None:
        return;
    }
    // Reached only for bitmaps and icons.
    if (m_image.isNull())
        throw EInvalidGraphic(m_kind == TPictureKind::Icon ? kIconNotValid : kBitmapNotValid);
    m_width = m_image.width();
    m_height = m_image.height();
}

std::string TGraphic::SizeText() const
{
    return toolbox::format("%d x %d", m_width, m_height);
}

void TGraphic::Draw(QPainter &painter, const QRectF &r) const
{
    switch (m_kind) {
    case TPictureKind::Bitmap:
    case TPictureKind::Icon: {
        painter.save();
        // Smooth filtering matters when r differs from the image size; save and restore keep the
        // hint out of the caller's painter.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(r, m_image);
        painter.restore();
        break;
    }
    case TPictureKind::Metafile:
        PlayMetafile(painter, m_metafile, m_info, r);
        break;
    case TPictureKind::None:
        break;
    }
}

QImage DrawOnBackground(const TGraphic &graphic, const QColor &colour)
{
    // std::max(1, …) keeps the target non-null for a zero-size graphic, while the drawing
    // rectangle still uses the true size.
    QImage image(std::max(1, graphic.Width()), std::max(1, graphic.Height()), QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    graphic.Draw(painter, QRectF(0, 0, graphic.Width(), graphic.Height()));
    return image;
}

QImage MakeThumbnail(const QImage &bitmap, int size, const QColor &background)
{
    // An exact-size bitmap is returned untouched, with no background fill.
    if (bitmap.width() == size && bitmap.height() == size)
        return bitmap;
    QImage thumb(size, size, QImage::Format_RGB32);
    thumb.fill(background);
    const TFitRect r = FitAndCenter(size, size, bitmap.width(), bitmap.height(), true, true);
    // When the fitted rectangle is empty, nothing is drawn and the thumbnail is plain background.
    if (r.Width > 0 && r.Height > 0) {
        // Smooth shrinking: a box filter over the whole picture, not
        // every n-th pixel.
        const QImage scaled = bitmap.scaled(r.Width, r.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&thumb);
        painter.drawImage(QPoint(r.Left, r.Top), scaled);
    }
    return thumb;
}

QImage GraphicThumbnail(const TGraphic &graphic, int size, const QColor &background)
{
    // Bitmap pixels are shrunk directly; icons and metafiles are first flattened on the background
    // so their transparent parts take its colour.
    if (graphic.Kind() == TPictureKind::Bitmap)
        return MakeThumbnail(graphic.Image(), size, background);
    return MakeThumbnail(DrawOnBackground(graphic, background), size, background);
}

QImage RenderGraphic(const TGraphic &graphic, const QSize &area, const QColor &background)
{
    if (area.isEmpty())
        return DrawOnBackground(graphic, background);
    QImage image(area, QImage::Format_RGB32);
    image.fill(background);
    const TFitRect r = FitAndCenter(area.width(), area.height(), graphic.Width(), graphic.Height(), true, true);
    QPainter painter(&image);
    graphic.Draw(painter, QRectF(r.Left, r.Top, r.Width, r.Height));
    return image;
}

std::string EncodeBmp(const QImage &source)
{
    // Drawing the source over white flattens any alpha before the alpha-free 24-bit encoding.
    QImage image(source.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.drawImage(0, 0, source);
    }
    // Each row is padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to 16.
    const uint32_t stride = (uint32_t(image.width()) * 3 + 3) & ~3u;
    const uint32_t bitsSize = stride * uint32_t(image.height());
    std::string out;
    // 54 is the 14-byte file header plus the 40-byte info header; it is also the offset where the
    // pixel bits start.
    out.reserve(54 + bitsSize);
    out += "BM";
    bytes::put32(out, 54 + bitsSize);
    bytes::put32(out, 0);
    bytes::put32(out, 54);
    bytes::put32(out, 40);
    bytes::put32(out, uint32_t(image.width()));
    bytes::put32(out, uint32_t(image.height()));
    bytes::put16(out, 1);
    bytes::put16(out, 24);
    bytes::put32(out, 0);
    bytes::put32(out, bitsSize);
    bytes::put32(out, 3780); // 96 dpi
    bytes::put32(out, 3780);
    bytes::put32(out, 0);
    bytes::put32(out, 0);
    // A positive height means bottom-up storage, so the last scan line is written first, each
    // pixel as blue, green, red.
    for (int y = image.height() - 1; y >= 0; --y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            out += char(qBlue(line[x]));
            out += char(qGreen(line[x]));
            out += char(qRed(line[x]));
        }
        out.append(stride - uint32_t(image.width()) * 3, '\0');
    }
    return out;
}

} // namespace glyra
