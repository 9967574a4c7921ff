/*
 * Turns a picture's stored bytes into pixels, lays pictures out in an area and as thumbnails, and
 * moves pictures to and from the clipboard's QMimeData. Bitmaps and icons are decoded by Qt's
 * image readers and flattened to opaque RGB32 over a background. PictureMimeData offers a picture
 * in several formats; PictureFromMime reads one back in priority order and checks the bytes before
 * they replace a picture. DefaultExt and SaveFilterOf give each kind's file extension and dialog
 * filter.
 */
#include "picimage.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace glyra {

QImage PictureImage(const TGlyraPicture &picture, QColor background)
{
    const std::string &data = picture.Data();
    // fromRawData wraps the picture's bytes without copying them; they stay alive for the whole
    // call because data refers into picture.
    QByteArray bytes = QByteArray::fromRawData(data.data(), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    // Only bitmaps and icons get a reader format; any other kind leaves image null and reaches the
    // throw below.
    const char *format = picture.Kind() == TPictureKind::Bitmap ? "bmp"
                         : picture.Kind() == TPictureKind::Icon ? "ico" : nullptr;
    QImage image;
    if (format) {
        QImageReader reader(&buffer, format);
        image = reader.read();
    }
    if (image.isNull()) {
        switch (picture.Kind()) {
        case TPictureKind::Bitmap: throw EInvalidGraphic("Bitmap image is not valid");
        case TPictureKind::Icon: throw EInvalidGraphic("Icon image is not valid");
        // The default branch covers every kind without a reader.
        default: throw EInvalidGraphic("Metafile is not valid");
        }
    }
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    // Images with alpha are painted over the background so transparent pixels take its colour; the
    // result never keeps an alpha channel.
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(background);
    QPainter(&out).drawImage(0, 0, image);
    return out;
}

QString SizeText(QSize size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()); }

// Fit only shrinks, width first, then height. Example: area 100 x 50 and picture 200 x 80 give h =
// 100*80/200 = 40 and w = 100; centring gives top = (50-40)/2 = 5, so the result is (0, 5, 100,
// 40).
QRect FitAndCenterRect(int areaWidth, int areaHeight, int width, int height, bool fit, bool center)
{
    int w = width, h = height, left = 0, top = 0;
    if (fit) {
        if (w > areaWidth && w > 0) {
            // The 64-bit product keeps large sizes from overflowing int; the w > 0 test guards the
            // division.
            h = int((long long)areaWidth * h / w);
            w = areaWidth;
        }
        if (h > areaHeight && h > 0) {
            w = int((long long)areaHeight * w / h);
            h = areaHeight;
        }
    }
    if (center) {
        // With centring, a picture larger than the area (possible only without fit) starts at 0
        // instead of a negative offset and is clipped at the right or bottom.
        left = qMax(0, (areaWidth - w) / 2);
        top = qMax(0, (areaHeight - h) / 2);
    }
    return QRect(left, top, w, h);
}

QImage MakeThumbnailImage(const QImage &image, int size, QColor background)
{
    // An image that is already S x S is returned as it is, without conversion to RGB32.
    if (image.width() == size && image.height() == size)
        return image;
    QImage thumb(size, size, QImage::Format_RGB32);
    thumb.fill(background);
    const QRect r = FitAndCenterRect(size, size, image.width(), image.height(), true, true);
    // A very thin image can shrink to nothing, e.g. 1000 x 1 into 32 gives h = 32*1/1000 = 0; then
    // only the background is returned.
    if (!r.isEmpty())
        QPainter(&thumb).drawImage(r.topLeft(), image.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return thumb;
}

} // namespace glyra

#include <QMimeData>

namespace glyra {

namespace {

std::string bytesOf(const QByteArray &a) { return std::string(a.constData(), size_t(a.size())); }

QByteArray bmpBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is flattened to RGB32 before saving, so the BMP carries no alpha.
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP");
    return bytes;
}

} // namespace

