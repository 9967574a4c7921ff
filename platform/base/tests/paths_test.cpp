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
        ASSERT_TRUE(std::regex_match(path, std::regex(dir.path() + "/gly[0-9A-F]{4}\\.tmp"))) << path;
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_TRUE(names.insert(path).second) << "reused " << path;
    }
    EXPECT_THROW(tempFileName(dir.file("missing"), "x"), std::system_error);
}

TEST(Paths, ProgramFolderAndWindowsDirectory)
{
    EXPECT_FALSE(programFolder().empty());
    EXPECT_NE(programFolder().back(), '/');
    setProgramFolder("/tmp/somewhere");
    EXPECT_EQ(programFolder(), "/tmp/somewhere");
    setProgramFolder("");
    EXPECT_NE(programFolder(), "/tmp/somewhere");

    TempDir dir;
    ::setenv("WINDIR", dir.file("win").c_str(), 1);
    EXPECT_EQ(windowsDirectory(), dir.file("win"));
    struct stat st;
    EXPECT_EQ(::stat(dir.file("win").c_str(), &st), 0);
    ::unsetenv("WINDIR");
    const char *oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = oldXdg ? oldXdg : "";
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(windowsDirectory(), dir.path() + "/toolbox");
    if (oldXdg)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(joinPath("/a", "b"), "/a/b");
}
