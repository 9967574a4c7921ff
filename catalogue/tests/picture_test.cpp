/*
 * Checks catalogue pictures against a corpus of BMP, ICO, EMF and WMF files kept under
 * TOOLBOX_TEST_DATA. Small helpers build corpus paths, list a folder's files in sorted order and
 * turn one load into its exception text, or an empty string when it succeeds. The tests cover
 * several behaviours: extensions choosing the kind, default extensions and save filters,
 * fit-and-centre rectangles and temporary file names. They also cover size texts, bitmap decoding
 * across encodings, byte-for-byte save round trips and which image of an icon is drawn.
 */
#include "glyra/picture.h"

#include "glyra/bmpformat.h"
#include "glyra/fileio.h"
#include "glyra/iconformat.h"
#include "glyra/metaformat.h"

#include "toolbox/testing.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace glyra;
using toolbox::testing::readAll;
using toolbox::testing::TempDir;
using toolbox::testing::writeAll;

namespace {

// With an empty folder the result ends in "/corpus/", so callers can append a path such as
// "bmp/pal8.bmp" themselves.
std::string corpus(const std::string &folder)
{
    return std::string(TOOLBOX_TEST_DATA) + "/corpus/" + folder;
}

std::vector<std::string> filesIn(const std::string &folder)
{
    // directory_iterator gives no fixed order, so the list is sorted to keep failures and counts
    // reproducible.
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(corpus(folder)))
        out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A fresh picture is used for each call, so one failed load cannot affect the next; any
// std::exception becomes its what() text, and success gives "", the value the good folders expect.
std::string loadError(const std::string &path)
{
    TGlyraPicture picture;
    try {
        picture.LoadFromFile(path);
    } catch (const std::exception &e) {
        return e.what();
    }
    return "";
}

} // namespace

// The counts catch files that go missing or are added to a folder without the test noticing; each
// bad folder's files must all fail with the one message of their kind.
TEST(PictureFiles, EveryGoodCorpusPictureLoadsAndEveryBadOneIsRefusedWithItsKindsText)
{
    const struct {
        const char *folder;
        const char *error; // "" for the good folders
        size_t count;
    } cases[] = {
        {"bmp", "", 23},
        {"ico", "", 7},
        {"emf", "", 10},
        {"wmf", "", 6},
        {"bmp-bad", "Bitmap image is not valid", 14},
        {"ico-bad", "Icon image is not valid", 4},
        {"wmf-bad", "Metafile is not valid", 2},
    };
    // Every file in a folder is compared with the same expected error, and the file path is
    // streamed so a failure names it.
    for (const auto &c : cases) {
        const std::vector<std::string> files = filesIn(c.folder);
        EXPECT_EQ(files.size(), c.count) << c.folder;
        for (const std::string &f : files)
            EXPECT_EQ(loadError(f), c.error) << f;
    }
}

TEST(PictureFiles, ExtensionsPickTheKindAndAnUnknownOneNamesItself)
{
    TempDir dir;
    // The same bitmap bytes are written under several names, so only the extension can decide what
    // happens.
    const std::string bmp = readAll(corpus("bmp") + "/pal8.bmp");
    writeAll(dir.file("photo.BMP"), bmp);
    writeAll(dir.file("photo.gif"), bmp);
    writeAll(dir.file("photo"), bmp);
    TGlyraPicture picture;
    // The upper-case ".BMP" still loads as a bitmap, so the extension is matched without regard to
    // case.
    picture.LoadFromFile(dir.file("photo.BMP"));
    EXPECT_EQ(picture.Kind(), TPictureKind::Bitmap);
    EXPECT_EQ(loadError(dir.file("photo.gif")), "Unknown picture file extension (.gif)");
    // A name with no extension still gets the parentheses and the dot in its message.
    EXPECT_EQ(loadError(dir.file("photo")), "Unknown picture file extension (.)");
    // A bitmap's bytes under .ico are checked as an icon.
    writeAll(dir.file("photo.ico"), bmp);
    EXPECT_EQ(loadError(dir.file("photo.ico")), "Icon image is not valid");
}

TEST(PictureFiles, DefaultExtensionAndSaveFilterOfEachKind)
{
    const struct {
        TPictureKind kind;
        const char *extension;
        const char *filter;
    } cases[] = {
        {TPictureKind::Bitmap, "bmp", "Bitmaps (*.bmp)|*.bmp"},
        {TPictureKind::Icon, "ico", "Icons (*.ico)|*.ico"},
        {TPictureKind::Metafile, "emf",
         "All (*.emf;*.wmf)|*.emf;*.wmf|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf"},
    };
    // Metafiles default to emf, and their filter lists both metafile extensions together before
    // each one alone.
    for (const auto &c : cases) {
        EXPECT_EQ(DefaultExtension(c.kind), c.extension);
        EXPECT_EQ(SaveFilter(c.kind), c.filter);
    }
    // A metafile read from a .wmf file still defaults to emf.
    TGlyraPicture wmf;
    wmf.LoadFromFile(corpus("wmf") + "/TestLineTo.wmf");
    EXPECT_EQ(DefaultExtension(wmf.Kind()), "emf");
}

