#include "core/picture.h"

#include "core/bmpformat.h"
#include "core/iconformat.h"
#include "core/metaformat.h"

#include "toolbox/testing.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace glyra;
using toolbox::testing::readAll;
using toolbox::testing::TempDir;
using toolbox::testing::writeAll;

namespace {

std::string corpus(const std::string &folder)
{
    return std::string(TOOLBOX_TEST_DATA) + "/corpus/" + folder;
}

std::vector<std::string> filesIn(const std::string &folder)
{
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(corpus(folder)))
        out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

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
    for (const auto &c : cases) {
        const std::vector<std::string> files = filesIn(c.folder);
        EXPECT_EQ(files.size(), c.count) << c.folder;
        for (const std::string &f : files)
            EXPECT_EQ(loadError(f), c.error) << f;
    }
}
