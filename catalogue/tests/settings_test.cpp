/*
 * Checks the reading and writing of the program's ini settings against files in a temporary
 * folder. A missing file makes ReadSettings return false and leaves the passed structure as it
 * was. A present file is parsed value by value: Lang keeps only its low byte, WDiv accepts a hex
 * number, an unknown view style falls back to 0, and absent keys keep their defaults.
 * WriteSettings keeps the sections it does not own and writes only a fixed set of option keys,
 * after the placement section. A path it cannot write raises IniFileError.
 */
#include "glyra/settings.h"

#include "toolbox/inifile.h"
#include "toolbox/testing.h"

#include <gtest/gtest.h>

using namespace glyra;
using toolbox::testing::readAll;
using toolbox::testing::TempDir;
using toolbox::testing::writeAll;

TEST(CatalogueSettings, MissingFileReadsNothing)
{
    TempDir dir;
    GlyraSettings s;
    // A value that differs from any default, so the check shows the missing file left it
    // untouched.
    s.WDiv = 1;
    EXPECT_FALSE(ReadSettings(dir.file("glyra.ini"), s));
    EXPECT_EQ(s.WDiv, 1);
}

TEST(CatalogueSettings, DefaultsAndValues)
{
    TempDir dir;
    // Lang=260 is 256 + 4, so keeping the low byte gives 4. WDiv=0x20 is read as hex and gives 32.
    writeAll(dir.file("glyra.ini"), "[Lang]\r\nLang=260\r\n[Options]\r\nFitPreviewImage=5\r\nWDiv=0x20\r\n"
                                    "MultipleViewStyle=7\r\nShowHourGlassCursor=0\r\n");
    GlyraSettings s;
    ASSERT_TRUE(ReadSettings(dir.file("glyra.ini"), s));
    EXPECT_EQ(s.Lang, 4) << "only the low byte counts";
    EXPECT_TRUE(s.FitPreviewImage) << "non-zero is true";
    EXPECT_EQ(s.WDiv, 32);
    EXPECT_EQ(s.MultipleViewStyle, 0) << "unknown styles show large icons";
    EXPECT_FALSE(s.ShowHourGlassCursor);
    // These three keys are absent from the file, so the checks see their defaults.
    EXPECT_TRUE(s.CenterPreviewImage);
    EXPECT_TRUE(s.ShowSmallProgressBar);
    EXPECT_EQ(s.HDiv, 95);
}

TEST(CatalogueSettings, WritesOnlyTheExitKeysAfterThePlacement)
{
    TempDir dir;
    writeAll(dir.file("glyra.ini"), "[Lang]\r\nLang=1\r\n");
    GlyraSettings s;
    s.Lang = 2;                   // never written
    s.CenterPreviewImage = false; // never written
    s.FitPreviewImage = true;
    s.MultipleViewStyle = 2;
    s.WDiv = 200;
    FormPlacementValues placement;
    placement.NormPos[0] = 10;
    placement.NormPos[1] = 20;
    placement.NormPos[2] = 584;
    placement.NormPos[3] = 399;
    WriteSettings(dir.file("glyra.ini"), s, &placement);
    // The existing Lang section stays as it was, and Placement is inserted before Options. Lang
    // and CenterPreviewImage are skipped even though they were changed. ShowSmallProgressBar and
    // HDiv are written from their defaults, and the placement keys other than NormPos are written
    // from FormPlacementValues' defaults.
    EXPECT_EQ(readAll(dir.file("glyra.ini")),
              "[Lang]\r\nLang=1\r\n"
              "[Placement]\r\nFlags=0\r\nShowCmd=1\r\nMinMaxPos=-1,-1,-1,-1\r\nNormPos=10,20,584,399\r\nVisible=1\r\n"
              "[Options]\r\nFitPreviewImage=1\r\nMultipleViewStyle=2\r\nShowSmallProgressBar=1\r\nWDiv=200\r\nHDiv=95\r\n");

    toolbox::IniFile ini(dir.file("glyra.ini"));
    FormPlacementValues back;
    ASSERT_TRUE(ReadPlacement(ini, kPlacementSection, back));
    EXPECT_EQ(back.NormPos[2], 584);
    FormPlacementValues none;
    // Only the main placement was written, so the view section is absent and ReadPlacement reports
    // false.
    EXPECT_FALSE(ReadPlacement(ini, kViewPlacementSection, none));
}

TEST(CatalogueSettings, UnwritableFileRaisesTheProfileError)
{
    TempDir dir;
    // The folder does not exist, so the write cannot succeed.
    const std::string path = dir.file("missing-folder/glyra.ini");
    try {
        WriteSettings(path, GlyraSettings());
        ADD_FAILURE() << "no error";
    } catch (const toolbox::IniFileError &e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
}
