/*
 * Plays each input that parses as a metafile onto a 48 by 48 white image, so the player's drawing
 * runs on hostile data; inputs the parser rejects stop there.
 */
#include "fuzz_targets.h"

#include "glyra/metaformat.h"
#include "glyra/metafileplayer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <memory>

namespace glyra::fuzz {

int MetafilePlay(const uint8_t *data, size_t size)
{
    // Text needs the font database, and that needs an application.
    static std::unique_ptr<QGuiApplication> app = [] {
        // Built once per process; when an application already exists, the pointer stays empty and
        // that application is used instead.
        if (QGuiApplication::instance())
            return std::unique_ptr<QGuiApplication>();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because QGuiApplication keeps references to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    TMetafileInfo info;
    if (!ParseMetafile(bytes, info))
        return 0;
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    PlayMetafile(painter, bytes, info, QRectF(0, 0, 48, 48));
    return 0;
}

} // namespace glyra::fuzz
