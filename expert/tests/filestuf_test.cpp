// File enumeration: file-specification items, masks, default extensions, the walk
// order and what the walk leaves out.
#include "trovix/filestuf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace trovix;
namespace fs = std::filesystem;

namespace {

// Builds a tree with an extensionless "x", an upper-case UP.PAS, a .txt file, a hidden file,
// nested subdirectories and a .git directory, so the walk's inclusions and exclusions can be
// checked.
class TrovixFileStuf : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/filestuf-XXXXXX";
        Root = mkdtemp(tmpl);
        for (const char *f : {"b.pas", "a.pas", "a.dpr", "c.inc", "x", "x1.pas", "xy.pas", "UP.PAS", "notes.txt",
                              ".hidden.pas", "sub/s.pas", "sub/deeper/d.pas", "sub/s.inc", "zz/z.pas",
                              ".git/h.pas"})
            Touch(f);
    }
    void TearDown() override { fs::remove_all(Root); }
    void Touch(const std::string &rel)
    {
        fs::create_directories(fs::path(Root + "/" + rel).parent_path());
        std::ofstream(Root + "/" + rel) << "x";
    }
    // Found names relative to the root.
    std::vector<std::string> Specs(const std::string &specs, const std::string &exts, bool descend)
    {
        std::vector<std::string> list;
        ParseFileSpecs(specs, exts, descend, list);
        for (auto &s : list) {
            EXPECT_EQ(s.rfind(Root + "/", 0), 0u) << s;
            s.erase(0, Root.size() + 1);
        }
        return list;
    }
    std::string Root;
};

} // namespace

// "*" needs at least one character ("x*" rejects "x", "*" rejects ""), "?" exactly one, and by the
// last case "*.pas" accepts a name without a dot.
TEST(TrovixWildMatch, Rules)
{
    struct Case {
        const char *mask, *name;
        bool match;
    } cases[] = {
        {"x*", "x1.pas", true}, {"x*", "xy.pas", true}, {"x*", "x", false}, {"*", "", false},
        {"a?c", "abc", true},   {"a?c", "ac", false},   {"abc", "abd", false}, {"", "", true},
        {".pas", ".pas", true}, {".pas", ".pa", false}, {".*", ".inc", true},  {"*.pas", "anything", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WildMatch(c.mask, c.name), c.match) << c.mask << " / " << c.name;
}

TEST_F(TrovixFileStuf, DirectoryItemIsWalkedOncePerDefaultExtension)
{
    // All .pas files come first in byte order, upper case before lower, then .dpr, then .inc; x,
    // notes.txt and .hidden.pas are left out, and a trailing slash names the same directory.
    EXPECT_EQ(Specs(Root, "pas;dpr;inc", false),
              (std::vector<std::string>{"UP.PAS", "a.pas", "b.pas", "x1.pas", "xy.pas", "a.dpr", "c.inc"}));
    EXPECT_EQ(Specs(Root + "/", "dpr", false), (std::vector<std::string>{"a.dpr"}));
}

TEST_F(TrovixFileStuf, SubdirectoriesAreWalkedWhereTheyComeInNameOrder)
{
    // A subdirectory's files appear where its name falls among the files: sub after b.pas, zz
    // last, and .git not at all.
    EXPECT_EQ(Specs(Root + "/*.pas", "", true),
              (std::vector<std::string>{"UP.PAS", "a.pas", "b.pas", "sub/deeper/d.pas", "sub/s.pas", "x1.pas",
                                        "xy.pas", "zz/z.pas"}));
}

TEST_F(TrovixFileStuf, MasksAndItems)
{
    EXPECT_EQ(Specs(Root + "/x*.*", "", false), (std::vector<std::string>{"x1.pas", "xy.pas"})); // not x
    EXPECT_EQ(Specs("b.pas", "pas", false), std::vector<std::string>{}); // no directory part: nothing
    // Empty items are skipped, and an item named twice yields its file twice.
    EXPECT_EQ(Specs(Root + "/b.pas;;" + Root + "/b.pas;", "", false),
              (std::vector<std::string>{"b.pas", "b.pas"})); // overlapping items repeat
    EXPECT_EQ(Specs(Root + "\\sub\\s.inc", "", false), std::vector<std::string>{"sub/s.inc"});
    EXPECT_EQ(Specs(Root + "/nowhere/*.pas", "", true), std::vector<std::string>{});
    // UP.PAS is found by "?as" just as by "pas" above.
    EXPECT_EQ(Specs(Root + "/*.?as", "", false),
              (std::vector<std::string>{"UP.PAS", "a.pas", "b.pas", "x1.pas", "xy.pas"}));
}

TEST_F(TrovixFileStuf, LinksToDirectoriesAreNotFollowed)
{
    // A directory link back up to sub would loop if followed; the file link zz/link.pas is still
    // listed.
    fs::create_directory_symlink(Root + "/sub", Root + "/sub/deeper/loop");
    fs::create_symlink(Root + "/b.pas", Root + "/zz/link.pas");
    EXPECT_EQ(Specs(Root + "/sub;" + Root + "/zz", "pas", true),
              (std::vector<std::string>{"sub/deeper/d.pas", "sub/s.pas", "zz/link.pas", "zz/z.pas"}));
}

TEST_F(TrovixFileStuf, AStopRequestEndsTheWalk)
{
    std::atomic<bool> stop{true};
    std::vector<std::string> list;
    // With the flag already set, neither call adds anything.
    ParseFileSpecs(Root, "pas;dpr;inc", true, list, &stop);
    FindFiles(Root, "*.pas", true, list, &stop);
    EXPECT_TRUE(list.empty());
    stop = false;
    ParseFileSpecs(Root, "pas", false, list, &stop);
    // The five top-level .pas files: UP.PAS, a, b, x1 and xy.
    EXPECT_EQ(list.size(), 5u); // the flag alone decides
}
