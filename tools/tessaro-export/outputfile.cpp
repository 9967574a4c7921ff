#include "outputfile.h"

#include "toolbox/atomicfile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace toolbox {

namespace {

[[noreturn]] void fail(const std::string &what, int error = errno)
{
    throw std::system_error(error, std::generic_category(), what);
}

std::string folderOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

constexpr std::string_view kTag = ".tessaro-export.";
constexpr size_t kRandom = 6;  // mkstemp's XXXXXX

// Removes the temporaries that killed runs left for the same output: named
// as we name them, regular, the user's own, and not locked by a live run.
void removeLeftovers(const std::string &folder, const std::string &prefix)
{
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    DIR *dir = ::fdopendir(dfd);
    if (!dir) {
        ::close(dfd);
        return;
    }
    while (const dirent *e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.size() != prefix.size() + kRandom || !name.starts_with(prefix))
            continue;
        const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st, now;
        // Unlinked only while we hold its lock, and only if the name still
        // leads to the file we locked.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dfd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_ino == st.st_ino && now.st_dev == st.st_dev)
            ::unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

bool writeAll(int fd, std::string_view data)
{
    const char *p = data.data();
    size_t left = data.size();
    while (left > 0) {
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

} // namespace

void checkReplaceable(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return;  // a new file: its folder decides
    if (S_ISDIR(st.st_mode))
        fail(path, EISDIR);
    // The effective ids, as open() would check them.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        fail(path);
}

std::string OutputFile::temporaryPrefix(const std::string &target)
{
    return "." + baseOf(target) + std::string(kTag);
}

OutputFile::OutputFile(const std::string &path)
{
    if (path.empty() || path == "-") {
        m_fd = STDOUT_FILENO;
        m_shown = "the standard output";
        return;
    }
    m_shown = path;
    const std::string target = resolveSymlinks(path);
    checkReplaceable(target);
    struct stat st;
    m_exists = ::stat(target.c_str(), &st) == 0;
    if (m_exists && !S_ISREG(st.st_mode)) {
        m_fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            fail(path);
        m_ownsFd = true;
        return;
    }
    if (m_exists) {
        m_mode = int(st.st_mode & 07777);
        m_uid = st.st_uid;
        m_gid = st.st_gid;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        m_mode = int(0666 & ~mask);
    }
    const std::string folder = folderOf(target);
    const std::string prefix = temporaryPrefix(target);
    removeLeftovers(folder, prefix);
    // The temporary sits beside the target, so that the rename cannot cross
    // devices. It is locked at once; a run cleaning up at that very moment
    // may have taken it first, which its link count tells.
    for (int attempt = 0;; ++attempt) {
        std::string tmp = folder + "/" + prefix + "XXXXXX";
        const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0)
            fail(path);
        struct stat own;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &own) == 0 && own.st_nlink > 0) {
            m_fd = fd;
            m_ownsFd = true;
            m_temp = std::move(tmp);
            m_target = target;
            return;
        }
        ::close(fd);
        if (attempt == 8)
            fail(path, EAGAIN);
    }
}

OutputFile::~OutputFile()
{
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
}

void OutputFile::write(std::string_view bytes)
{
    if (!writeAll(m_fd, bytes))
        fail(m_shown);
}

void OutputFile::commit()
{
    if (m_temp.empty()) {
        if (m_ownsFd) {
            const int fd = m_fd;
            m_fd = -1;
            if (::close(fd) != 0)
                fail(m_shown);
        }
        return;
    }
    // The owner first: giving a file away clears its set-id bits. Only root
    // may give a file to another owner; the mode still counts.
    if (m_exists && (m_uid != ::geteuid() || m_gid != ::getegid()) && ::fchown(m_fd, m_uid, m_gid) != 0) {
    }
    if (::fchmod(m_fd, mode_t(m_mode)) != 0 || ::fsync(m_fd) != 0)
        fail(m_shown);
    // Renamed while still locked: until then another run's clean-up keeps
    // its hands off. The data is on disk already, so closing cannot lose it.
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
        fail(m_shown);
    m_temp.clear();
    ::close(m_fd);
    m_fd = -1;
    // Make the rename itself durable.
    const int dfd = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace toolbox
