#include "glyra/fileio.h"

#include "glyra/listio.h"
#include "toolbox/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace glyra {

namespace {

constexpr char kCannotOpen[] = "Cannot open file %s";
constexpr char kWriteError[] = "Stream write error";

std::string systemReason(const char *what, const std::string &path)
{
    return toolbox::format("%s %s: %s", what, path.c_str(), std::strerror(errno));
}

bool writeAll(int fd, const char *p, size_t count, uint64_t offset)
{
    while (count > 0) {
        const ssize_t done = ::pwrite(fd, p, count, static_cast<off_t>(offset));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += done;
        count -= size_t(done);
        offset += uint64_t(done);
    }
    return true;
}

} // namespace

bool fileExists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folderExists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

InputFile::InputFile(const std::string &path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_fd < 0)
        throw EFOpenError(toolbox::format(kCannotOpen, path.c_str()));
    m_size = uint64_t(st.st_size);
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void InputFile::readAt(uint64_t offset, void *buffer, size_t count) const
{
    if (offset > m_size || count > m_size - offset)
        throw EReadError(kStreamReadError);
    char *p = static_cast<char *>(buffer);
    while (count > 0) {
        const ssize_t done = ::pread(m_fd, p, count, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            throw EReadError(kStreamReadError);
        p += done;
        count -= size_t(done);
        offset += uint64_t(done);
    }
}

OutputFile::OutputFile(const std::string &path, Mode mode) : m_path(path)
{
    if (mode == Mode::OpenExisting) {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0)
            throw EFOpenError(systemReason("Cannot open file", path));
    } else {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0)
            throw EFCreateError(systemReason("Cannot create file", path));
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        throw EFOpenError(toolbox::format(kCannotOpen, path.c_str()));
    }
    m_size = uint64_t(st.st_size);
}

OutputFile::~OutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void OutputFile::append(std::string_view data)
{
    if (!writeAll(m_fd, data.data(), data.size(), m_size)) {
        // A half-written record must not stay at the end of the file.
        const int saved = errno;
        if (::ftruncate(m_fd, static_cast<off_t>(m_size)) != 0) {
            // Nothing more to do: the caller learns of the write failure.
        }
        errno = saved;
        throw EWriteError(systemReason(kWriteError, m_path));
    }
    m_size += data.size();
}

void OutputFile::sync()
{
    if (::fsync(m_fd) != 0)
        throw EWriteError(systemReason(kWriteError, m_path));
}

void OutputFile::copyModeAndOwnerFrom(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return;
    if (::fchown(m_fd, st.st_uid, st.st_gid) != 0) {
        // Only root may give a file to another owner; the mode still counts.
    }
    if (::fchmod(m_fd, st.st_mode & 07777) != 0)
        throw EWriteError(systemReason("Cannot set the permissions of", m_path));
}

void OutputFile::close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        throw EWriteError(systemReason(kWriteError, m_path));
}

std::string systemMessage(int error)
{
    return std::strerror(error);
}

FolderLock::~FolderLock()
{
    release();
}

bool FolderLock::acquire(const std::string &folder, Mode mode, std::chrono::milliseconds wait)
{
    release();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw EFOpenError(systemReason("Cannot open file", folder));
    const int op = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, op) == 0)
            break;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
            throw EFOpenError(systemReason("Cannot lock folder", folder));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_fd = fd;
    m_mode = mode;
    return true;
}

void FolderLock::release()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1)); // closing the only descriptor drops the lock
}

void replaceFile(const std::string &from, const std::string &to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw EWriteError(systemReason("Cannot replace file", to));
    syncFolderOf(to);
}

void syncFolderOf(const std::string &path)
{
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // some file systems cannot open folders; the rename still stands
    ::fsync(fd);
    ::close(fd);
}

} // namespace glyra
