#include "core/fileio.h"

#include "core/listio.h"
#include "toolbox/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glyra {

namespace {

constexpr char kCannotOpen[] = "Cannot open file %s";
constexpr char kCannotCreate[] = "Cannot create file %s";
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
            throw EFOpenError(toolbox::format(kCannotOpen, path.c_str()));
    } else {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0)
            throw EFCreateError(toolbox::format(kCannotCreate, path.c_str()));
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

void OutputFile::close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        throw EWriteError(systemReason(kWriteError, m_path));
}

PreparedFile::PreparedFile(const std::string &target, std::string_view data) : m_target(target)
{
    try {
        m_temp = toolbox::tempFileName(folderOf(target), "gly");
    } catch (const std::exception &) {
        throw EFCreateError(toolbox::format(kCannotCreate, target.c_str()));
    }
    try {
        OutputFile out(m_temp, OutputFile::Mode::CreateOrTruncate);
        struct stat st;
        if (::stat(target.c_str(), &st) == 0)
            ::chmod(m_temp.c_str(), st.st_mode & 07777);
        out.append(data);
        out.sync();
        out.close();
    } catch (...) {
        ::unlink(m_temp.c_str());
        throw;
    }
}

PreparedFile::~PreparedFile()
{
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
}

void PreparedFile::commit()
{
    replaceFile(m_temp, m_target);
    m_temp.clear();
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
