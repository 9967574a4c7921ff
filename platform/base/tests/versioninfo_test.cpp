/*
 * Tests building and querying version resource blocks and reading the block linked into this test
 * program. sample() fills a VersionResource, buildVersionResource turns it into bytes, and
 * VerQueryValue walks those bytes along a backslash path, returning a pointer into the block and a
 * length. Truncated or corrupted copies must be refused. TVersionInfo is checked against this
 * executable, found through /proc/self/exe, and against files that carry no resource.
 */
#include "toolbox/versioninfo.h"

#include "toolbox/testing.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace toolbox;

namespace {

// readlink does not add a terminating zero, so the string is built from the returned length. One
// byte of the buffer is left unused, and an error gives an empty path.
std::string selfPath()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

VersionResource sample()
{
    VersionResource r;
    r.fileVersion[3] = 4;
    r.productVersion[3] = 4;
    r.fileFlags = VS_FF_PRERELEASE;
    r.strings = {{"CompanyName", "Acme"}, {"FileVersion", "0.0.0.4"}, {"ProductVersion", "0.0.0.4"},
                 {"Comments", "Beta Version"}, {"LegalCopyright", "Copyright \xc2\xa9 1999 Acme"}};
    return r;
}

} // namespace

TEST(VersionResource, BlockLayoutAndQueries)
{
    const std::vector<uint8_t> b = buildVersionResource(sample());
    ASSERT_GE(b.size(), 92u);
    // wLength covers the block; the key and the fixed part's signature sit where Windows puts them.
    EXPECT_EQ(size_t(b[0] | (b[1] << 8)), b.size());
    // The second 16-bit field is the value length, which is the 52-byte fixed part.
    EXPECT_EQ(b[2], 52);
    // The key starts at offset 6, after three 16-bit fields, as UTF-16 code units.
    EXPECT_EQ(b[6], 'V');
    // The fixed part starts at 40: the key "VS_VERSION_INFO" is 15 characters plus a zero, which
    // is 32 bytes from offset 6 and ends at 38, padded to a multiple of 4. The little-endian
    // signature then ends at byte 43.
    EXPECT_EQ(b[40], 0xBD);
    EXPECT_EQ(b[43], 0xFE);

    const void *p = nullptr;
    uint32_t len = 0;
    // The path "\\" selects the fixed part itself.
    ASSERT_TRUE(VerQueryValue(b.data(), uint32_t(b.size()), "\\", p, len));
    EXPECT_EQ(len, 52u);
    const auto *f = static_cast<const VSFixedFileInfo *>(p);
    // The low product word holds the last two version parts, so a last part of 4 with a third part
    // of 0 gives 4.
    EXPECT_EQ(f->dwProductVersionLS, 4u);
    EXPECT_EQ(f->dwFileFlags, uint32_t(VS_FF_PRERELEASE));
    // OS and file type were not set by sample(), so these check the values the builder fills in.
    EXPECT_EQ(f->dwFileOS, uint32_t(VOS__WINDOWS32));
    EXPECT_EQ(f->dwFileType, uint32_t(VFT_APP));
    ASSERT_TRUE(VerQueryValue(b.data(), uint32_t(b.size()), "\\VarFileInfo\\Translation", p, len));
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(*static_cast<const uint32_t *>(p), 0x04E40409u);
    // Names compare without case; the length counts characters with the zero.
    ASSERT_TRUE(VerQueryValue(b.data(), uint32_t(b.size()), "\\stringfileinfo\\040904e4\\comments", p, len));
    // "Beta Version" has 12 characters, plus the terminating zero, which gives 13.
    EXPECT_EQ(len, 13u);
    // A string name that is absent fails, and so does a translation key the block does not
    // contain.
    EXPECT_FALSE(VerQueryValue(b.data(), uint32_t(b.size()), "\\StringFileInfo\\040904E4\\Missing", p, len));
    EXPECT_FALSE(VerQueryValue(b.data(), uint32_t(b.size()), "\\StringFileInfo\\04070000\\Comments", p, len));
}

TEST(VersionResource, DamagedBlocksAreRefusedAtEveryLength)
{
    const std::vector<uint8_t> b = buildVersionResource(sample());
    // Every proper prefix of the block, including the empty one, must be refused. The length is
    // streamed so a failure names the cut.
    for (size_t n = 0; n < b.size(); ++n) {
        std::vector<uint8_t> cut(b.begin(), b.begin() + std::ptrdiff_t(n));
        const void *p = nullptr;
        uint32_t len = 0;
        EXPECT_FALSE(VerQueryValue(cut.data(), uint32_t(n), "\\StringFileInfo\\040904E4\\LegalCopyright", p, len)) << n;
    }
    // Lengths that point past their parent.
    std::vector<uint8_t> bad = b;
    // Setting the total length to 0xFFFF claims more bytes than the buffer holds.
    bad[0] = 0xFF;
    bad[1] = 0xFF;
    const void *p = nullptr;
    uint32_t len = 0;
    EXPECT_FALSE(VerQueryValue(bad.data(), uint32_t(bad.size()), "\\", p, len));
}

TEST(TVersionInfo, ReadsTheBlockBuiltIntoThisProgram)
{
    // This test program carries a block without a "ProductVersion" string.
    TVersionInfo v(selfPath());
    ASSERT_TRUE(v.Valid());
    EXPECT_GT(v.Size(), 0u);
    // The key is printed as upper-case hex.
    EXPECT_EQ(v.TranslationKey(), "040904E4");
    EXPECT_EQ(v.Comments(), "Fixture without a product version string");
    EXPECT_EQ(v.LegalCopyright(), "Copyright \xc2\xa9 Nobody");
    // With no "ProductVersion" string, the text is built from the fixed part's product version.
    EXPECT_EQ(v.ProductVersion(), "5.6.7.8"); // from the fixed part
    ASSERT_NE(v.FixedFileInfo(), nullptr);
    EXPECT_EQ(v.FixedFileInfo()->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(v.FixedFileInfo()->dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(v.FixedFileInfo()->dwFileFlags, 0u);
}

TEST(TVersionInfo, FilesWithoutAResource)
{
    toolbox::testing::TempDir dir;
    const std::string self = toolbox::testing::readAll(selfPath());
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"text", "unit Unit1;\r\ninterface\r\nend.\r\n"},
        {"empty", ""},
        {"elf header only", self.substr(0, 64)},
        {"cut before the section table", self.substr(0, self.size() / 2)},
    };
    for (const Case &c : cases) {
        // Each case overwrites the same file in the temporary directory.
        const std::string path = dir.file("f");
        toolbox::testing::writeAll(path, c.bytes);
        TVersionInfo v(path);
        // For each invalid file, all string queries must return empty text and the fixed-part
        // pointer must be null.
        EXPECT_FALSE(v.Valid()) << c.what;
        EXPECT_EQ(v.TranslationKey(), "") << c.what;
        EXPECT_EQ(v.LegalCopyright(), "") << c.what;
        EXPECT_EQ(v.ProductVersion(), "") << c.what;
        EXPECT_EQ(v.FixedFileInfo(), nullptr) << c.what;
    }
    // A path that does not exist also gives a size of 0.
    TVersionInfo missing(dir.file("no such file"));
    EXPECT_FALSE(missing.Valid());
    EXPECT_EQ(missing.Size(), 0u);
}
