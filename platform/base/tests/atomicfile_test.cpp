/*
 * Tests writeFileAtomically on POSIX file systems. They check that replacing a file keeps its mode
 * and owner and leaves no temporary file, that symbolic links are written through to their final
 * target (relative, chained, dangling and looping), and that FIFOs and devices are written in
 * place while folders are refused. A write that fails partway must leave the old content
 * untouched. The helpers read permission bits and sorted folder listings so the results can be
 * compared directly.
 */
#include "toolbox/atomicfile.h"

#include "toolbox/testing.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using toolbox::writeFileAtomically;
using toolbox::testing::readAll;
using toolbox::testing::TempDir;
using toolbox::testing::writeAll;

namespace {

mode_t modeOf(const std::string &path)
{
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Keeps the permission bits including setuid, setgid and sticky, so the comparisons also catch
    // changes to those.
    return st.st_mode & 07777;
}

std::vector<std::string> entries(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted so the comparison does not depend on the order the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(AtomicFile, ReplacesAndKeepsPermissionsAndOwner)
{
    TempDir dir;
    const std::string path = dir.file("a.txt");
    // Pins the umask so a newly created file's mode is predictable (0666 & ~022 = 0644). The
    // previous mask is restored right after.
    const mode_t mask = ::umask(022);
    writeFileAtomically(path, "new");
    EXPECT_EQ(readAll(path), "new");
    EXPECT_EQ(modeOf(path), 0644u) << "a new file: 0666 less the umask";
    ::umask(mask);

    // Each mode is set on the existing file and must survive a replacement.
    for (mode_t mode : {0600u, 0640u, 0755u}) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        writeFileAtomically(path, "again " + std::to_string(mode));
        EXPECT_EQ(modeOf(path), mode);
        EXPECT_EQ(readAll(path), "again " + std::to_string(mode));
    }
    // Only the target remains, so no temporary file was left behind after four writes.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.txt"});

    // Changing ownership to arbitrary ids needs root, so the owner check runs only there.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner needs root";
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    writeFileAtomically(path, "owned");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
}

TEST(AtomicFile, WritesThroughSymbolicLinksToTheirTarget)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("real"));
    const std::string target = dir.file("real/target.pas");
    writeAll(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // A relative link, and a link to that link from another folder.
    ASSERT_EQ(::symlink("real/target.pas", dir.file("link.pas").c_str()), 0);
    std::filesystem::create_directory(dir.file("other"));
    // "../link.pas" resolves relative to other/, so the chain goes other/chain.pas to link.pas to
    // real/target.pas.
    ASSERT_EQ(::symlink("../link.pas", dir.file("other/chain.pas").c_str()), 0);

    writeFileAtomically(dir.file("link.pas"), "through the link");
    EXPECT_EQ(readAll(target), "through the link");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.pas")));
    EXPECT_EQ(modeOf(target), 0600u);

    writeFileAtomically(dir.file("other/chain.pas"), "through the chain");
    EXPECT_EQ(readAll(target), "through the chain");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("other/chain.pas")));
    // Both listings show that the temporary file was made beside the final target, not beside
    // either link, and that it was removed.
    EXPECT_EQ(entries(dir.file("other")), std::vector<std::string>{"chain.pas"}) << "no temporary beside the link";
    EXPECT_EQ(entries(dir.file("real")), std::vector<std::string>{"target.pas"});

    // A dangling link creates its target; a loop is an error.
    ASSERT_EQ(::symlink("real/new.pas", dir.file("dangling.pas").c_str()), 0);
    writeFileAtomically(dir.file("dangling.pas"), "created");
    EXPECT_EQ(readAll(dir.file("real/new.pas")), "created");
    // Two links pointing at each other cannot be resolved, and the error must surface as ELOOP.
    ASSERT_EQ(::symlink("loop2", dir.file("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", dir.file("loop2").c_str()), 0);
    try {
        writeFileAtomically(dir.file("loop1"), "x");
        ADD_FAILURE() << "written";
    } catch (const std::system_error &e) {
        EXPECT_EQ(e.code().value(), ELOOP);
    }
}

TEST(AtomicFile, WritesDevicesAndFifosDirectly)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing blocks until a reader opens it, so the reader must run on another
    // thread before the write.
    std::thread reader([&] { received = readAll(fifo); });
    writeFileAtomically(fifo, "to the reader");
    reader.join();
    EXPECT_EQ(received, "to the reader");
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "still a FIFO";

    writeFileAtomically("/dev/null", "discarded");
    ASSERT_EQ(::lstat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "still a device";

    try {
        // A folder as target must raise EISDIR rather than be replaced.
        writeFileAtomically(dir.path(), "x");
        ADD_FAILURE() << "a folder was written";
    } catch (const std::system_error &e) {
        EXPECT_EQ(e.code().value(), EISDIR);
    }
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFile)
{
    TempDir dir;
    const std::string path = dir.file("keep.txt");
    writeAll(path, "old content");
    // A file-size limit makes the write fail as a full disk would.
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the test
    // process. The old handler is kept so it can be put back.
    auto *previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // 1024 bytes is below the 4096 being written, so the write must fail partway.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int error = 0;
    try {
        writeFileAtomically(path, std::string(4096, 'x'));
    } catch (const std::system_error &e) {
        error = e.code().value();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(readAll(path), "old content");
    // The failed attempt must not leave its temporary file in the folder.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"keep.txt"});
}
