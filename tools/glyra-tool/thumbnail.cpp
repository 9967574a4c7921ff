#include "thumbnail.h"
#include "toolcommon.h"

#include "glyra/bmpformat.h"
#include "glyra/graphic.h"
#include "glyra/iconformat.h"
#include "glyra/picture.h"
#include "toolbox/atomicfile.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace glyra;
using namespace glyra::tool;

namespace {

// A file manager runs thumbnailers on whatever lands in a folder: a hostile
// or broken file must not hold it up or eat its memory.
// The whole run within 2 s: the timer leaves room for starting and ending.
constexpr long kWallMilliseconds = 1800;
constexpr rlim_t kCpuSeconds = 2;
constexpr rlim_t kMemoryBytes = rlim_t(256) << 20;
constexpr int kMaxSize = 2048;

extern "C" void onTimeLimit(int)
{
    static const char message[] = "glyra-tool: thumbnail: time limit reached\n";
    [[maybe_unused]] ssize_t n = ::write(2, message, sizeof message - 1);
    ::_exit(ExitFailed);
}

void setLimits()
{
    struct sigaction action = {};
    action.sa_handler = onTimeLimit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigaction(SIGXCPU, &action, nullptr);
    itimerval timer{};
    timer.it_value.tv_sec = kWallMilliseconds / 1000;
    timer.it_value.tv_usec = kWallMilliseconds % 1000 * 1000;
    setitimer(ITIMER_REAL, &timer, nullptr);
    rlimit cpu{kCpuSeconds, kCpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    // The data segment and private mappings: what decoding allocates. The
    // address space would also count the shared libraries and thread stacks.
    rlimit data{};
    getrlimit(RLIMIT_DATA, &data);
    if (data.rlim_cur == RLIM_INFINITY || data.rlim_cur > kMemoryBytes) {
        data.rlim_cur = kMemoryBytes;
        if (data.rlim_max != RLIM_INFINITY && data.rlim_max < kMemoryBytes)
            data.rlim_cur = data.rlim_max;
        setrlimit(RLIMIT_DATA, &data);
    }
}

bool parseSize(const std::string &text, int &size)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    size = std::stoi(text);
    return size > 0 && size <= kMaxSize;
}

// The kind from the content, as a file manager knows it from its MIME type:
// the name may say nothing.
TPictureKind sniffKind(const std::string &data)
{
    if (IsPlaceableWmf(data) || IsEnhancedMetafile(data))
        return TPictureKind::Metafile;
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M')
        return TPictureKind::Bitmap;
    if (data.size() >= 4 && std::memcmp(data.data(), "\0\0\1\0", 4) == 0)
        return TPictureKind::Icon;
    return TPictureKind::None;
}

std::string readInput(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        throw Failure{ExitMissing, "Cannot open file " + path};
    if (!S_ISREG(st.st_mode))
        throw Failure{ExitFailed, path + ": not a regular file"};
    // No picture we can draw within the limits is larger.
    if (uint64_t(st.st_size) > kMaxDrawingBytes)
        throw Failure{ExitFailed, path + ": too large for a thumbnail"};
    try {
        return toolbox::readFileBytes(path);
    } catch (const std::system_error &e) {
        throw Failure{ExitMissing, "Cannot open file " + path + ": " + e.code().message()};
    }
}

// The icon's image that shrinks best into the size: the smallest one at least
// that large, else the largest; the deepest colours among equals.
QImage iconThumbnailSource(const std::string &data, int size)
{
    std::vector<TIconImage> images;
    if (!ParseIconFile(data, images) || images.empty())
        throw EInvalidGraphic(kIconNotValid);
    auto extent = [](const TIconImage &i) { return std::max(i.width, i.height); };
    size_t best = 0;
    for (size_t k = 1; k < images.size(); ++k) {
        const TIconImage &a = images[k], &b = images[best];
        const bool aBig = extent(a) >= size, bBig = extent(b) >= size;
        bool better;
        if (aBig != bBig)
            better = aBig;
        else if (extent(a) != extent(b))
            better = aBig ? extent(a) < extent(b) : extent(a) > extent(b);
        else
            better = a.bitCount > b.bitCount;
        if (better)
            best = k;
    }
    return DecodeIconImage(images[best]);
}

// Metafile text needs the font database, which needs an application.
std::unique_ptr<QGuiApplication> guiApplication()
{
    if (QGuiApplication::instance())
        return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "glyra-tool";
    static char *argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// w × h fitted into size × size with its aspect kept; at least one pixel
// each way. Only a vector drawing is enlarged.
QSize fitInto(int w, int h, int size, bool enlarge)
{
    if (w <= 0 || h <= 0)
        return QSize(1, 1);
    const double scale = std::min(double(size) / w, double(size) / h);
    if (scale >= 1 && !enlarge)
        return QSize(w, h);
    return QSize(std::clamp(int(std::lround(w * scale)), 1, size), std::clamp(int(std::lround(h * scale)), 1, size));
}

QImage shrink(const QImage &source, int size)
{
    const QSize fitted = fitInto(source.width(), source.height(), size, false);
    if (fitted == source.size())
        return source;
    return source.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Drawn straight at the thumbnail's size: the player scales its world
// transform, so no full-size picture is made first.
QImage drawMetafile(const TGraphic &graphic, int size)
{
    QImage image(fitInto(graphic.Width(), graphic.Height(), size, true), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    graphic.Draw(painter, QRectF(QPointF(0, 0), image.size()));
    return image;
}

QImage thumbnail(TPictureKind kind, std::string data, int size)
{
    CheckPictureData(kind, data);
    if (kind == TPictureKind::Icon)
        return shrink(iconThumbnailSource(data, size), size);
    std::unique_ptr<TGraphic> graphic;
    {
        // One copy of a large file at a time.
        TGlyraPicture picture;
        picture.Assign(kind, std::move(data));
        graphic = std::make_unique<TGraphic>(picture);
    }
    if (kind == TPictureKind::Bitmap)
        return shrink(graphic->Image(), size);
    const auto app = guiApplication();
    return drawMetafile(*graphic, size);
}

int run(const std::vector<std::string> &args)
{
    int size = 0;
    if (args.size() != 4 || (args[0] != "-s" && args[0] != "--size"))
        throw Failure{ExitUsage, ""};
    if (!parseSize(args[1], size))
        throw Failure{ExitUsage, "not a thumbnail size (1 to " + std::to_string(kMaxSize) + "): " + args[1]};
    const std::string &input = args[2], &output = args[3];
    setLimits();

    std::string data = readInput(input);
    const TPictureKind kind = sniffKind(data);
    if (kind == TPictureKind::None)
        throw Failure{ExitFailed, input + ": not a bitmap, icon or metafile"};
    QImage image;
    try {
        image = thumbnail(kind, std::move(data), size);
    } catch (const EInvalidGraphic &e) {
        throw Failure{ExitFailed, input + ": " + e.what()};
    }
    if (image.isNull())
        throw Failure{ExitFailed, input + ": Out of memory"};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "PNG").write(image))
        throw Failure{ExitFailed, input + ": cannot encode the thumbnail"};

    // The file appears whole or not at all: no limit strikes while it is written.
    sigset_t limits;
    sigemptyset(&limits);
    sigaddset(&limits, SIGALRM);
    sigaddset(&limits, SIGXCPU);
    sigprocmask(SIG_BLOCK, &limits, nullptr);
    try {
        toolbox::writeFileAtomically(output, std::string_view(png.constData(), size_t(png.size())));
    } catch (const std::system_error &e) {
        throw Failure{ExitFailed, "Cannot create file " + output + ": " + e.code().message()};
    }
    return ExitOk;
}

} // namespace

int cmdThumbnail(const std::vector<std::string> &args)
{
    try {
        return run(args);
    } catch (const Failure &f) {
        if (f.message.empty())
            std::fputs("usage: glyra-tool thumbnail -s SIZE INPUT OUTPUT.png\n", stderr);
        else
            std::fprintf(stderr, "glyra-tool: %s\n", f.message.c_str());
        return f.code;
    } catch (const std::bad_alloc &) {
        std::fputs("glyra-tool: Out of memory\n", stderr);
        return ExitFailed;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "glyra-tool: %s\n", e.what());
        return ExitFailed;
    }
}
