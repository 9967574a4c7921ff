// glyra-tool thumbnail, run as a separate process as a file manager runs it.
#include "toolbox/testing.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

using toolbox::testing::readAll;
using toolbox::testing::TempDir;
using toolbox::testing::writeAll;

namespace {

// Result of one run of the tool: its exit code, or -1 when the process did not exit normally (for
// example when a signal ended it), and everything it wrote to standard error.
struct ToolRun {
    int code = -1;
    std::string err;
};

// Runs the tool through the shell, with each argument wrapped in single quotes so paths with
// spaces pass as one word.
ToolRun thumbnail(const std::vector<std::string> &args, const TempDir &scratch)
{
    std::string cmd = std::string("'") + GLYRA_TOOL + "' thumbnail";
    for (const std::string &a : args)
        cmd += " '" + a + "'";
    const std::string errFile = scratch.file("stderr");
    // The `2>` redirection truncates the "stderr" file in the scratch folder on every run, so
    // `err` holds only this run's messages. The directory count below leaves that file out.
    cmd += " 2>'" + errFile + "'";
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status rather than the exit code, so WEXITSTATUS unpacks it.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readAll(errFile)};
}

std::string picture(const std::string &name)
{
    return std::string(GLYRA_PICTURES) + "/" + name;
}

} // namespace

// Sizes worked out from the files' headers: a placeable WMF's box and units per
// inch, an EMF's frame, an icon's directory, a bitmap's header.
TEST(GlyraToolThumbnail, FitsIntoTheSizeKeepingTheAspect)
{
    // Worked example: the EMF frame of 6921 × 20306 at size 256 gives a scale of 256/20306, so its
    // width is 6921 × 256 / 20306 = 87.25, rounded to 87. At size 64 that is 21.8, rounded to 22.
    // pal8.bmp at 64 gives 64 × 64 / 127 = 32.25, so 32. At 256 its scale would be above 1, so the
    // bitmap keeps 127 × 64.
    struct Case {
        const char *file;
        int size;
        QSize expected;
    } cases[] = {
        {"corpus/wmf/TestRoundRect.wmf", 256, {256, 188}}, // 120 x 87.9 at 96 dpi, enlarged: a drawing
        {"corpus/emf/TestRestoreDC.emf", 256, {87, 256}},  // frame 6921 x 20306
        {"corpus/emf/TestRestoreDC.emf", 64, {22, 64}},
        {"corpus/ico/doublecmd.ico", 48, {48, 48}},        // its 48-pixel image
        {"corpus/ico/doublecmd.ico", 100, {100, 100}},     // shrunk from the 128-pixel one
        {"corpus/ico/hopper.ico", 256, {16, 16}},          // one 16-pixel image: not enlarged
        {"pal8.bmp", 64, {64, 32}},                        // 127 x 64
        {"pal8.bmp", 256, {127, 64}},
    };
    TempDir dir;
    for (const Case &c : cases) {
        const std::string out = dir.file("thumb.png");
        // Removing the previous case's thumbnail makes sure the size checked below comes from this
        // run.
        std::filesystem::remove(out);
        const ToolRun r = thumbnail({"-s", std::to_string(c.size), picture(c.file), out}, dir);
        // ASSERT stops at the first failed run and shows the tool's message, since a missing
        // output would only give a confusing size mismatch.
        ASSERT_EQ(r.code, 0) << c.file << ": " << r.err;
        // A file that is missing or is not a PNG loads as a null image, whose size matches no
        // expected case.
        const QImage image(QString::fromStdString(out), "PNG");
        EXPECT_EQ(image.size(), c.expected) << c.file << " at " << c.size;
    }
}

TEST(GlyraToolThumbnail, TransparentPartsStayTransparent)
{
    TempDir dir;
    // The circle of drawing.wmf leaves its top-left corner empty; doublecmd's
    // icon has transparent corners.
    for (const char *file : {"corpus/wmf/drawing.wmf", "corpus/ico/doublecmd.ico"}) {
        const std::string out = dir.file("thumb.png");
        ASSERT_EQ(thumbnail({"-s", "128", picture(file), out}, dir).code, 0) << file;
        const QImage image(QString::fromStdString(out), "PNG");
        // Without an alpha channel, every pixel reads as opaque and the corner check could not
        // pass.
        ASSERT_TRUE(image.hasAlphaChannel()) << file;
        // The corner must be fully transparent and the centre fully opaque.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << file;
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255) << file;
    }
}

TEST(GlyraToolThumbnail, DamagedOrForeignFilesFailAndWriteNothing)
{
    TempDir dir;
    // The name ends in .emf, but the content matches no kind, so the file is rejected as foreign
    // rather than as a damaged metafile.
    writeAll(dir.file("text.emf"), "not a picture at all");
    const std::string wmf = readAll(picture("corpus/wmf/drawing.wmf"));
    // The first half of a valid WMF still has its header, so it is taken for a metafile and fails
    // only when it is decoded.
    writeAll(dir.file("half.wmf"), wmf.substr(0, wmf.size() / 2));
    struct Case {
        std::string file;
        int code;
        std::string err;
    } cases[] = {
        {dir.file("text.emf"), 6, "glyra-tool: " + dir.file("text.emf") + ": not a bitmap, icon or metafile\n"},
        {dir.file("half.wmf"), 6, "glyra-tool: " + dir.file("half.wmf") + ": Metafile is not valid\n"},
        {picture("corpus/ico-bad/invalid.1.ico"), 6,
         "glyra-tool: " + picture("corpus/ico-bad/invalid.1.ico") + ": Icon image is not valid\n"},
        {picture("corpus/bmp-bad/reallybig.bmp"), 6,
         "glyra-tool: " + picture("corpus/bmp-bad/reallybig.bmp") + ": Bitmap image is not valid\n"},
        {dir.file("missing.ico"), 3, "glyra-tool: Cannot open file " + dir.file("missing.ico") + "\n"},
        {dir.path(), 6, "glyra-tool: " + dir.path() + ": not a regular file\n"},
    };
    for (const Case &c : cases) {
        const std::string out = dir.file("thumb.png");
        const ToolRun r = thumbnail({"-s", "128", c.file, out}, dir);
        EXPECT_EQ(r.code, c.code) << c.file;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(out)) << c.file;
    }
    // Only the thumbnail and the files made above are in the folder: no
    // temporary file was left.
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.path().filename() != "stderr";
    EXPECT_EQ(files, 2u);
}

TEST(GlyraToolThumbnail, CommandLineErrorsAreUsageErrors)
{
    // Every case here must end with exit code 2 before any output is made. A wrong argument count
    // or option prints only the usage line. A size that is not 1 to 2048 digits-only, such as
    // "12x", names the bad text.
    TempDir dir;
    const std::string in = picture("pal8.bmp"), out = dir.file("t.png");
    const std::string usage = "usage: glyra-tool thumbnail -s SIZE INPUT OUTPUT.png\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{in, out}, usage},
        {{"-s", "128", in}, usage},
        {{"-x", "128", in, out}, usage},
        {{"-s", "0", in, out}, "glyra-tool: not a thumbnail size (1 to 2048): 0\n"},
        {{"-s", "4096", in, out}, "glyra-tool: not a thumbnail size (1 to 2048): 4096\n"},
        {{"-s", "12x", in, out}, "glyra-tool: not a thumbnail size (1 to 2048): 12x\n"},
    };
    for (const Case &c : cases) {
        const ToolRun r = thumbnail(c.args, dir);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}
