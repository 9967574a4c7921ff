/*
 * Parses the render arguments, loads the picture from a file or from a catalogue item, and draws
 * it through RenderGraphic on white into a PNG. An optional last argument WIDTHxHEIGHT fits the
 * drawing into that area; without it the picture keeps its natural size. A QGuiApplication is
 * created first when none exists, and it lives only until the drawing is saved. cmdRender turns
 * each failure into an exit code and a message on standard error.
 */
#include "render.h"
#include "toolcommon.h"

#include "glyra/bmpformat.h"
#include "glyra/catfiles.h"
#include "glyra/fileio.h"
#include "glyra/picture.h"
#include "glyra/graphic.h"
#include "toolbox/ansi.h"

#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <memory>

using namespace glyra;
using namespace glyra::tool;

namespace {

// "640x480" → size; false for anything else.
bool parseSize(const std::string &text, QSize &size)
{
    // The trailing %c catches anything after the height: "640x480" converts two values and passes,
    // while "640x480px" converts three and "12x" one, and both fail; DrawingSizeAllowed then
    // applies its own limit to the numbers.
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0 ||
        !DrawingSizeAllowed(w, h))
        return false;
    size = QSize(w, h);
    return true;
}

int render(const std::vector<std::string> &args)
{
    QSize area;
    std::vector<std::string> rest = args;
    // Three or five arguments can only mean a size comes last (FILE OUT SIZE or DIR TOPIC ITEM OUT
    // SIZE); it is parsed and removed, so two or four must remain.
    if (rest.size() == 3 || rest.size() == 5) {
        if (!parseSize(rest.back(), area))
            throw Failure{ExitUsage, "not a size (WIDTHxHEIGHT): " + rest.back()};
        rest.pop_back();
    }
    if (rest.size() != 2 && rest.size() != 4)
        throw Failure{ExitUsage, ""};
    const std::string &out = rest.back();

    TGlyraPicture picture;
    if (rest.size() == 2) {
        // A missing file is caught before loading, so it gets ExitMissing and a message without
        // the path in front, unlike the load errors below.
        if (fileKind(rest[0]) == FileKind::Missing)
            throw Failure{ExitMissing, "Cannot open file " + rest[0]};
        try {
            picture.LoadFromFile(rest[0]);
        } catch (const std::exception &e) {
            throw Failure{ExitFailed, rest[0] + ": " + e.what()};
        }
    } else {
        picture = LoadItemPicture(rest[0], rest[1], rest[2]);
    }
    // Metafile text needs the font database, which needs an application.
    std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) {
        // offscreen lets it draw without a display, and it is set only when the variable is empty,
        // so a platform the user chose is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because the application keeps referring to argc and argv, which must outlive it.
        static int argc = 1;
        static char name[] = "glyra-tool";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    const TGraphic graphic(picture);
    // An empty area, when no size was given, draws the picture at its own size.
    const QImage image = RenderGraphic(graphic, area, Qt::white);
    if (!image.save(QString::fromStdString(out), "PNG"))
        throw Failure{ExitFailed, "Cannot create file " + out};
    return ExitOk;
}

} // namespace

int cmdRender(const std::vector<std::string> &args)
{
    try {
        return render(args);
    } catch (const Failure &f) {
        // An empty message comes from the argument counts and gets render's own usage text rather
        // than the whole tool's.
        if (f.message.empty())
            std::fputs("usage: glyra-tool render FILE OUT.png [WIDTHxHEIGHT]\n"
                       "       glyra-tool render DIR TOPIC ITEM OUT.png [WIDTHxHEIGHT]\n",
                       stderr);
        else
            std::fprintf(stderr, "glyra-tool: %s\n", f.message.c_str());
        return f.code;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "glyra-tool: %s\n", e.what());
        return ExitFailed;
    }
}
