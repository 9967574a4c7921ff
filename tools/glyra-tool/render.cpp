#include "render.h"

#include "core/bmpformat.h"
#include "core/catfiles.h"
#include "core/fileio.h"
#include "core/picture.h"
#include "pictures/graphic.h"
#include "toolbox/ansi.h"

#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <memory>

using namespace glyra;

namespace {

enum { ExitOk = 0, ExitUsage = 2, ExitMissing = 3, ExitBadList = 4, ExitUnknownName = 5, ExitFailed = 6 };

struct RenderFailure {
    int code;
    std::string message;
};

// "640x480" → size; false for anything else.
bool parseSize(const std::string &text, QSize &size)
{
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0 ||
        !DrawingSizeAllowed(w, h))
        return false;
    size = QSize(w, h);
    return true;
}

// Names are Windows-1252 in the catalogue and UTF-8 on the command line.
std::string ansiName(const std::string &utf8)
{
    std::string out;
    for (const char32_t c : QString::fromUtf8(utf8).toUcs4()) {
        uint8_t b;
        out += toolbox::unicodeToCp1252(c, b) ? char(b) : '?';
    }
    return out;
}

// A topic or item by its name, else by "#N" counted from 1.
template <typename NameAt>
int findByName(int count, const std::string &arg, NameAt nameAt)
{
    const std::string name = ansiName(arg);
    for (int i = 0; i < count; ++i)
        if (nameAt(i) == name)
            return i;
    if (arg.size() > 1 && arg[0] == '#' && arg.size() < 11 &&
        arg.find_first_not_of("0123456789", 1) == std::string::npos) {
        const long n = std::stol(arg.substr(1));
        if (n >= 1 && n <= count)
            return int(n - 1);
    }
    return -1;
}

TGlyraPicture catalogueItem(const std::string &dir, const std::string &topicArg, const std::string &itemArg)
{
    CatalogueFiles files(dir);
    if (!folderExists(files.DataFolder()))
        throw RenderFailure{ExitMissing, "no such folder: " + files.DataFolder()};
    if (!fileExists(files.ListFileName()) || files.LoadList() == LoadListResult::BadSignature)
        throw RenderFailure{ExitBadList, files.ListFileName() + ": Bad data file"};
    const int t = findByName(files.Topics.Count(), topicArg, [&](int i) { return files.Topics.Topics(i)->Name; });
    if (t < 0)
        throw RenderFailure{ExitUnknownName, "no topic " + topicArg};
    const TTopic &topic = *files.Topics.Topics(t);
    const int i = findByName(topic.Items.Count(), itemArg, [&](int k) { return topic.Items.Items(k)->Name; });
    if (i < 0)
        throw RenderFailure{ExitUnknownName, "no item " + itemArg + " in topic " + topicArg};
    if (topic.Items.Items(i)->Offset == 0)
        throw RenderFailure{ExitFailed, "item " + itemArg + " has no picture record"};
    TGlyraPicture picture;
    picture.LoadFromDataFile(files.DataFileName(), topic.Items.Items(i)->Offset);
    return picture;
}

int render(const std::vector<std::string> &args)
{
    QSize area;
    std::vector<std::string> rest = args;
    if (rest.size() == 3 || rest.size() == 5) {
        if (!parseSize(rest.back(), area))
            throw RenderFailure{ExitUsage, "not a size (WIDTHxHEIGHT): " + rest.back()};
        rest.pop_back();
    }
    if (rest.size() != 2 && rest.size() != 4)
        throw RenderFailure{ExitUsage, ""};
    const std::string &out = rest.back();

    TGlyraPicture picture;
    if (rest.size() == 2) {
        if (!fileExists(rest[0]))
            throw RenderFailure{ExitMissing, "Cannot open file " + rest[0]};
        try {
            picture.LoadFromFile(rest[0]);
        } catch (const std::exception &e) {
            throw RenderFailure{ExitFailed, rest[0] + ": " + e.what()};
        }
    } else {
        picture = catalogueItem(rest[0], rest[1], rest[2]);
    }
    // Metafile text needs the font database, which needs an application.
    std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "glyra-tool";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    const TGraphic graphic(picture);
    const QImage image = RenderGraphic(graphic, area, Qt::white);
    if (!image.save(QString::fromStdString(out), "PNG"))
        throw RenderFailure{ExitFailed, "Cannot create file " + out};
    return ExitOk;
}

} // namespace

int cmdRender(const std::vector<std::string> &args)
{
    try {
        return render(args);
    } catch (const RenderFailure &f) {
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
