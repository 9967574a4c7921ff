// trovix-grep as a shell sees it: memory that does not grow with the results,
// -a output that arrives while the search goes on, and failing output.
#include "toolbox/testing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using toolbox::testing::TempDir;
using toolbox::testing::readAll;
using toolbox::testing::writeAll;

struct Child {
    pid_t Pid = -1;
    int Status = 0;
    long PeakKb = 0;

    // Runs trovix-grep with its output on outFd and its errors in errFile.
    void Start(const std::vector<std::string> &args, int outFd, const std::string &errFile)
    {
        Pid = fork();
        ASSERT_GE(Pid, 0);
        if (Pid == 0) {
            dup2(outFd, STDOUT_FILENO);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, STDERR_FILENO);
            std::vector<char *> argv{const_cast<char *>(TROVIX_GREP)};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(TROVIX_GREP, argv.data());
            _exit(127);
        }
    }
    int Wait()
    {
        rusage usage{};
        while (wait4(Pid, &Status, 0, &usage) < 0 && errno == EINTR) {
        }
        PeakKb = usage.ru_maxrss;
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }
};

int RunTo(const std::vector<std::string> &args, const std::string &outFile, const std::string &errFile, long *peakKb = nullptr)
{
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Child c;
    c.Start(args, out, errFile);
    close(out);
    const int code = c.Wait();
    if (peakKb)
        *peakKb = c.PeakKb;
    return code;
}

std::string UpperAZ(std::string s)
{
    for (char &ch : s)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 32);
    return s;
}

// The last line of a text that ends in a line feed, without it.
std::string LastLine(const std::string &text)
{
    const size_t start = text.rfind('\n', text.size() - 2);
    return text.substr(start + 1, text.size() - start - 2);
}

} // namespace

TEST(TrovixGrep, MemoryDoesNotGrowWithTheResults)
{
    // 3 million one-byte lines, every one a match: kept as result entries
    // they would take well over 200 MB.
    TempDir dir;
    const std::string lines = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i)
            s += "e\n";
        return s;
    }();
    for (int f = 0; f < 30; ++f)
        writeAll(dir.file(std::to_string(100 + f) + ".pas"), lines);
    long peakKb = 0;
    const int code = RunTo({"-c", "e", dir.path()}, dir.file("out.txt"), dir.file("err.txt"), &peakKb);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readAll(dir.file("err.txt")), "");
    const std::string out = readAll(dir.file("out.txt"));
    EXPECT_EQ(out.size(), 30 * (dir.path().size() + 9 + 100000 * 4) + LastLine(out).size() + 1);
    EXPECT_EQ(out.substr(0, dir.path().size() + 13), UpperAZ(dir.path()) + "/100.PAS\n  e\n");
    EXPECT_EQ(LastLine(out).substr(0, 53), "3000000 matches in 30 files for \"e\"  (3000030 lines, ");
    EXPECT_LT(peakKb, 64 * 1024) << "peak memory in KB";
}

