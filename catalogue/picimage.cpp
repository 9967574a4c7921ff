#include "picimage.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace glyra {

QImage PictureImage(const TGlyraPicture &picture, QColor background)
{
    const std::string &data = picture.Data();
    QByteArray bytes = QByteArray::fromRawData(data.data(), qsizetype(data.size()));
    QBuffer buffer(&bytes);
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
        default: throw EInvalidGraphic("Metafile is not valid");
        }
    }
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(background);
    QPainter(&out).drawImage(0, 0, image);
    return out;
}

QString SizeText(QSize size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()); }

QRect FitAndCenterRect(int areaWidth, int areaHeight, int width, int height, bool fit, bool center)
{
    int w = width, h = height, left = 0, top = 0;
    if (fit) {
        if (w > areaWidth && w > 0) {
            h = int((long long)areaWidth * h / w);
            w = areaWidth;
        }
        if (h > areaHeight && h > 0) {
            w = int((long long)areaHeight * w / h);
            h = areaHeight;
        }
    }
    if (center) {
        left = qMax(0, (areaWidth - w) / 2);
        top = qMax(0, (areaHeight - h) / 2);
    }
    return QRect(left, top, w, h);
}

QImage MakeThumbnailImage(const QImage &image, int size, QColor background)
{
    if (image.width() == size && image.height() == size)
        return image;
    QImage thumb(size, size, QImage::Format_RGB32);
    thumb.fill(background);
    const QRect r = FitAndCenterRect(size, size, image.width(), image.height(), true, true);
    if (!r.isEmpty())
        QPainter(&thumb).drawImage(r.topLeft(), image.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return thumb;
}

} // namespace glyra
