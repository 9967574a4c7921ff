/*
 * Moves pictures between the program and the clipboard's MIME data. PictureMimeData writes each
 * kind's own bytes plus rendered PNG or BMP copies that other programs can paste. The reading side
 * filters formats through acceptedFormat and hands each one to pictureFrom, which turns that
 * format's bytes into a picture or an empty one, so a format that fails to decode only lets the
 * next one be tried. PictureFromMimeData gives "Delphi Icon" precedence, then walks the
 * clipboard's formats in order, then in-process image data, and throws only when all of them fail.
 */
#include "glyra/pictureclipboard.h"

#include "glyra/bmpformat.h"
#include "glyra/graphic.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>

namespace glyra {

namespace {

QByteArray toBytes(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

QByteArray png(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // A failed save leaves `out` empty, and nothing reports it.
    image.save(&buffer, "PNG");
    return out;
}

bool isMetafileFormat(const QString &f)
{
    return f == "image/emf" || f == "image/x-emf" || f == "image/wmf" || f == "image/x-wmf";
}

// The picture a format's bytes make, or an empty picture.
TGlyraPicture pictureFrom(const QString &format, const QByteArray &bytes)
{
    TGlyraPicture picture;
    const std::string data(bytes.constData(), size_t(bytes.size()));
    // Any EInvalidGraphic from the checks or from Assign lands in the catch below and empties the
    // picture, so a bad payload becomes one the caller skips rather than an error.
    try {
        if (format == kDelphiIconFormat) {
            CheckPictureData(TPictureKind::Icon, data);
            picture.Assign(TPictureKind::Icon, data);
        } else if (isMetafileFormat(format)) {
            CheckPictureData(TPictureKind::Metafile, data);
            picture.Assign(TPictureKind::Metafile, data);
        } else if (format == "image/bmp" || format == "image/x-bmp") {
            CheckPictureData(TPictureKind::Bitmap, data);
            picture.Assign(TPictureKind::Bitmap, data);
        } else if (format.startsWith("image/")) {
            // Any other image Qt reads (PNG from a browser or a screenshot
            // tool, JPEG, GIF...) pastes as a bitmap.
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            // size() reads only the header, so an image whose stated size DrawingSizeAllowed
            // refuses is never decoded; when the header gives no size, the image is decoded
            // without that check.
            const QSize size = reader.size();
            if (size.isValid() && !DrawingSizeAllowed(size.width(), size.height()))
                return picture;
            const QImage image = reader.read();
            if (!image.isNull())
                picture.Assign(TPictureKind::Bitmap, EncodeBmp(image));
        }
    } catch (const EInvalidGraphic &) {
        picture.Clear();
    }
    return picture;
}

// An image put on the clipboard by a Qt program in this process arrives as
// image data, not as encoded bytes.
TGlyraPicture pictureFromImageData(const QMimeData &data)
{
    TGlyraPicture picture;
    const QImage image = qvariant_cast<QImage>(data.imageData());
    if (!image.isNull() && DrawingSizeAllowed(image.width(), image.height()))
        picture.Assign(TPictureKind::Bitmap, EncodeBmp(image));
    return picture;
}

bool acceptedFormat(const QString &f)
{
    if (f == kDelphiIconFormat || isMetafileFormat(f) || f == "image/bmp" || f == "image/x-bmp")
        return true;
    if (!f.startsWith("image/"))
        return false;
    // mid(6) drops "image/": "image/jpeg" is checked both against the MIME type list and as the
    // format name "jpeg".
    const QByteArray sub = f.mid(6).toLatin1();
    return QImageReader::supportedMimeTypes().contains(f.toLatin1()) ||
           QImageReader::supportedImageFormats().contains(sub);
}

} // namespace

std::unique_ptr<QMimeData> PictureMimeData(const TGlyraPicture &picture, const QColor &background)
{
    auto mime = std::make_unique<QMimeData>();
    const TGraphic graphic(picture);
    switch (picture.Kind()) {
    case TPictureKind::Bitmap:
        mime->setData("image/bmp", toBytes(picture.Data()));
        mime->setData("image/png", png(graphic.Image()));
        break;
    case TPictureKind::Icon: {
        // One image drawn on the face colour feeds both the PNG and the BMP entries, so a paste
        // elsewhere shows the icon as it looks on a button.
        const QImage onFace = DrawOnBackground(graphic, background);
        mime->setData("image/png", png(onFace));
        mime->setData("image/bmp", toBytes(EncodeBmp(onFace)));
        mime->setData(kDelphiIconFormat, toBytes(picture.Data()));
        break;
    }
    case TPictureKind::Metafile:
        mime->setData(IsEnhancedMetafile(picture.Data()) ? "image/emf" : "image/wmf", toBytes(picture.Data()));
        // Metafiles are rendered on white, not on `background`.
        mime->setData("image/png", png(DrawOnBackground(graphic, Qt::white)));
        break;
    case TPictureKind::None:
        throw EInvalidGraphic(kBadPictureFormat);
    }
    return mime;
}

void CopyPictureToClipboard(const TGlyraPicture &picture, const QColor &background, QClipboard *clipboard)
{
    // setMimeData takes ownership of the object, hence the release; with no clipboard given, the
    // application's clipboard is used.
    std::unique_ptr<QMimeData> mime = PictureMimeData(picture, background);
    (clipboard ? clipboard : QGuiApplication::clipboard())->setMimeData(mime.release());
}

bool ClipboardHasPicture(const QMimeData *data)
{
    if (!data)
        return false;
    for (const QString &f : data->formats())
        if (acceptedFormat(f))
            return true;
    // hasImage covers image data placed by this process, which lists no encoded image format.
    return data->hasImage();
}

bool IconFromClipboard(const QMimeData *data, TGlyraPicture &icon)
{
    if (!data || !data->hasFormat(kDelphiIconFormat))
        return false;
    TGlyraPicture picture = pictureFrom(kDelphiIconFormat, data->data(kDelphiIconFormat));
    if (picture.Empty())
        return false;
    icon = std::move(picture);
    return true;
}

TGlyraPicture PictureFromMimeData(const QMimeData *data)
{
    TGlyraPicture picture;
    if (IconFromClipboard(data, picture))
        return picture;
    if (data) {
        for (const QString &f : data->formats()) {
            // The icon was already tried by IconFromClipboard.
            if (!acceptedFormat(f) || f == kDelphiIconFormat)
                continue;
            // A format whose bytes make no picture leaves it empty, and the loop goes on to the
            // next format.
            picture = pictureFrom(f, data->data(f));
            if (!picture.Empty())
                return picture;
        }
        if (data->hasImage()) {
            picture = pictureFromImageData(*data);
            if (!picture.Empty())
                return picture;
        }
    }
    throw EInvalidGraphic(kInvalidClipboardFormat);
}

} // namespace glyra
