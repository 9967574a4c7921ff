/*
 * Tests IniFile against real files in a temporary folder. Reads must treat section and key names
 * without regard to case, trim values, strip quotes and fall back to defaults. Writes must keep
 * comments, unknown keys, key spelling and line-ending style. Whole sections can be erased and
 * rewritten without disturbing the rest of the file. Writes inside beginUpdate/endUpdate reach the
 * file only once, and a write that cannot be saved raises IniFileError with a fixed message.
 */
#include "toolbox/inifile.h"

#include "toolbox/testing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace toolbox;
using toolbox::testing::readAll;
using toolbox::testing::TempDir;
using toolbox::testing::writeAll;

TEST(IniFile, ReadsWithDefaultsAndCaseInsensitiveNames)
{
    TempDir dir;
    // CRLF lines, spaces around "Width = 640 ", a quoted value with inner spaces, hex, a malformed
    // number and a negative number, one per key.
    writeAll(dir.file("a.ini"),
             "; comment\r\n[Display]\r\nItem_0=C:\\src\\a.pas\r\n  Width = 640 \r\nQuoted=\"  x  \"\r\n"
             "Hex=0x1F\r\nBad=12ab\r\nNeg=-7\r\nOn=5\r\nOff=0\r\n");
    IniFile ini(dir.file("a.ini"));
    EXPECT_EQ(ini.readString("display", "item_0", "?"), "C:\\src\\a.pas");
    EXPECT_EQ(ini.readString("DISPLAY", "ITEM_1", "none"), "none");
    EXPECT_EQ(ini.readString("Other", "Item_0", "none"), "none");
    EXPECT_EQ(ini.readInteger("Display", "width", 0), 640);
    EXPECT_EQ(ini.readString("Display", "Quoted", ""), "  x  ");
    EXPECT_EQ(ini.readInteger("Display", "Hex", 0), 31);
    // "12ab" is not a whole number, so the default 99 is returned.
    EXPECT_EQ(ini.readInteger("Display", "Bad", 99), 99);
    EXPECT_EQ(ini.readInteger("Display", "Neg", 0), -7);
    EXPECT_EQ(ini.readInteger("Display", "Missing", 42), 42);
    // Any nonzero integer reads as true.
    EXPECT_TRUE(ini.readBool("Display", "On", false));
    EXPECT_FALSE(ini.readBool("Display", "Off", true));
    EXPECT_TRUE(ini.readBool("Display", "Missing", true));
}

TEST(IniFile, WriteKeepsUnknownContentAndKeySpelling)
{
    TempDir dir;
    const std::string path = dir.file("a.ini");
    writeAll(path, "; keep me\r\n[Display]\r\nItem_0=old\r\nUnknown=1\r\n\r\n[Other]\r\nx=1\r\n");
    IniFile ini(path);
    // The key keeps its spelling from the file (Item_0), not the spelling passed in.
    ini.writeString("display", "ITEM_0", "new");
    ini.writeInteger("Display", "Width", 800);
    ini.writeBool("New\\Section", "Flag", true);
    // A new key goes after the section's last entry, before its blank line. A new section is
    // appended at the end with no blank line before it.
    EXPECT_EQ(readAll(path),
              "; keep me\r\n[Display]\r\nItem_0=new\r\nUnknown=1\r\nWidth=800\r\n\r\n[Other]\r\nx=1\r\n"
              "[New\\Section]\r\nFlag=1\r\n");
    // Another reader sees the same values.
    IniFile again(path);
    EXPECT_EQ(again.readString("Display", "item_0", ""), "new");
    EXPECT_TRUE(again.readBool("new\\section", "flag", false));
}

TEST(IniFile, EraseAndRewriteLeavesOtherSectionsByteForByte)
{
    TempDir dir;
    const std::string path = dir.file("tessaro.ini");
    const std::string before = "[Display]\r\nA=1\r\n[Display\\TfrmEditor.rxmruRepon]\r\nItem_0=x\r\nItem_1=y\r\n";
    const std::string after = "[Last]\r\nZ= spaced\r\n";
    writeAll(path, before + after);
    IniFile ini(path);
    // Erasing matches without regard to case and removes the header and its keys, while the
    // surrounding bytes stay as they were.
    ini.eraseSection("display\\tfrmeditor.RXMRUREPON");
    EXPECT_FALSE(ini.sectionExists("Display\\TfrmEditor.rxmruRepon"));
    EXPECT_EQ(readAll(path), "[Display]\r\nA=1\r\n" + after);
    ini.writeString("Display\\TfrmEditor.rxmruRepon", "Item_0", "b");
    EXPECT_EQ(readAll(path), "[Display]\r\nA=1\r\n" + after + "[Display\\TfrmEditor.rxmruRepon]\r\nItem_0=b\r\n");
}

TEST(IniFile, ListsKeysInFileOrder)
{
    TempDir dir;
    // The comment line and the line without '=' are not keys. "item_2" repeats "Item_2" without
    // regard to case, so it is listed once, at its first position.
    writeAll(dir.file("a.ini"), "[S]\nItem_2=c\n;x=no\nItem_0=a\nnot an entry\nitem_2=dup\nItem_1=b\n[T]\nq=1\n");
    IniFile ini(dir.file("a.ini"));
    EXPECT_EQ(ini.readSection("s"), (std::vector<std::string>{"Item_2", "Item_0", "Item_1"}));
    EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"S", "T"}));
    EXPECT_TRUE(ini.readSection("none").empty());
    // A file with bare line feeds keeps them.
    ini.writeString("T", "q", "2");
    // Only q's line changes, and the file's bare LF endings are kept.
    EXPECT_EQ(readAll(dir.file("a.ini")), "[S]\nItem_2=c\n;x=no\nItem_0=a\nnot an entry\nitem_2=dup\nItem_1=b\n[T]\nq=2\n");
}

TEST(IniFile, BatchedWritesTouchTheFileOnce)
{
    TempDir dir;
    const std::string path = dir.file("a.ini");
    IniFile ini(path);
    ini.beginUpdate();
    ini.writeString("S", "a", "1");
    ini.writeString("S", "b", "2");
    // During a batch nothing has reached the file yet.
    EXPECT_EQ(readAll(path), "");
    ini.endUpdate();
    EXPECT_EQ(readAll(path), "[S]\r\na=1\r\nb=2\r\n");
    // Outside a batch, each change is saved at once.
    ini.deleteKey("s", "A");
    EXPECT_EQ(readAll(path), "[S]\r\nb=2\r\n");
}

TEST(IniFile, FailedWriteRaisesUnableToWrite)
{
    TempDir dir;
    const std::string folder = dir.file("ro");
    ::mkdir(folder.c_str(), 0555);
    const std::string path = folder + "/x.ini";
    IniFile ini(path);
    // Root bypasses the permission check, so a path whose parent folders do not exist is used to
    // force the failure instead.
    if (::geteuid() == 0) {
        // root ignores folder permissions; a folder that does not exist fails for everyone.
        IniFile missing(dir.file("no/such/folder/x.ini"));
        try {
            missing.writeString("S", "k", "v");
            FAIL() << "no error";
        } catch (const IniFileError &e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.file("no/such/folder/x.ini"));
        }
        return;
    }
    try {
        ini.writeString("S", "k", "v");
        FAIL() << "no error";
    } catch (const IniFileError &e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
}