QMimeData *PictureMimeData(const TGlyraPicture &picture, QColor iconBackground)
{
    // Allocated with new; ownership passes to the caller.
    auto *data = new QMimeData;
    const QImage image = PictureImage(picture, iconBackground);
    data->setImageData(image);
    const QByteArray bytes(picture.Data().data(), qsizetype(picture.Data().size()));
    switch (picture.Kind()) {
    case TPictureKind::Bitmap:
        data->setData(QStringLiteral("image/bmp"), bytes);
        break;
    case TPictureKind::Icon:
        // Icons go out twice: their file bytes under the icon format, and a BMP of the image drawn
        // on iconBackground.
        data->setData(QString::fromLatin1(kDelphiIconFormat), bytes);
        data->setData(QStringLiteral("image/bmp"), bmpBytes(image));
        break;
    case TPictureKind::Metafile:
        // Placeable WMF bytes are offered as image/wmf; any other metafile bytes as image/emf.
        data->setData(IsPlaceableWmf(picture.Data()) ? QStringLiteral("image/wmf") : QStringLiteral("image/emf"), bytes);
        break;
    case TPictureKind::None:
        break;
    }
    return data;
}

bool MimeOffersPicture(const QMimeData *data)
{
    if (!data)
        return false;
    if (data->hasFormat(QString::fromLatin1(kDelphiIconFormat)) || data->hasImage())
        return true;
    for (const QString &f : data->formats())
        if (f == QLatin1String("image/emf") || f == QLatin1String("image/wmf"))
            return true;
    return false;
}

bool PictureFromMime(const QMimeData *data, TGlyraPicture &picture)
{
    if (!data)
        return false;
    const QString icon = QString::fromLatin1(kDelphiIconFormat);
    // The icon format wins over every other format the data offers.
    if (data->hasFormat(icon)) {
        const std::string bytes = bytesOf(data->data(icon));
        // The bytes are checked before Assign, so picture changes only after the check returns.
        CheckPictureData(TPictureKind::Icon, bytes);
        picture.Assign(TPictureKind::Icon, bytes);
        return true;
    }
    // Formats are tried in the data's own order and the first usable one wins; e.g. image/png
    // listed before image/bmp is taken through imageData and re-encoded as a bitmap.
    for (const QString &f : data->formats()) {
        TPictureKind kind = TPictureKind::None;
        std::string bytes;
        if (f == QLatin1String("image/bmp")) {
            kind = TPictureKind::Bitmap;
            bytes = bytesOf(data->data(f));
        } else if (f == QLatin1String("image/emf") || f == QLatin1String("image/wmf")) {
            kind = TPictureKind::Metafile;
            bytes = bytesOf(data->data(f));
        } else if (f.startsWith(QLatin1String("image/")) || f == QLatin1String("application/x-qt-image")) {
            const QImage image = qvariant_cast<QImage>(data->imageData());
            // An image format whose image data is null is skipped, not treated as a failure.
            if (image.isNull())
                continue;
            kind = TPictureKind::Bitmap;
            bytes = bytesOf(bmpBytes(image));
        } else {
            continue;
        }
        CheckPictureData(kind, bytes);
        picture.Assign(kind, std::move(bytes));
        return true;
    }
    // With no usable format, the result is false and picture is unchanged.
    return false;
}

} // namespace glyra

namespace glyra {

QString DefaultExt(TPictureKind kind)
{
    switch (kind) {
    case TPictureKind::Bitmap: return QStringLiteral("bmp");
    case TPictureKind::Icon: return QStringLiteral("ico");
    case TPictureKind::Metafile: return QStringLiteral("emf");
    case TPictureKind::None: break;
    }
    // TPictureKind::None gives an empty extension; SaveFilterOf likewise gives an empty filter.
    return QString();
}

QString SaveFilterOf(TPictureKind kind)
{
    switch (kind) {
    // Filters are '|'-separated pairs of a description and its pattern.
    case TPictureKind::Bitmap: return QStringLiteral("Bitmaps (*.bmp)|*.bmp");
    case TPictureKind::Icon: return QStringLiteral("Icons (*.ico)|*.ico");
    case TPictureKind::Metafile:
        return QStringLiteral("All (*.emf;*.wmf)|*.emf;*.wmf|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
    case TPictureKind::None: break;
    }
    return QString();
}

} // namespace glyra