TEST(PictureFiles, FitAndCenterShrinksButNeverEnlargesAndNeverStartsOutside)
{
    // W and H are the space and w and h the picture; fit shrinks and center centres, and the
    // expected rectangle reads x, y, width, height.
    const struct {
        int W, H, w, h;
        bool fit, center;
        TFitRect expected;
    } cases[] = {
        {100, 50, 200, 100, true, true, {0, 0, 100, 50}},
        {100, 50, 40, 20, true, true, {30, 15, 40, 20}},
        {100, 50, 300, 30, false, true, {0, 10, 300, 30}},
        {100, 50, 300, 30, true, false, {0, 0, 100, 10}},
        {32, 32, 64, 16, true, true, {0, 12, 32, 8}},
        {32, 32, 10, 200, true, true, {15, 0, 1, 32}},
        // Products beyond 32 bits must not wrap.
        {60000, 60000, 100000, 90000, true, true, {0, 3000, 60000, 54000}},
    };
    // Worked cases: 64 x 16 in 32 x 32 halves to 32 x 8, with y = (32 - 8) / 2 = 12. For 10 x 200
    // the width becomes 10 * 32 / 200 = 1, with x = (32 - 1) / 2 = 15. For 300 x 30 unfitted in
    // 100 x 50, x would be -100 and stays 0. For 100000 x 90000 in 60000, 90000 * 60000 = 5.4e9
    // exceeds 32 bits, giving a height of 54000 and y = 3000.
    for (const auto &c : cases)
        EXPECT_EQ(FitAndCenter(c.W, c.H, c.w, c.h, c.fit, c.center), c.expected)
            << c.W << "x" << c.H << " " << c.w << "x" << c.h;
}

TEST(PictureFiles, TrailingSlashAndTemporaryFileNames)
{
    // An empty path stays empty, and a slash is added only when the path does not already end in
    // one.
    EXPECT_EQ(AddTrailingBackslash(""), "");
    EXPECT_EQ(AddTrailingBackslash("/a/b"), "/a/b/");
    EXPECT_EQ(AddTrailingBackslash("/a/b/"), "/a/b/");
    TempDir dir;
    // Two calls in the same directory must give different names, and each call creates its file as
    // it names it.
    const std::string a = MakeTempFileName(dir.path()), b = MakeTempFileName(dir.path());
    EXPECT_NE(a, b);
    for (const std::string &name : {a, b}) {
        const std::string base = std::filesystem::path(name).filename().string();
        // Eleven characters: "gly", four more, then ".tmp".
        EXPECT_EQ(base.size(), 11u) << base;
        EXPECT_EQ(base.substr(0, 3), "gly");
        EXPECT_EQ(base.substr(7), ".tmp");
        EXPECT_TRUE(std::filesystem::exists(name));
        EXPECT_EQ(std::filesystem::file_size(name), 0u);
    }
    // A directory that does not exist makes the call throw EFCreateError instead of returning a
    // name.
    EXPECT_THROW(MakeTempFileName(dir.file("missing")), EFCreateError);
}

TEST(PictureFiles, SizeTextOfEachKind)
{
    const struct {
        const char *file;
        const char *text;
    } cases[] = {
        {"bmp/pal8.bmp", "127 x 64"},
        {"bmp/pal8topdown.bmp", "127 x 64"},
        {"bmp/pal8os2.bmp", "127 x 64"},
        // The image drawn: the 32-bit 32 x 32 one of three.
        {"ico/python.ico", "32 x 32"},
        {"ico/hopper_256x256.ico", "256 x 256"},
        // Metafiles on a 96-dpi display: 50 mm, and 8118 / 1440 inch.
        {"emf/TestRoundRect.emf", "189 x 189"},
        {"wmf/TestLineTo.wmf", "541 x 536"},
    };
    for (const auto &c : cases) {
        TGlyraPicture picture;
        // corpus("") ends in a slash, so each case's file already carries its folder.
        picture.LoadFromFile(corpus("") + c.file);
        EXPECT_EQ(picture.SizeText(), c.text) << c.file;
    }
}

