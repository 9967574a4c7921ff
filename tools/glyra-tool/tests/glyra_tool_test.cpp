/*
 * Runs the built glyra-tool as a child process through the shell and checks its exact standard
 * output, standard error and exit code. Each test builds a catalogue folder in a temporary
 * directory with the tool's own add command; some then change glyra.dat or glyra.lst directly,
 * through the library or as raw bytes, to produce damaged, shared, missing or unreadable data. The
 * exit codes expected are 0 for success, 1 for damage, 2 for usage, 3 for a missing file or
 * folder, 4 for a bad list, 5 for an unknown topic or item, 6 for a failure and 7 for a catalogue
 * in use. GLYRA_TOOL names the tool and GLYRA_PICTURES the folder of sample pictures.
 */
#include "glyra/catfiles.h"
#include "glyra/datafile.h"

#include "toolbox/testing.h"

#include <QImage>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <cstdio>
#include <sys/wait.h>

using namespace glyra;
using toolbox::testing::readAll;
using toolbox::testing::TempDir;
using toolbox::testing::writeAll;

namespace {

struct Result {
    // Stays -1 when the child did not exit normally, for example when a signal ended it.
    int code = -1;
    std::string out;
};

std::string quote(const std::string &s)
{
    // Wraps an argument in single quotes for the shell; an embedded quote closes, escapes and
    // reopens, so it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the tool; standard error is folded into the output after standard output.
Result tool(const std::vector<std::string> &args, const std::string &errFile)
{
    // The tool's path and every argument are quoted, so paths with spaces and names such as
    // "Icônes" arrive as single arguments.
    std::string cmd = quote(GLYRA_TOOL);
    for (const std::string &a : args) {
        cmd += ' ';
        cmd += quote(a);
    }
    // Standard error goes to a file and is appended after all of standard output, so expected
    // texts always put stdout first, whatever order the tool wrote in.
    cmd += " 2>";
    cmd += quote(errFile);
    Result r;
    FILE *p = ::popen(cmd.c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    // pclose gives the wait status; only a normal exit yields a code.
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out += readAll(errFile);
    return r;
}

std::string picture(const std::string &name)
{
    return std::string(GLYRA_PICTURES) + "/" + name;
}

class CatalogueGlyraToolTest : public ::testing::Test {
protected:
    // Every run reuses one stderr file, which the shell's "2>" empties first, so each Result holds
    // only that run's errors.
    Result run(const std::vector<std::string> &args) { return tool(args, scratch.file("stderr")); }
    std::string cat() const { return dir.path() + "/cat"; }

    // The catalogue lives under dir and captured output under scratch, so no test output lands in
    // the folder the commands read.
    TempDir dir;
    TempDir scratch;
};

} // namespace

TEST_F(CatalogueGlyraToolTest, WrittenCatalogueReadsBackIdentical)
{
    ASSERT_EQ(::mkdir(cat().c_str(), 0755), 0);
    // The first record starts at 4, after the data file's header, and the second at 4 plus the
    // first's encoded size.
    Result r = run({"add", cat(), "Bitmaps", picture("pal8.bmp"), picture("rgb24.bmp")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "created topic Bitmaps\nadded pal8.bmp at 4\nadded rgb24.bmp at " +
                         std::to_string(4 + EncodeRecord(TPictureKind::Bitmap, readAll(picture("pal8.bmp"))).size()) +
                         "\n");
    // The topic name arrives as UTF-8 and must be stored as the Windows-1252 byte 0xF4.
    r = run({"add", cat(), "Icônes", picture("doublecmd.ico"), picture("python.ico")});
    EXPECT_EQ(r.code, 0) << r.out;
    r = run({"add", cat(), "Bitmaps", picture("TestDrawLine.emf"), picture("TestRoundRect.wmf")});
    EXPECT_EQ(r.code, 0) << r.out;

    r = run({"list", cat()});
    EXPECT_EQ(r.code, 0);
    CatalogueFiles files(cat());
    ASSERT_EQ(files.LoadList(), LoadListResult::Loaded);
    EXPECT_EQ(files.Topics.Topics(1)->Name, "Ic\xF4nes") << "names are stored in Windows-1252";
    std::string expected;
    // The expected listing is rebuilt from the saved list: each kind follows from the extension
    // and each payload size equals its picture file's size.
    for (int t = 0; t < files.Topics.Count(); ++t) {
        expected += t == 0 ? "Bitmaps\n" : "Icônes\n";
        for (int i = 0; i < files.Topics.Topics(t)->Items.Count(); ++i) {
            const TBmp *bmp = files.Topics.Bmp(t, i);
            const std::string bytes = readAll(picture(bmp->Name));
            expected += "\t" + bmp->Name + "\t" + std::to_string(bmp->Offset) + "\t" +
                        KindName(KindFromExtension(bmp->Name)) + "\t" + std::to_string(bytes.size()) + "\n";
        }
    }
    EXPECT_EQ(r.out, expected);

    // Items are named directly or as #N counted from 1: "#1" "#2" is the second item of Bitmaps,
    // rgb24.bmp, and "#2" is the Icônes topic.
    for (const auto &[topic, item] : std::vector<std::pair<std::string, std::string>>{
             {"Bitmaps", "pal8.bmp"}, {"#1", "#2"}, {"Icônes", "doublecmd.ico"}, {"#2", "python.ico"},
             {"Bitmaps", "TestDrawLine.emf"}, {"Bitmaps", "TestRoundRect.wmf"}}) {
        const std::string out = scratch.file("out");
        r = run({"export", cat(), topic, item, out});
        EXPECT_EQ(r.code, 0) << r.out;
        const std::string name = item == "#2" ? "rgb24.bmp" : item;
        // Export must return each file byte for byte.
        EXPECT_EQ(readAll(out), readAll(picture(name))) << topic << "/" << item;
    }
    r = run({"check", cat()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "6 records sound, 0 damaged\n");
}

TEST_F(CatalogueGlyraToolTest, DamagedRecordsAreReportedAndNeverCompactedAway)
{
    ASSERT_EQ(::mkdir(cat().c_str(), 0755), 0);
    ASSERT_EQ(run({"add", cat(), "T", picture("pal8.bmp"), picture("python.ico"), picture("rgb24.bmp")}).code, 0);
    int32_t offset;
    {
        CatalogueFiles files(cat());
        files.LoadList();
        // python.ico is the topic's second item, index 1.
        offset = files.Topics.Bmp(0, 1)->Offset;
    }
    const std::string dat = cat() + "/glyra.dat", lst = cat() + "/glyra.lst";
    const std::string good = readAll(dat), list = readAll(lst);

    // python.ico's payload length field one too high.
    std::string bytes = good;
    // Only this record is changed, so check must count the other two as sound and report this one
    // alone.
    bytes[size_t(offset) + 8] = char(bytes[size_t(offset) + 8] + 1);
    writeAll(dat, bytes);
    const std::string where = "T/python.ico (offset " + std::to_string(offset) + "): ";
    Result r = run({"check", cat()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.starts_with(where + "payload length field says ")) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n2 records sound, 1 damaged\n")) << r.out;

    // Without --drop-damaged, compact must fail on this record and leave both files byte for byte.
    r = run({"compact", cat()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.starts_with("glyra-tool: cannot compact: T/python.ico is damaged (payload length field says "))
        << r.out;
    EXPECT_TRUE(r.out.ends_with("); nothing was changed (--drop-damaged drops it)\n")) << r.out;
    EXPECT_EQ(readAll(dat), bytes);
    EXPECT_EQ(readAll(lst), list);

    // With the flag the damaged item is dropped and reported first, and the two others survive
    // compaction.
    r = run({"compact", "--drop-damaged", cat()});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with("dropped T/python.ico: payload length field says ")) << r.out;
    r = run({"check", cat()});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "2 records sound, 0 damaged\n");

    // Two items naming one record.
    {
        CatalogueFiles files(cat());
        files.Open();
        // The new item points at pal8.bmp's offset; check must name pal8.bmp as the owner and
        // count only again.bmp as damaged.
        files.Topics.Topics(0)->AddBmp("again.bmp", files.Topics.Bmp(0, 0)->Offset);
        files.SaveList();
    }
    r = run({"check", cat()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "T/again.bmp (offset 4): shares its record with T/pal8.bmp\n2 records sound, 1 damaged\n");
}

// Damaged files of the corpus: bit count 30000, negative width, a size that
// needs more than 256 MiB to draw, a file cut short, a damaged icon.
TEST_F(CatalogueGlyraToolTest, PicturesThatAreNotPicturesAreRefusedAndReported)
{
    ASSERT_EQ(::mkdir(cat().c_str(), 0755), 0);
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"corpus/bmp-bad/badbitcount.bmp", "Bitmap image is not valid"},
        {"corpus/bmp-bad/badwidth.bmp", "Bitmap image is not valid"},
        {"corpus/bmp-bad/reallybig.bmp", "Bitmap image is not valid"},
        {"corpus/bmp-bad/shortfile.bmp", "Bitmap image is not valid"},
        {"corpus/ico-bad/invalid.1.ico", "Icon image is not valid"},
    };
    // Each bad file fails add with exit 6 before the catalogue is locked, so no glyra.lst ever
    // appears.
    for (const auto &[file, reason] : bad) {
        const Result r = run({"add", cat(), "T", picture(file)});
        EXPECT_EQ(r.code, 6) << file;
        EXPECT_EQ(r.out, "glyra-tool: " + picture(file) + ": " + reason + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(cat() + "/glyra.lst"));

    // Records written by another program with the same payloads: check
    // loads every payload as its kind.
    {
        CatalogueFiles files(cat());
        files.Open();
        // AppendRecord writes raw payloads without add's checks, giving records whose contents
        // fail to load.
        TTopic *topic = files.Topics.Items(files.Topics.Add(std::make_unique<TTopic>("T")));
        for (const auto &[file, reason] : bad) {
            const TPictureKind kind = file.ends_with(".ico") ? TPictureKind::Icon : TPictureKind::Bitmap;
            topic->AddBmp(file.substr(file.rfind('/') + 1),
                          AppendRecord(files.DataFileName(), kind, readAll(picture(file))));
        }
        files.SaveList();
    }
    const Result r = run({"check", cat()});
    EXPECT_EQ(r.code, 1);
    std::string expected;
    // The expected offsets repeat the appends: starting at 4, each grows by that record's encoded
    // size.
    int32_t offset = 4;
    for (const auto &[file, reason] : bad) {
        const TPictureKind kind = file.ends_with(".ico") ? TPictureKind::Icon : TPictureKind::Bitmap;
        expected += "T/" + file.substr(file.rfind('/') + 1) + " (offset " + std::to_string(offset) + "): " + reason + "\n";
        offset += int32_t(EncodeRecord(kind, readAll(picture(file))).size());
    }
    EXPECT_EQ(r.out, expected + "0 records sound, 5 damaged\n");
}

TEST_F(CatalogueGlyraToolTest, AMissingDataFileRefusesAddsUntilItsItemsAreDropped)
{
    ASSERT_EQ(::mkdir(cat().c_str(), 0755), 0);
    ASSERT_EQ(run({"add", cat(), "T", picture("pal8.bmp"), picture("python.ico")}).code, 0);
    // Deleting glyra.dat leaves two listed items pointing into nothing.
    ASSERT_EQ(::unlink((cat() + "/glyra.dat").c_str()), 0);
    const std::string list = readAll(cat() + "/glyra.lst");
    // add refuses with exit 1 and gives the count of unreachable items.
    Result r = run({"add", cat(), "U", picture("rgb24.bmp")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "glyra-tool: glyra.dat is missing; 2 items cannot be shown; nothing was added (compact "
                     "--drop-damaged drops them)\n");
    r = run({"check", cat()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "glyra.dat is missing; 2 items cannot be shown\n0 records sound, 2 damaged\n");
    // compact without the flag neither creates a data file nor touches the list.
    r = run({"compact", cat()});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(std::filesystem::exists(cat() + "/glyra.dat"));
    EXPECT_EQ(readAll(cat() + "/glyra.lst"), list);

    r = run({"compact", "--drop-damaged", cat()});
    EXPECT_EQ(r.code, 0) << r.out;
    // Each item is reported as dropped; the new data file holds only its 4-byte header, so before
    // and after are both 4.
    EXPECT_EQ(r.out, "dropped T/pal8.bmp: glyra.dat is missing\ndropped T/python.ico: glyra.dat is missing\n"
                     "glyra.dat: 4 -> 4 bytes\n");
    r = run({"add", cat(), "U", picture("rgb24.bmp")});
    EXPECT_EQ(r.code, 0) << r.out;
    // The next record again starts at offset 4.
    EXPECT_EQ(r.out, "created topic U\nadded rgb24.bmp at 4\n");
}

TEST_F(CatalogueGlyraToolTest, ASecondWriterWaitsThenFailsChangingNothing)
{
    ASSERT_EQ(::mkdir(cat().c_str(), 0755), 0);
    ASSERT_EQ(run({"add", cat(), "T", picture("pal8.bmp")}).code, 0);
    const std::string list = readAll(cat() + "/glyra.lst"), data = readAll(cat() + "/glyra.dat");
    FolderLock other;
    // A zero timeout makes acquire return at once; the test then holds the folder exclusively.
    ASSERT_TRUE(other.acquire(cat(), FolderLock::Mode::Exclusive, std::chrono::milliseconds(0)));
    // Writers and the shared-lock list alike must end with exit 7 while the lock is held, and the
    // files below must be unchanged.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"add", cat(), "T", picture("rgb24.bmp")}, {"compact", cat()}, {"list", cat()}}) {
        const Result r = run(args);
        EXPECT_EQ(r.code, 7) << args[0];
        EXPECT_EQ(r.out, "glyra-tool: the catalogue in " + cat() + " is in use by another program\n");
    }
    EXPECT_EQ(readAll(cat() + "/glyra.lst"), list);
    EXPECT_EQ(readAll(cat() + "/glyra.dat"), data);
    other.release();
    // After release the same add succeeds.
    EXPECT_EQ(run({"add", cat(), "T", picture("rgb24.bmp")}).code, 0);
}

TEST_F(CatalogueGlyraToolTest, FailedWritesNameTheSystemsReason)
{
    ASSERT_EQ(::mkdir(cat().c_str(), 0755), 0);
    // A small first record keeps glyra.dat under the 4 KiB limit, so it is the bitmap's append
    // that crosses it.
    ASSERT_EQ(run({"add", cat(), "T", picture("TestRoundRect.wmf")}).code, 0);
    const std::string list = readAll(cat() + "/glyra.lst"), data = readAll(cat() + "/glyra.dat");
    // A file-size limit of 4 KiB (dash counts 512-byte blocks) stops the append.
    const std::string err = scratch.file("err");
    const std::string cmd = "ulimit -f 8; " + quote(GLYRA_TOOL) + " add " + quote(cat()) + " New " +
                            quote(picture("rgb24.bmp")) + " >" + quote(scratch.file("out")) + " 2>" + quote(err);
    // system returns a wait status, hence WEXITSTATUS.
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 6);
    // The failed first append to a new topic must print nothing on stdout and save nothing.
    EXPECT_EQ(readAll(scratch.file("out")), "") << "no \"created topic\" for a failed add";
    EXPECT_EQ(readAll(err), "glyra-tool: " + picture("rgb24.bmp") + ": Stream write error " + cat() +
                                "/glyra.dat: File too large\n");
    EXPECT_EQ(readAll(cat() + "/glyra.lst"), list);
    EXPECT_EQ(readAll(cat() + "/glyra.dat"), data);

    // Output that cannot be written fails the command.
    for (const char *command : {"list", "check"}) {
        // /dev/full opens but fails every write with ENOSPC, which only finishOutput's check turns
        // into exit 6.
        const std::string c = quote(GLYRA_TOOL) + " " + command + " " + quote(cat()) + " >/dev/full 2>" + quote(err);
        EXPECT_EQ(WEXITSTATUS(std::system(c.c_str())), 6) << command;
        EXPECT_EQ(readAll(err), "glyra-tool: cannot write to standard output: No space left on device\n");
    }
}

TEST_F(CatalogueGlyraToolTest, CompactDropsUnlistedRecords)
{
    ASSERT_EQ(::mkdir(cat().c_str(), 0755), 0);
    ASSERT_EQ(run({"add", cat(), "T", picture("pal8.bmp"), picture("rgb24.bmp"), picture("python.ico")}).code, 0);
    {
        CatalogueFiles files(cat());
        files.LoadList();
        // Deleting rgb24.bmp from the list leaves its record in glyra.dat until compact.
        files.Topics.Topics(0)->DeleteBmp(1);
        files.SaveList();
    }
    const Result r = run({"compact", cat()});
    EXPECT_EQ(r.code, 0) << r.out;
    // The compacted file is the header followed by the remaining records in list order, without
    // rgb24.bmp's record.
    const std::string expectedData = "GYD1" + EncodeRecord(TPictureKind::Bitmap, readAll(picture("pal8.bmp"))) +
                                     EncodeRecord(TPictureKind::Icon, readAll(picture("python.ico")));
    CatalogueFiles files(cat());
    files.LoadList();
    EXPECT_EQ(readAll(files.DataFileName()), expectedData);
    // The reported size after compaction must match the file actually written.
    EXPECT_TRUE(r.out.ends_with("-> " + std::to_string(expectedData.size()) + " bytes\n")) << r.out;
    EXPECT_EQ(run({"check", cat()}).code, 0);
}

TEST_F(CatalogueGlyraToolTest, ErrorsAndExitCodes)
{
    ASSERT_EQ(::mkdir(cat().c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    const std::string missing = dir.path() + "/nowhere";
    // All cases run against one folder; for exit 2 only the start of the usage text is checked,
    // and a missing folder is named with a trailing slash.
    std::vector<Case> cases = {
        {{"list"}, 2, ""},
        {{"frobnicate", cat()}, 2, ""},
        {{"list", missing}, 3, "glyra-tool: no such folder: " + missing + "/\n"},
        {{"list", cat()}, 0, ""},
        {{"export", cat(), "Nope", "#1", scratch.file("x")}, 5, "glyra-tool: no topic Nope\n"},
        {{"add", cat(), "T", picture("bug778204.ico")}, 6,
         "glyra-tool: " + picture("bug778204.ico") + ": Icon image is not valid\n"},
        {{"add", cat(), "T", picture("README.md")}, 6,
         "glyra-tool: " + picture("README.md") + ": Unknown picture file extension (.md)\n"},
        {{"add", cat(), "T", missing + ".bmp"}, 3,
         "glyra-tool: " + missing + ".bmp: Cannot open file " + missing + ".bmp\n"},
    };
    for (const Case &c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << r.out;
        if (c.code != 2) {
            EXPECT_EQ(r.out, c.out);
        } else {
            EXPECT_TRUE(r.out.starts_with("usage: glyra-tool")) << r.out;
        }
    }
    // None of the failed adds may create the list.
    EXPECT_FALSE(std::filesystem::exists(cat() + "/glyra.lst")) << "failed adds change nothing";

    ASSERT_EQ(run({"add", cat(), "T", picture("pal8.bmp")}).code, 0);
    Result r = run({"export", cat(), "T", "other.bmp", scratch.file("x")});
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.out, "glyra-tool: no item other.bmp in topic T\n");

    // A list with a wrong header is refused by every command with exit 4, add included, which
    // leaves it unchanged.
    writeAll(cat() + "/glyra.lst", "GYL0");
    for (const char *cmd : {"list", "check", "compact"}) {
        r = run({cmd, cat()});
        EXPECT_EQ(r.code, 4) << cmd;
        EXPECT_EQ(r.out, "glyra-tool: " + cat() + "/glyra.lst: Bad data file\n");
    }
    r = run({"add", cat(), "T", picture("pal8.bmp")});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(readAll(cat() + "/glyra.lst"), "GYL0");
    // A list that passes the header but cannot be read through gives "Stream read error", with the
    // same exit 4.
    writeAll(cat() + "/glyra.lst", "GYL1\x01\x06");
    r = run({"list", cat()});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, "glyra-tool: " + cat() + "/glyra.lst: Stream read error\n");
}

// A record whose block length claims 290 MB of a sparse data file, read with
// the address space limited: "Out of memory", and never "damaged".
TEST_F(CatalogueGlyraToolTest, OutOfMemoryIsReportedAsSuch)
{
#ifdef TOOLBOX_SANITIZED
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit this test sets";
#endif
    ASSERT_EQ(::mkdir(cat().c_str(), 0755), 0);
    // 290000000 bytes exceeds the 250000 KiB address-space limit set below, so allocating the
    // block must fail.
    const uint32_t length = 290000000;
    std::string head = "GYD1LZBM";
    // The length is written as four little-endian bytes after the record's first four bytes.
    for (int i = 0; i < 4; ++i)
        head += char(length >> (8 * i) & 0xFF);
    head += std::string(4, '\0');
    writeAll(cat() + "/glyra.dat", head);
    // truncate extends the file over the claimed block without writing it, so the file can stay
    // sparse on disk.
    ASSERT_EQ(::truncate((cat() + "/glyra.dat").c_str(), off_t(12) + length), 0);
    // A hand-written list with item x in topic T, the names the export below uses.
    writeAll(cat() + "/glyra.lst", std::string("GYL1\x01\x06\x01T\x01\x06\x01x\x02\x04\x00\x00", 16));
    const std::string err = scratch.file("err");
    for (const char *command : {"export", "check", "compact"}) {
        std::string c = "ulimit -v 250000; " + quote(GLYRA_TOOL) + " " + command + " " + quote(cat());
        if (std::string(command) == "export")
            c += " T x " + quote(scratch.file("x.bmp"));
        c += " >/dev/null 2>" + quote(err);
        // Each command must end with bad_alloc's "Out of memory" and exit 6, never calling the
        // record damaged.
        EXPECT_EQ(WEXITSTATUS(std::system(c.c_str())), 6) << command;
        EXPECT_EQ(readAll(err), "glyra-tool: Out of memory\n") << command;
    }
    // The data file keeps its size, so compact dropped nothing.
    EXPECT_EQ(std::filesystem::file_size(cat() + "/glyra.dat"), uint64_t(12) + length) << "nothing dropped";
}

TEST_F(CatalogueGlyraToolTest, RenderDrawsFilesAndItemsAndGivesTheLoadersText)
{
    const std::string corpus = std::string(GLYRA_PICTURES) + "/corpus/";
    const std::string png = scratch.file("out.png");
    Result r = run({"render", corpus + "wmf/TestLineTo.wmf", png});
    ASSERT_EQ(r.code, 0) << r.out;
    QImage natural(QString::fromStdString(png));
    // Without a size the metafile draws at its natural size.
    EXPECT_EQ(natural.size(), QSize(541, 536));

    r = run({"render", corpus + "bmp/pal8os2.bmp", png, "64x64"});
    ASSERT_EQ(r.code, 0) << r.out;
    QImage fitted(QString::fromStdString(png));
    ASSERT_EQ(fitted.size(), QSize(64, 64));
    // 127 x 64 fitted into 64 x 64 is 64 x 32 at top 16, on white.
    EXPECT_EQ(fitted.pixel(0, 15), qRgb(255, 255, 255));
    EXPECT_EQ(fitted.pixel(63, 48), qRgb(255, 255, 255));
    EXPECT_NE(fitted.pixel(0, 16), qRgb(255, 255, 255));

    // A catalogue item draws as its file does.
    ASSERT_EQ(::mkdir(cat().c_str(), 0755), 0);
    ASSERT_EQ(run({"add", cat(), "T", picture("python.ico")}).code, 0);
    const std::string fromItem = scratch.file("item.png"), fromFile = scratch.file("file.png");
    // Rendering an item and its source file must give identical images.
    ASSERT_EQ(run({"render", cat(), "T", "python.ico", fromItem}).code, 0);
    ASSERT_EQ(run({"render", picture("python.ico"), fromFile}).code, 0);
    EXPECT_EQ(QImage(QString::fromStdString(fromItem)), QImage(QString::fromStdString(fromFile)));
    EXPECT_EQ(QImage(QString::fromStdString(fromFile)).size(), QSize(32, 32));

    // The loaders' messages are passed through: the captured stderr file has no extension, a
    // missing file gives exit 3 without the path prefix, and "12x" is a usage error with exit 2.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } failures[] = {
        {{"render", corpus + "bmp-bad/badrle.bmp", png}, 6,
         "glyra-tool: " + corpus + "bmp-bad/badrle.bmp: Bitmap image is not valid\n"},
        {{"render", corpus + "wmf-bad/tdf88163-non-placeable.wmf", png}, 6,
         "glyra-tool: " + corpus + "wmf-bad/tdf88163-non-placeable.wmf: Metafile is not valid\n"},
        {{"render", corpus + "ico-bad/invalid.1.ico", png}, 6,
         "glyra-tool: " + corpus + "ico-bad/invalid.1.ico: Icon image is not valid\n"},
        {{"render", scratch.file("stderr"), png}, 6,
         "glyra-tool: " + scratch.file("stderr") + ": Unknown picture file extension (.)\n"},
        {{"render", scratch.file("none.bmp"), png}, 3, "glyra-tool: Cannot open file " + scratch.file("none.bmp") + "\n"},
        {{"render", picture("pal8.bmp"), png, "12x"}, 2, "glyra-tool: not a size (WIDTHxHEIGHT): 12x\n"},
        {{"render", cat(), "T", "missing.ico", png}, 5, "glyra-tool: no item missing.ico in topic T\n"},
    };
    for (const auto &f : failures) {
        r = run(f.args);
        EXPECT_EQ(r.code, f.code) << f.args[1];
        EXPECT_EQ(r.out, f.message);
    }
}

// Files that are named like temporary files but are not ours survive every
// command, the readers' and the writers'.
TEST_F(CatalogueGlyraToolTest, EveryCommandLeavesTheUsersFilesAlone)
{
    ASSERT_EQ(::mkdir(cat().c_str(), 0755), 0);
    ASSERT_EQ(run({"add", cat(), "T", picture("pal8.bmp"), picture("python.ico")}).code, 0);
    // Names close to the catalogue's own files or to temporary-file patterns, written before any
    // command runs.
    const std::vector<std::string> users = {"glyra.dat.backup", "glyra.lst.before", "glyra.ini.backup", "gly2024.tmp",
                                            "notes.tmp1ab", "glyA1B2.tmp"};
    for (const std::string &name : users)
        writeAll(cat() + "/" + name, "kept: " + name);
    const std::vector<std::vector<std::string>> commands = {
        {"list", cat()},
        {"check", cat()},
        {"export", cat(), "T", "#1", scratch.file("x.bmp")},
        {"render", cat(), "T", "#2", scratch.file("x.png")},
        {"add", cat(), "T", picture("rgb24.bmp")},
        {"compact", cat()},
        {"compact", "--drop-damaged", cat()},
    };
    // Each command must succeed and leave every user file with its text, checked after each
    // command in turn.
    for (const std::vector<std::string> &args : commands) {
        const Result r = run(args);
        EXPECT_EQ(r.code, 0) << args[0] << ": " << r.out;
        for (const std::string &name : users)
            EXPECT_EQ(readAll(cat() + "/" + name), "kept: " + name) << args[0] << " removed " << name;
    }
}
