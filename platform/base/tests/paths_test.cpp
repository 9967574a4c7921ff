/*
 * Tests the path helpers: unique, empty temporary files; the program folder with its override;
 * where the Windows directory is placed; path joining; and how the settings and catalogue folders
 * are chosen. The choice depends on whether the program folder is writable or marked as installed,
 * and on the XDG variables. Environment variables changed by a test are restored afterwards.
 */
#include "toolbox/paths.h"

#include "toolbox/testing.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sys/stat.h>

using namespace toolbox;
using toolbox::testing::TempDir;

TEST(Paths, TempFileNamesAreNewEmptyAndUnique)
{
    TempDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        const std::string path = tempFileName(dir.path(), "glyra");
        // The name is the first three characters of the prefix, four uppercase hex digits and
        // ".tmp", inside the given folder.
        ASSERT_TRUE(std::regex_match(path, std::regex(dir.path() + "/gly[0-9A-F]{4}\\.tmp"))) << path;
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        // Each of the 200 calls must produce a name not handed out before, since every file
        // created still exists.
        EXPECT_TRUE(names.insert(path).second) << "reused " << path;
    }
    // A folder that does not exist raises system_error instead of returning a name.
    EXPECT_THROW(tempFileName(dir.file("missing"), "x"), std::system_error);
}

TEST(Paths, ProgramFolderAndWindowsDirectory)
{
    EXPECT_FALSE(programFolder().empty());
    EXPECT_NE(programFolder().back(), '/');
    setProgramFolder("/tmp/somewhere");
    EXPECT_EQ(programFolder(), "/tmp/somewhere");
    // An empty folder cancels the override and restores the default.
    setProgramFolder("");
    EXPECT_NE(programFolder(), "/tmp/somewhere");

    TempDir dir;
    ::setenv("WINDIR", dir.file("win").c_str(), 1);
    // WINDIR is used as given, and the folder is created, as the stat below checks.
    EXPECT_EQ(windowsDirectory(), dir.file("win"));
    struct stat st;
    EXPECT_EQ(::stat(dir.file("win").c_str(), &st), 0);
    ::unsetenv("WINDIR");
    const char *oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = oldXdg ? oldXdg : "";
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // Without WINDIR, the location falls back to "toolbox" under XDG_CONFIG_HOME.
    EXPECT_EQ(windowsDirectory(), dir.path() + "/toolbox");
    if (oldXdg)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(joinPath("/a", "b"), "/a/b");
}

TEST(Paths, UserFilesFolderChoice)
{
    struct Case {
        const char *name;
        UserFilesContext context;
        UserFiles kind;
        std::string expected;
    };
    // A writable program folder wins for both kinds. Otherwise Settings goes to the config folder
    // plus "toolbox" and Catalogue to the data folder plus "glyra", with a trailing slash
    // tolerated. When the XDG values are empty or relative, the fallbacks are ~/.config and
    // ~/.local/share.
    const Case cases[] = {
        {"writable program folder", {"/opt/tb/bin", true, "/x/cfg", "/x/data", "/home/u"}, UserFiles::Settings,
         "/opt/tb/bin"},
        {"writable program folder, catalogue", {"/opt/tb/bin", true, "", "", "/home/u"}, UserFiles::Catalogue,
         "/opt/tb/bin"},
        {"read-only, XDG set", {"/usr/bin", false, "/x/cfg/", "/x/data", "/home/u"}, UserFiles::Settings,
         "/x/cfg/toolbox"},
        {"read-only, XDG set, catalogue", {"/usr/bin", false, "/x/cfg", "/x/data", "/home/u"}, UserFiles::Catalogue,
         "/x/data/glyra"},
        {"read-only, XDG unset", {"/usr/bin", false, "", "", "/home/u"}, UserFiles::Settings,
         "/home/u/.config/toolbox"},
        {"read-only, XDG unset, catalogue", {"/usr/bin", false, "", "", "/home/u"}, UserFiles::Catalogue,
         "/home/u/.local/share/glyra"},
        {"relative XDG values are ignored", {"/usr/bin", false, "cfg", "data", "/home/u"}, UserFiles::Catalogue,
         "/home/u/.local/share/glyra"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseUserFilesFolder(c.kind, c.context), c.expected) << c.name;
}

TEST(Paths, InstalledCopyUsesTheUsersFolders)
{
    // Writable (we may be root), but marked as installed: the per-user folders win.
    TempDir dir;
    ::mkdir(dir.file("bin").c_str(), 0755);
    ::mkdir(dir.file("share").c_str(), 0755);
    ::mkdir(dir.file("share/toolbox").c_str(), 0755);
    const char *oldCfg = std::getenv("XDG_CONFIG_HOME");
    const char *oldData = std::getenv("XDG_DATA_HOME");
    const std::string savedCfg = oldCfg ? oldCfg : "", savedData = oldData ? oldData : "";
    ::setenv("XDG_CONFIG_HOME", dir.file("cfg").c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);

    setProgramFolder(dir.file("bin"));
    // The program folder is writable and not yet marked, so it is used directly.
    EXPECT_EQ(userFilesFolder(UserFiles::Settings), dir.file("bin"));
    // The INSTALLED marker under share/toolbox beside bin switches to the per-user folders, even
    // though bin stays writable.
    toolbox::testing::writeAll(dir.file("share/toolbox/INSTALLED"), "installed\n");
    EXPECT_EQ(userFilesFolder(UserFiles::Settings), dir.file("cfg/toolbox"));
    EXPECT_EQ(userFilesFolder(UserFiles::Catalogue), dir.file("data/glyra"));
    struct stat st;
    ASSERT_EQ(::stat(dir.file("data/glyra").c_str(), &st), 0);
    // The per-user data folder is created private to its owner (0700).
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    setProgramFolder("");

    // Restores or removes each variable as it was before the test.
    if (oldCfg) ::setenv("XDG_CONFIG_HOME", savedCfg.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
    if (oldData) ::setenv("XDG_DATA_HOME", savedData.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}
