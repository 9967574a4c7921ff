#include "glyra/bytes.h"
#include "glyra/picture.h"
#include "glyra/graphic.h"
#include "glyra/pictureclipboard.h"

#include "toolbox/testing.h"

#include <QBuffer>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <QGuiApplication>
#include <QClipboard>
#include <gtest/gtest.h>

using namespace glyra;
using toolbox::testing::readAll;
using toolbox::testing::TempDir;

namespace {

std::string corpusFile(const std::string &name)
{
    return std::string(TOOLBOX_TEST_DATA) + "/corpus/" + name;
}

TGlyraPicture fromCorpus(const std::string &name)
{
    TGlyraPicture picture;
    picture.LoadFromFile(corpusFile(name));
    return picture;
}

TGlyraPicture bitmapOf(const QImage &image)
{
    TGlyraPicture picture;
    picture.Assign(TPictureKind::Bitmap, EncodeBmp(image));
    return picture;
}

QImage solid(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

// An icon file of one 2 x 2 image, 1 bit a pixel, palette black and white:
// the top-left pixel is masked out, the others show white, black, white.
std::string tinyIcon()
{
    std::string ico;
    bytes::put16(ico, 0);
    bytes::put16(ico, 1);
    bytes::put16(ico, 1);
    const uint32_t imageSize = 40 + 8 + 8 + 8; // header, palette, colour rows, mask rows
    ico += char(2);
    ico += char(2);
    ico += char(2);
    ico += char(0);
    bytes::put16(ico, 1);
    bytes::put16(ico, 1);
    bytes::put32(ico, imageSize);
    bytes::put32(ico, 22);
    bytes::put32(ico, 40);
    bytes::put32(ico, 2);
    bytes::put32(ico, 4); // colour and mask
    bytes::put16(ico, 1);
    bytes::put16(ico, 1);
    for (int k = 0; k < 6; ++k)
        bytes::put32(ico, 0);
    bytes::put32(ico, 0x00000000); // index 0 black
    bytes::put32(ico, 0x00FFFFFF); // index 1 white
    // Colour rows bottom-up: bottom row "white black", top row "black white".
    bytes::put32(ico, 0x80);
    bytes::put32(ico, 0x40);
    // Mask rows bottom-up: nothing masked below, the top-left pixel above.
    bytes::put32(ico, 0x00);
    bytes::put32(ico, 0x80);
    return ico;
}

QByteArray pngOf(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// An icon holding one PNG stream.
std::string pngIcon(const QImage &image)
{
    const QByteArray png = pngOf(image);
    std::string ico;
    bytes::put16(ico, 0);
    bytes::put16(ico, 1);
    bytes::put16(ico, 1);
    ico += char(image.width() & 0xFF);
    ico += char(image.height() & 0xFF);
    ico += char(0);
    ico += char(0);
    bytes::put16(ico, 1);
    bytes::put16(ico, 32);
    bytes::put32(ico, uint32_t(png.size()));
    bytes::put32(ico, 22);
    ico.append(png.constData(), size_t(png.size()));
    return ico;
}

} // namespace

TEST(Pictures, ThumbnailsKeepAnExactSizeAndShrinkTheRestCentred)
{
    const TGraphic square(bitmapOf(solid(32, 32, Qt::red)));
    const QImage large = GraphicThumbnail(square, 32, Qt::blue);
    EXPECT_EQ(large, square.Image()); // unchanged
    const QImage small = GraphicThumbnail(square, 16, Qt::blue);
    EXPECT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(small.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(small.pixel(15, 15), qRgb(255, 0, 0));

    // 64 x 16 becomes 32 x 8 at top 12 on the background.
    const TGraphic wide(bitmapOf(solid(64, 16, Qt::red)));
    const QImage thumb = GraphicThumbnail(wide, 32, Qt::blue);
    ASSERT_EQ(thumb.size(), QSize(32, 32));
    for (int x : {0, 31}) {
        EXPECT_EQ(thumb.pixel(x, 11), qRgb(0, 0, 255));
        EXPECT_EQ(thumb.pixel(x, 12), qRgb(255, 0, 0));
        EXPECT_EQ(thumb.pixel(x, 19), qRgb(255, 0, 0));
        EXPECT_EQ(thumb.pixel(x, 20), qRgb(0, 0, 255));
    }
}

TEST(Pictures, ShrinkingIsSmoothNotEveryNthPixel)
{
    // Black and white columns average to grey, whichever pixels a nearest
    // neighbour would have picked.
    QImage stripes(64, 64, QImage::Format_RGB32);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage thumb = MakeThumbnail(stripes, 16, Qt::blue);
    const int grey = qRed(thumb.pixel(8, 8));
    EXPECT_GT(grey, 90);
    EXPECT_LT(grey, 165);
}

TEST(Pictures, IconMaskShowsTheBackgroundAndPngImagesDecode)
{
    TGlyraPicture icon;
    icon.Assign(TPictureKind::Icon, tinyIcon());
    ASSERT_NO_THROW(CheckPictureData(TPictureKind::Icon, icon.Data()));
    const QImage drawn = DrawOnBackground(TGraphic(icon), Qt::green);
    ASSERT_EQ(drawn.size(), QSize(2, 2));
    EXPECT_EQ(drawn.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(drawn.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(drawn.pixel(0, 1), qRgb(255, 255, 255));
    EXPECT_EQ(drawn.pixel(1, 1), qRgb(0, 0, 0));

    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 30; ++y)
            picture.setPixel(x, y, qRgba(200, 100, 50, 255));
    TGlyraPicture png;
    png.Assign(TPictureKind::Icon, pngIcon(picture));
    ASSERT_NO_THROW(CheckPictureData(TPictureKind::Icon, png.Data()));
    EXPECT_EQ(png.SizeText(), "40 x 30");
    const QImage onGrey = DrawOnBackground(TGraphic(png), QColor(128, 128, 128));
    EXPECT_EQ(onGrey.pixel(5, 5), qRgb(200, 100, 50));
    EXPECT_EQ(onGrey.pixel(30, 5), qRgb(128, 128, 128));

    // A PNG stream with one byte changed fails its chunk checksum.
    std::string broken = pngIcon(picture);
    broken[22 + 20] ^= 1;
    EXPECT_THROW(CheckPictureData(TPictureKind::Icon, broken), EInvalidGraphic);
}

TEST(Pictures, EveryCorpusPictureDrawsAtItsSize)
{
    for (const char *name : {"bmp/pal1.bmp", "bmp/rgb16-565.bmp", "ico/doublecmd.ico", "ico/pillow.ico",
                             "ico/hopper.ico", "emf/test_libuemf_ref.emf", "wmf/test_libuemf_ref.wmf"}) {
        const TGlyraPicture picture = fromCorpus(name);
        const TGraphic graphic(picture);
        EXPECT_EQ(graphic.SizeText(), picture.SizeText()) << name;
        const QImage image = DrawOnBackground(graphic, Qt::white);
        EXPECT_EQ(image.size(), QSize(picture.Width(), picture.Height())) << name;
    }
}

TEST(Pictures, CopyingOffersEachKindInItsFormats)
{
    const TGlyraPicture bitmap = fromCorpus("bmp/pal8.bmp");
    const TGlyraPicture icon = fromCorpus("ico/python.ico");
    const TGlyraPicture emf = fromCorpus("emf/TestRoundRect.emf");
    const TGlyraPicture wmf = fromCorpus("wmf/TestLineTo.wmf");
    const QColor face(212, 208, 200);
    const struct {
        const TGlyraPicture *picture;
        QStringList formats;
        const char *ownBytes; // the format that carries the file unchanged
    } cases[] = {
        {&bitmap, {"image/bmp", "image/png"}, "image/bmp"},
        {&icon, {"image/png", "image/bmp", "Delphi Icon"}, "Delphi Icon"},
        {&emf, {"image/emf", "image/png"}, "image/emf"},
        {&wmf, {"image/wmf", "image/png"}, "image/wmf"},
    };
    for (const auto &c : cases) {
        const std::unique_ptr<QMimeData> mime = PictureMimeData(*c.picture, face);
        EXPECT_EQ(mime->formats(), c.formats);
        EXPECT_EQ(mime->data(c.ownBytes).toStdString(), c.picture->Data());
        QImage shown;
        ASSERT_TRUE(shown.loadFromData(mime->data("image/png"), "PNG"));
        EXPECT_EQ(shown.size(), QSize(c.picture->Width(), c.picture->Height()));
    }
    // The icon's image shows the button face where the icon is transparent.
    QImage iconImage;
    iconImage.loadFromData(PictureMimeData(icon, face)->data("image/png"), "PNG");
    EXPECT_EQ(iconImage.pixel(0, 0), face.rgb());
}

TEST(Pictures, PasteTakesTheIconFirstThenTheFirstAcceptedFormat)
{
    const TGlyraPicture icon = fromCorpus("ico/python.ico");
    const TGlyraPicture emf = fromCorpus("emf/TestRoundRect.emf");

    QMimeData iconLast;
    iconLast.setData("image/png", pngOf(solid(3, 3, Qt::red)));
    iconLast.setData("Delphi Icon", QByteArray::fromStdString(icon.Data()));
    EXPECT_TRUE(ClipboardHasPicture(&iconLast));
    const TGlyraPicture pasted = PictureFromMimeData(&iconLast);
    EXPECT_EQ(pasted.Kind(), TPictureKind::Icon);
    EXPECT_EQ(pasted.Data(), icon.Data());

    // A browser's or screenshot tool's PNG pastes as a bitmap.
    QMimeData browser;
    browser.setData("text/html", "<img>");
    browser.setData("image/png", pngOf(solid(3, 2, Qt::red)));
    browser.setData("image/emf", QByteArray::fromStdString(emf.Data()));
    const TGlyraPicture png = PictureFromMimeData(&browser);
    EXPECT_EQ(png.Kind(), TPictureKind::Bitmap);
    EXPECT_EQ(png.SizeText(), "3 x 2");
    EXPECT_EQ(TGraphic(png).Image().pixel(1, 1), qRgb(255, 0, 0));

    // A picture another window of this process copied as image data.
    QMimeData sameProcess;
    sameProcess.setImageData(solid(4, 3, Qt::blue));
    EXPECT_TRUE(ClipboardHasPicture(&sameProcess));
    const TGlyraPicture fromImage = PictureFromMimeData(&sameProcess);
    EXPECT_EQ(fromImage.Kind(), TPictureKind::Bitmap);
    EXPECT_EQ(fromImage.SizeText(), "4 x 3");
    EXPECT_EQ(TGraphic(fromImage).Image().pixel(2, 1), qRgb(0, 0, 255));

    QMimeData metafileFirst;
    metafileFirst.setData("image/emf", QByteArray::fromStdString(emf.Data()));
    metafileFirst.setData("image/png", pngOf(solid(3, 2, Qt::red)));
    EXPECT_EQ(PictureFromMimeData(&metafileFirst).Kind(), TPictureKind::Metafile);

    // Damaged data in the first format gives way to the next one.
    QMimeData damaged;
    damaged.setData("image/bmp", "BM broken");
    damaged.setData("image/png", pngOf(solid(3, 2, Qt::red)));
    EXPECT_EQ(PictureFromMimeData(&damaged).SizeText(), "3 x 2");

    QMimeData text;
    text.setText("no picture");
    EXPECT_FALSE(ClipboardHasPicture(&text));
    try {
        PictureFromMimeData(&text);
        FAIL() << "no picture on the clipboard";
    } catch (const EInvalidGraphic &e) {
        EXPECT_STREQ(e.what(), "Invalid clipboard format");
    }
    TGlyraPicture none;
    EXPECT_FALSE(IconFromClipboard(&browser, none));
}

TEST(Pictures, ACopiedPictureComesBackFromTheClipboard)
{
    const TGlyraPicture icon = fromCorpus("ico/doublecmd.ico");
    CopyPictureToClipboard(icon, Qt::gray);
    TGlyraPicture back;
    ASSERT_TRUE(IconFromClipboard(QGuiApplication::clipboard()->mimeData(), back));
    EXPECT_EQ(back.Data(), icon.Data());
}

namespace {

// Mean absolute difference of two images' channels (0-255), and the share of
// pixels where some channel differs by more than 64.
struct Difference {
    double mean = 0;
    double farShare = 0;
};

Difference compare(const QImage &a, const QImage &b)
{
    Difference d;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return {255, 1};
    size_t far = 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            const int dr = std::abs(qRed(p) - qRed(q)), dg = std::abs(qGreen(p) - qGreen(q)),
                      db = std::abs(qBlue(p) - qBlue(q));
            sum += dr + dg + db;
            far += std::max({dr, dg, db}) > 64;
        }
    const double pixels = double(x.width()) * x.height();
    d.mean = sum / (3 * pixels);
    d.farShare = far / pixels;
    return d;
}

} // namespace

TEST(Pictures, EachCorpusMetafileDrawsLikeItsReference)
{
    // References: tests/data/rendered/README.md. Tolerance: a mean channel
    // difference under 1.5 and fewer than 1% of the pixels off by more than
    // 64, which lets font hinting move but not a shape, a colour or a line.
    const std::string dir = std::string(TOOLBOX_TEST_DATA) + "/rendered/";
    int compared = 0;
    for (const char *folder : {"emf", "wmf"}) {
        for (const auto &e : std::filesystem::directory_iterator(corpusFile(folder))) {
            const std::string name = e.path().filename().string();
            QImage reference;
            ASSERT_TRUE(reference.load(QString::fromStdString(dir + name + ".png"))) << name;
            TGlyraPicture picture;
            picture.LoadFromFile(e.path().string());
            const QImage drawn = RenderGraphic(TGraphic(picture), QSize(), Qt::white);
            const Difference d = compare(drawn, reference);
            EXPECT_LT(d.mean, 1.5) << name;
            EXPECT_LT(d.farShare, 0.01) << name;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 16);
}

TEST(Pictures, AnEnhancedMetafileSavedAsWmfIsAWindowsMetafileThatDrawsTheSame)
{
    TempDir dir;
    for (const auto &e : std::filesystem::directory_iterator(corpusFile("emf"))) {
        const std::string name = e.path().filename().string();
        TGlyraPicture emf;
        emf.LoadFromFile(e.path().string());
        const std::string out = dir.file(name + ".wmf");
        emf.SaveToFile(out);
        const std::string bytes = readAll(out);
        ASSERT_TRUE(IsPlaceableWmf(bytes)) << name;
        TGlyraPicture wmf;
        ASSERT_NO_THROW(wmf.LoadFromFile(out)) << name;
        EXPECT_EQ(wmf.Kind(), TPictureKind::Metafile);
        EXPECT_EQ(DefaultExtension(wmf.Kind()), "emf");
        EXPECT_NEAR(wmf.Width(), emf.Width(), 1) << name;
        EXPECT_NEAR(wmf.Height(), emf.Height(), 1) << name;
        // Saved again under .wmf, a Windows metafile is written unchanged.
        wmf.SaveToFile(dir.file("again.wmf"));
        EXPECT_EQ(readAll(dir.file("again.wmf")), bytes);
        // The same drawing, up to curves made into lines and 16-bit
        // coordinates: a mean difference under 6 per channel.
        const QSize size(emf.Width(), emf.Height());
        const QImage a = RenderGraphic(TGraphic(emf), QSize(), Qt::white);
        const QImage b = RenderGraphic(TGraphic(wmf), QSize(), Qt::white).scaled(size);
        EXPECT_LT(compare(a, b).mean, 6) << name;
    }
}

TEST(Pictures, AFigureBlownUpMillionsOfPixelsDrawsAtOnce)
{
    // check1.emf's world transform makes a polygon 8 million pixels across at
    // 64 x 128: Qt's rasterizer spent about a second on it, a file manager's
    // thumbnailer gives up after two. Cut to the output, it takes milliseconds
    // and draws the same.
    const TGraphic graphic(fromCorpus("emf/check1.emf"));
    const std::clock_t start = std::clock();
    const QImage drawn = RenderGraphic(graphic, QSize(64, 128), Qt::white);
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_LT(seconds, 0.3);
    EXPECT_EQ(drawn.size(), QSize(64, 128));
}