TEST(TrovixGrep, MemoryDoesNotGrowWithTheFile)
{
    // a.pas: 200 MB of NULs (a sparse file, no disk space) with "key" on a
    // line of its own every 3 MB, so lines cross the borders of the pieces
    // the file is read in; b.pas: one line of 100 MB without a match.
    TempDir dir;
    const int a = open(dir.file("a.pas").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(ftruncate(a, 200 << 20), 0);
    for (int k = 1; k <= 66; ++k)
        ASSERT_EQ(pwrite(a, "\nkey\n", 5, static_cast<off_t>(k) * (3 << 20)), 5);
    close(a);
    const int b = open(dir.file("b.pas").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(ftruncate(b, 100 << 20), 0);
    close(b);
    long peakKb = 0;
    const int code = RunTo({"-n", "key", dir.path()}, dir.file("out.txt"), dir.file("err.txt"), &peakKb);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readAll(dir.file("err.txt")), "");
    std::string expected = UpperAZ(dir.path()) + "/A.PAS\n";
    for (int k = 1; k <= 66; ++k)
        expected += "  " + std::to_string(2 * k) + " key\n";
    expected += "66 matches in 1 file for \"key\"  (134 lines, ";
    const std::string out = readAll(dir.file("out.txt"));
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    EXPECT_LT(peakKb, 64 * 1024) << "peak memory in KB";
}

TEST(TrovixGrep, AutoUpdateOutputArrivesWhileTheSearchGoesOn)
{
    // a.pas matches at once; then 16 x 32 MB of holes (no disk space) keep
    // the search busy long after a.pas's group should be out.
    TempDir dir;
    writeAll(dir.file("a.pas"), "key\n");
    for (int f = 0; f < 16; ++f) {
        std::string name = "b";
        name += std::to_string(100 + f);
        const int fd = open(dir.file(name + ".pas").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(ftruncate(fd, 32 << 20), 0);
        close(fd);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Child c;
    c.Start({"-a", "key", dir.path()}, fds[1], dir.file("err.txt"));
    close(fds[1]);
    std::string first;
    char buf[4096];
    pollfd p{fds[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    const ssize_t n = read(fds[0], buf, sizeof buf);
    ASSERT_GT(n, 0);
    first.assign(buf, static_cast<size_t>(n));
    std::string rest;
    while (true) {
        const ssize_t m = read(fds[0], buf, sizeof buf);
        if (m <= 0)
            break;
        rest.append(buf, static_cast<size_t>(m));
    }
    close(fds[0]);
    EXPECT_EQ(c.Wait(), 0);
    // The group came by itself, before the search had ended.
    EXPECT_EQ(first, UpperAZ(dir.path()) + "/A.PAS\n  key\n");
    EXPECT_EQ(rest.substr(0, 39), "1 match in 1 file for \"key\" (18 lines, ");
}

TEST(TrovixGrep, FailingOutput)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "key " + std::to_string(i) + "\n";
    for (int f = 0; f < 20; ++f)
        writeAll(dir.file(std::to_string(100 + f) + ".pas"), text);

    // A full device is an error, with -a and without.
    for (const char *opt : {"-n", "-a"}) {
        const int full = open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        Child c;
        c.Start({opt, "key", dir.path()}, full, dir.file("err.txt"));
        close(full);
        EXPECT_EQ(c.Wait(), 2) << opt;
        EXPECT_EQ(readAll(dir.file("err.txt")), "trovix-grep: write error: No space left on device\n") << opt;
    }

    // A reader that has gone (as "| head" does) ends the search quietly.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    Child c;
    c.Start({"key", dir.path()}, fds[1], dir.file("err.txt"));
    close(fds[1]);
    EXPECT_EQ(c.Wait(), 0);
    EXPECT_EQ(readAll(dir.file("err.txt")), "");
}

namespace {

// Removes a tree whose paths may be longer than the system takes, working
// relative to open directories.
void RemoveTreeAt(int parent, const char *name)
{
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(parent, name, 0);
        return;
    }
    if (DIR *d = fdopendir(fd)) {
        while (const dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                RemoveTreeAt(dirfd(d), e->d_name);
        closedir(d);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

TEST(TrovixGrep, NamesWithControlCharactersAreQuotedAsLsDoes)
{
    TempDir dir;
    for (const char *name : {"a\nb.pas", "\001c.pas", "it's\t.pas", "plain.pas"})
        writeAll(dir.file(name), "key\n");
    const int code = RunTo({"-l", "key", dir.path()}, dir.file("out.txt"), dir.file("err.txt"));
    EXPECT_EQ(code, 0);
    const std::string root = UpperAZ(dir.path());
    EXPECT_EQ(readAll(dir.file("out.txt")).substr(0, readAll(dir.file("out.txt")).rfind("4 files")),
              "'" + root + "/'$'\\001''C.PAS'\n" + "'" + root + "/A'$'\\n''B.PAS'\n" + "'" + root +
                  "/IT'\\''S'$'\\t''.PAS'\n" + root + "/PLAIN.PAS\n");
}

TEST(TrovixGrep, PathLongerThanTheSystemTakesIsAnError)
{
    // root/a.pas, then a chain of 250-byte directories deeper than PATH_MAX
    // with a file at its end.
    TempDir dir;
    writeAll(dir.file("a.pas"), "key\n");
    const std::string part(250, 'd');
    struct Cleanup {
        const TempDir &Dir;
        const std::string &Part;
        ~Cleanup()
        {
            const int fd = open(Dir.path().c_str(), O_RDONLY | O_DIRECTORY);
            RemoveTreeAt(fd, Part.c_str());
            close(fd);
        }
    } cleanup{dir, part};
    std::string deep = dir.path();
    std::string firstTooLong;
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    while (deep.size() <= PATH_MAX) {
        ASSERT_EQ(mkdirat(fd, part.c_str(), 0700), 0);
        const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
        deep += "/" + part;
        if (firstTooLong.empty() && deep.size() >= PATH_MAX)
            firstTooLong = deep;
    }
    const int file = openat(fd, "z.pas", O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(write(file, "key\n", 4), 4);
    close(file);
    close(fd);

    const int code = RunTo({"-r", "key", dir.path()}, dir.file("out.txt"), dir.file("err.txt"));
    EXPECT_EQ(code, 2);
    // The walk stops at the first directory whose path is too long.
    EXPECT_EQ(readAll(dir.file("out.txt")), UpperAZ(dir.path()) + "/A.PAS\n  key\n");
    EXPECT_EQ(readAll(dir.file("err.txt")), "File name too long (" + firstTooLong + ")\n");
}