TEST(PictureFiles, EveryEncodingOfTheSameBitmapDecodesToTheSamePixels)
{
    // The suite holds one picture in many encodings: files of one palette
    // must decode identically.
    const std::vector<std::vector<std::string>> groups = {
        {"pal8.bmp", "pal8-0.bmp", "pal8os2.bmp", "pal8rle.bmp", "pal8topdown.bmp", "pal8v4.bmp", "pal8v5.bmp"},
        {"pal4.bmp", "pal4rle.bmp"},
        {"rgb24.bmp", "rgb24pal.bmp", "rgb32.bmp", "rgb32bf.bmp"},
        {"rgb16.bmp"},
    };
    // The 24-bit file is the reference that every group is measured against below.
    TDecodedImage rgb24;
    ASSERT_TRUE(DecodeBmpFile(readAll(corpus("bmp") + "/rgb24.bmp"), rgb24));
    for (const auto &group : groups) {
        TDecodedImage first;
        // The first file of each group sets the pixels that the rest of its group must match
        // exactly.
        ASSERT_TRUE(DecodeBmpFile(readAll(corpus("bmp") + "/" + group[0]), first));
        EXPECT_EQ(first.width, 127);
        EXPECT_EQ(first.height, 64);
        for (const std::string &f : group) {
            TDecodedImage image;
            ASSERT_TRUE(DecodeBmpFile(readAll(corpus("bmp") + "/" + f), image)) << f;
            EXPECT_EQ(image.pixels, first.pixels) << f << " differs from " << group[0];
        }
        // Every encoding is close to the 24-bit original (palettes and
        // dithering move single pixels, not the picture).
        double difference = 0;
        // Sums the absolute red, green and blue differences, taken at bit shifts 0, 8 and 16, over
        // every pixel against the 24-bit decode.
        for (size_t k = 0; k < first.pixels.size(); ++k)
            for (int shift : {0, 8, 16})
                difference += std::abs(int(first.pixels[k] >> shift & 0xFF) - int(rgb24.pixels[k] >> shift & 0xFF));
        // Dividing by three times the pixel count gives the mean difference per channel, from 0 to
        // 255; the 4-bit group is allowed 80 and the others 20.
        difference /= 3.0 * first.pixels.size();
        EXPECT_LT(difference, group[0] == "pal4.bmp" ? 80 : 20) << group[0];
    }
    // The top-left pixel of the picture, read from rgb24.bmp by hand: the
    // last row in the file, first three bytes.
    const std::string raw = readAll(corpus("bmp") + "/rgb24.bmp");
    // 54 bytes of headers (a 14-byte file header and a 40-byte info header) come before the rows.
    // Each row holds 127 * 3 = 381 bytes, padded to 384, a multiple of 4. Rows are stored
    // bottom-up, so row 63, the last in the file, is the top of the picture.
    const size_t topLeft = 54 + 63 * 384;
    // The file stores blue, green, red, and the decoded pixel is expected as opaque 0xFFRRGGBB
    // built from those three bytes.
    EXPECT_EQ(rgb24.pixels[0], 0xFF000000u | uint32_t(uint8_t(raw[topLeft + 2])) << 16 |
                                   uint32_t(uint8_t(raw[topLeft + 1])) << 8 | uint8_t(raw[topLeft]));
}

TEST(PictureFiles, IconsAndMetafilesRoundTripByteForByte)
{
    TempDir dir;
    // Each file of the four good folders, bitmaps included, must save back to exactly the bytes it
    // was loaded from.
    for (const char *folder : {"ico", "emf", "wmf", "bmp"}) {
        for (const std::string &f : filesIn(folder)) {
            TGlyraPicture picture;
            picture.LoadFromFile(f);
            const std::string out = dir.file(std::filesystem::path(f).filename().string());
            picture.SaveToFile(out);
            EXPECT_EQ(readAll(out), readAll(f)) << f;
        }
    }
}

TEST(PictureFiles, TheIconImageDrawnHasTheDisplaysDepthThenTheIconSize)
{
    // index is the image ChooseIconImage must pick with its default depth; width and bits describe
    // that image.
    const struct {
        const char *file;
        size_t index;
        int width, bits;
    } cases[] = {
        {"doublecmd.ico", 2, 32, 32},    // 16..128 and a 256 PNG, all 32-bit
        {"pillow.ico", 2, 32, 32},       // the PNG comes first
        {"modern-install-blue-full.ico", 6, 32, 32}, // 4-, 8- and 32-bit images
        {"hopper_256x256.ico", 0, 256, 24},
        {"black_and_white.ico", 0, 16, 1},
    };
    for (const auto &c : cases) {
        const std::string data = readAll(corpus("ico") + "/" + c.file);
        std::vector<TIconImage> images;
        ASSERT_TRUE(ParseIconFile(data, images)) << c.file;
        // Called without a depth, the choice prefers the display's depth, then the size nearest
        // the icon size, as the cases show.
        const size_t chosen = ChooseIconImage(images);
        EXPECT_EQ(chosen, c.index) << c.file;
        EXPECT_EQ(images[chosen].width, c.width) << c.file;
        EXPECT_EQ(images[chosen].bitCount, c.bits) << c.file;
    }
    // On an 8-bit display the 8-bit image nearest 32 x 32 wins.
    std::vector<TIconImage> images;
    ASSERT_TRUE(ParseIconFile(readAll(corpus("ico") + "/modern-install-blue-full.ico"), images));
    // With a depth of 8 passed in, the same file yields image 3 instead of the 32-bit image 6.
    EXPECT_EQ(ChooseIconImage(images, 8), 3u);
}
