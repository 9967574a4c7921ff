/*
 * Reads and writes whole files with POSIX calls and reports each failure as std::system_error
 * carrying the errno of the failed call. writeFileAtomically resolves links first. A non-regular
 * target is written in place through writeDirectly. Any other target gets a temporary written
 * beside it, given its owner and mode, synced and renamed over it. writeAll handles short writes
 * and EINTR for both paths.
 */
#include "toolbox/atomicfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace toolbox {

namespace {

// The default reads errno at the call. Callers that close or unlink first save errno, because
// those calls may change it.
[[noreturn]] void fail(const std::string &what, int error = errno)
{
    throw std::system_error(error, std::generic_category(), what);
}

// "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
std::string folderOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, std::string_view data)
{
    const char *p = data.data();
    size_t left = data.size();
    while (left > 0) {
        // write may take fewer bytes than asked. With 100 bytes, a return of 60 leaves 40 for the
        // next round.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// A device or FIFO takes the bytes as they come; a reader on the other end of
// a FIFO gets them.
void writeDirectly(const std::string &path, std::string_view data)
{
    // No O_CREAT or O_TRUNC: the file already exists and is not regular.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        fail(path);
    if (!writeAll(fd, data)) {
        const int saved = errno;
        ::close(fd);
        fail(path, saved);
    }
    if (::close(fd) != 0)
        fail(path);
}

} // namespace

std::string resolveSymlinks(const std::string &path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A path that cannot be lstat'ed ends the walk. A dangling link's target is returned, and
        // writing there creates it.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        // A link's st_size is its target's length. The extra byte means a completely full buffer
        // signals truncation, so the loop doubles the buffer. A size of 0 falls back to 255.
        std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n;
        while ((n = ::readlink(current.c_str(), buf.data(), buf.size())) == ssize_t(buf.size()))
            buf.resize(buf.size() * 2);
        if (n < 0)
            fail(current);
        const std::string target(buf.data(), size_t(n));
        // A relative target counts from the link's own folder. "/etc/x" pointing to "y" gives
        // "/etc/y".
        current = target.starts_with('/') ? target : folderOf(current) + "/" + target;
    }
    fail(path, ELOOP);
}

void writeFileAtomically(const std::string &requested, std::string_view data)
{
    const std::string path = resolveSymlinks(requested);
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        fail(path, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        writeDirectly(path, data);
        return;
    }

    // The temporary sits in the target's folder so that the rename cannot
    // cross devices; mkstemp makes it private until it has its final mode.
    std::string tmp = path + ".XXXXXX";
    // mkstemp replaces the six X's and creates the file with mode 0600.
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
        fail(path);
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set and restored at once.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    auto cleanup = [&](const std::string &what) {
        const int saved = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        fail(what, saved);
    };
    if (!writeAll(fd, data))
        cleanup(path);
    // The owner first: giving a file away clears its set-id bits.
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Only root may give a file to another owner; the mode still counts.
    }
    // The data reaches disk before the rename, so the name never points at a partly written file.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        cleanup(path);
    if (::close(fd) != 0) {
        const int saved = errno;
        ::unlink(tmp.c_str());
        fail(path, saved);
    }
    // The rename swaps the file in one step. On failure, only the temporary is removed and the old
    // file stays as it was.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(tmp.c_str());
        fail(path, saved);
    }
    // Make the rename itself durable.
    const int dfd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced does not fail the write.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

std::string readFileBytes(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(path);
    std::string out;
    struct stat st;
    // The size only reserves space. Reading until read returns 0 also handles files that report a
    // wrong size or 0.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        out.reserve(size_t(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int saved = errno;
            ::close(fd);
            fail(path, saved);
        }
        if (n == 0)
            break;
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
}

} // namespace toolbox
