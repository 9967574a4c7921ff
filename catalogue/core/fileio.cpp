/*
 * Provides POSIX file and folder I/O for a catalogue: it opens only regular files without
 * blocking, reads and appends at explicit offsets, takes locks and replaces files atomically. The
 * calls stat, lstat, open, pread, pwrite, fsync, rename, unlink and flock go through the swappable
 * g_calls table, which systemCalls exposes and realSystemCalls can restore. InputFile reads within
 * the size taken at open, while OutputFile appends at its own m_size, which lockEnd refreshes from
 * the file once it holds the lock. replaceFileContents chains resolveLinks, CreateTemporary,
 * copyModeAndOwnerFrom, append, sync, close and replaceFile, so a target changes only through a
 * rename followed by a folder flush.
 */
#include "glyra/fileio.h"

#include "glyra/listio.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace glyra {

namespace {

// Used only when the file is missing (ENOENT), so that message carries no system error text.
constexpr char kCannotOpen[] = "Cannot open file %s";
constexpr char kWriteError[] = "Stream write error";

int systemOpen(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

// Each entry starts as the real system call, and the same set is returned by realSystemCalls.
SystemCalls g_calls = {::stat, ::lstat, systemOpen, ::pread, ::pwrite, ::fsync, ::rename, ::unlink, ::flock};

// The default errno is read at the call, so callers that made other calls since the failure pass
// the saved value instead.
std::string systemReason(const char *what, const std::string &path, int error = errno)
{
    return toolbox::format("%s %s: %s", what, path.c_str(), std::strerror(error));
}

const char *kindText(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

// Opens without blocking: opening a FIFO for reading waits for a writer, and
// a catalogue file must never hang the program while it holds the lock.
// The type is checked on the open file, so nothing can be swapped in between.
int openRegular(const std::string &path, int flags, mode_t mode, uint64_t &size)
{
    const int fd = g_calls.open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
        // A FIFO without a reader refuses a writer (ENXIO): say what it is.
        const int saved = errno;
        struct stat st;
        // If stat shows a non-regular file, requireRegularFile throws; if the path is regular, the
        // function falls through and returns -1.
        if (saved == ENXIO && g_calls.stat(path.c_str(), &st) == 0)
            requireRegularFile(path, st);
        // stat may overwrite errno, and callers decide their message from it.
        errno = saved;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int saved = errno;
        ::close(fd);
        throw EFileError(systemReason("Cannot examine file", path, saved));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        // Always throws here, because the mode was just found not to be regular.
        requireRegularFile(path, st);
    }
    // Regular files ignore the flag; cleared all the same for clarity.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // This size is fixed at open; later growth or shrinking of the file is not seen.
    size = uint64_t(st.st_size);
    return fd;
}

// pwrite may write fewer bytes than asked, so the loop moves on by what was done and retries
// EINTR. It returns false with errno still set from the failed pwrite.
bool writeAll(int fd, const char *p, size_t count, uint64_t offset)
{
    while (count > 0) {
        const ssize_t done = g_calls.pwrite(fd, p, count, static_cast<off_t>(offset));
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

bool isNameChar(char c)
{
    // ASCII letters and digits only, the same 62 characters CreateTemporary draws from.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

SystemCalls realSystemCalls()
{
    return {::stat, ::lstat, systemOpen, ::pread, ::pwrite, ::fsync, ::rename, ::unlink, ::flock};
}

SystemCalls &systemCalls()
{
    return g_calls;
}

FileKind fileKind(const std::string &path)
{
    struct stat st;
    if (g_calls.stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return FileKind::Missing;
        throw EFileError(systemReason("Cannot examine file", path));
    }
    if (S_ISREG(st.st_mode))
        return FileKind::Regular;
    return S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Other;
}

void requireRegularFile(const std::string &path, const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        throw ENotRegularFile(toolbox::format("%s is %s, not a regular file", path.c_str(), kindText(st.st_mode)));
}

bool regularFileExists(const std::string &path)
{
    struct stat st;
    if (g_calls.stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return false;
        throw EFileError(systemReason("Cannot examine file", path));
    }
    requireRegularFile(path, st);
    return true;
}

bool folderExists(const std::string &path)
{
    return fileKind(path) == FileKind::Folder;
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isOurTempFileName(std::string_view name)
{
    const size_t n = std::strlen(kTempFilePrefix);
    // The length is the prefix plus six random characters plus ".tmp"; only those six are checked
    // character by character.
    if (name.size() != n + 10 || !name.starts_with(kTempFilePrefix) || !name.ends_with(".tmp"))
        return false;
    for (char c : name.substr(n, 6))
        if (!isNameChar(c))
            return false;
    return true;
}

InputFile::InputFile(const std::string &path) : m_path(path)
{
    m_fd = openRegular(path, O_RDONLY, 0, m_size);
    if (m_fd < 0) {
        if (errno == ENOENT)
            throw EFOpenError(toolbox::format(kCannotOpen, path.c_str()));
        throw EFOpenError(systemReason("Cannot open file", path));
    }
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void InputFile::readAt(uint64_t offset, void *buffer, size_t count) const
{
    // Written as count > m_size - offset so the sum cannot overflow: with m_size 100 and offset
    // 90, a count of 20 fails because 20 > 10.
    if (offset > m_size || count > m_size - offset)
        throw EReadError(kStreamReadError);
    char *p = static_cast<char *>(buffer);
    while (count > 0) {
        const ssize_t done = g_calls.pread(m_fd, p, count, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR)
            continue;
        // A failed read says nothing about the bytes: it is not damage.
        if (done < 0)
            throw EFileError(systemReason("Cannot read file", m_path));
        // End of file before count bytes means the file shrank after open.
        if (done == 0)
            throw EReadError(kStreamReadError);
        p += done;
        count -= size_t(done);
        offset += uint64_t(done);
    }
}

OutputFile::OutputFile(const std::string &path, Mode mode) : m_path(path)
{
    // m_size becomes the existing length, so appends land after the current contents.
    if (mode == Mode::OpenExisting) {
        m_fd = openRegular(path, O_WRONLY, 0, m_size);
        if (m_fd < 0)
            throw EFOpenError(systemReason("Cannot open file", path));
    } else {
        // O_EXCL: whatever stands at the name (a file, a link) is never replaced.
        m_fd = openRegular(path, O_WRONLY | O_CREAT | O_EXCL, 0666, m_size);
        if (m_fd < 0)
            throw EFCreateError(systemReason("Cannot create file", path));
    }
}

// The moved-from object gets fd -1, so its destructor closes nothing.
OutputFile::OutputFile(OutputFile &&other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size)
{
}

OutputFile OutputFile::CreateTemporary(const std::string &folder)
{
    // Seeded once per process and shared by every call.
    static std::mt19937 rng{std::random_device{}()};
    static constexpr char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = kTempFilePrefix;
        for (int i = 0; i < 6; ++i)
            name += chars[rng() % (sizeof chars - 1)];
        name += ".tmp";
        OutputFile file;
        file.m_path = base + name;
        // Mode 0600 keeps the file private until copyModeAndOwnerFrom sets its final mode.
        file.m_fd = openRegular(file.m_path, O_WRONLY | O_CREAT | O_EXCL, 0600, file.m_size);
        if (file.m_fd >= 0)
            return file;
        // Only a name collision is retried; any other error ends the attempts.
        if (errno != EEXIST)
            throw EFCreateError(systemReason("Cannot create file", file.m_path));
    }
    // After 100 collisions the error names the pattern, with EEXIST as the reason.
    throw EFCreateError(systemReason("Cannot create file", base + kTempFilePrefix + "XXXXXX.tmp", EEXIST));
}

OutputFile::~OutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void OutputFile::append(std::string_view data)
{
    // Writes at m_size rather than the descriptor's offset; on failure the file is cut back to
    // m_size so no partial bytes remain.
    if (!writeAll(m_fd, data.data(), data.size(), m_size)) {
        // A half-written record must not stay at the end of the file.
        const int saved = errno;
        if (::ftruncate(m_fd, static_cast<off_t>(m_size)) != 0) {
            // Nothing more to do: the caller learns of the write failure.
        }
        throw EWriteError(systemReason(kWriteError, m_path, saved));
    }
    // m_size grows only after the whole buffer was written.
    m_size += data.size();
}

uint64_t OutputFile::lockEnd()
{
    // The folder's lock keeps our own programs apart, but a hard link puts
    // this file in another folder too: the file itself is locked while the
    // end is taken and written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Polls every 10 ms for up to 3 seconds. Nothing here releases the lock, so it is held until
    // the descriptor is closed.
    while (g_calls.flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw EWriteError(systemReason("Cannot lock file", m_path));
        if (std::chrono::steady_clock::now() >= deadline)
            throw EWriteError(toolbox::format("Cannot lock file %s: it is in use by another program", m_path.c_str()));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        throw EFileError(systemReason("Cannot examine file", m_path));
    // Taken after locking, so the next append goes after anything another writer added.
    m_size = uint64_t(st.st_size);
    return m_size;
}

void OutputFile::sync()
{
    if (g_calls.fsync(m_fd) != 0)
        throw EWriteError(systemReason(kWriteError, m_path));
}

void OutputFile::copyModeAndOwnerFrom(const std::string &path)
{
    struct stat st;
    if (g_calls.stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            throw EFileError(systemReason("Cannot examine file", path));
        // A new file's mode: 0666 less the umask.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(m_fd, 0666 & ~mask) != 0)
            throw EWriteError(systemReason("Cannot set the permissions of", m_path));
        return;
    }
    requireRegularFile(path, st);
    // A failed fchown is ignored on purpose.
    if (::fchown(m_fd, st.st_uid, st.st_gid) != 0) {
        // Only root may give a file to another owner; the mode still counts.
    }
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    if (::fchmod(m_fd, st.st_mode & 07777) != 0)
        throw EWriteError(systemReason("Cannot set the permissions of", m_path));
}

void OutputFile::close()
{
    if (m_fd < 0)
        return;
    // m_fd is cleared first, so even if close throws, the destructor does not close the descriptor
    // again.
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

// Any held lock is dropped first. Returns false once wait runs out, and with a zero wait it tries
// only once; other errors throw. Uses ::open and ::flock directly, not g_calls.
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
            throw EFOpenError(systemReason("Cannot lock folder", folder, saved));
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

std::string resolveLinks(const std::string &path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (g_calls.lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return current;
            throw EFileError(systemReason("Cannot examine file", current));
        }
        if (!S_ISLNK(st.st_mode))
            return current;
        // Sized from st_size, or 255 when that is 0, plus one byte: a read that fills the buffer
        // may be cut short, so the buffer doubles until readlink returns less.
        std::string target(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n;
        while ((n = ::readlink(current.c_str(), target.data(), target.size())) == ssize_t(target.size()))
            target.resize(target.size() * 2);
        if (n < 0)
            throw EFileError(systemReason("Cannot read link", current));
        target.resize(size_t(n));
        // A relative target is taken from the link's folder, so /a/b pointing to c becomes /a/c.
        current = target.starts_with('/') ? target : folderOf(current) + "/" + target;
    }
    // After 40 links the path is reported with ELOOP.
    throw EFileError(systemReason("Cannot examine file", path, ELOOP));
}

void replaceFileContents(const std::string &path, std::string_view data)
{
    // Resolving first means the rename replaces the final file, not the link that leads to it.
    const std::string target = resolveLinks(path);
    // Throws if the target exists but is not regular; a missing target is allowed and gets the
    // default mode.
    regularFileExists(target);
    // The temporary file sits in the target's folder, so the rename stays on one file system.
    OutputFile temp = OutputFile::CreateTemporary(folderOf(target));
    const std::string tempPath = temp.path();
    try {
        temp.copyModeAndOwnerFrom(target);
        temp.append(data);
        temp.sync();
        temp.close();
        replaceFile(tempPath, target);
    } catch (...) {
        // Runs on any failure; if the rename already happened, this unlink finds nothing, and its
        // result is ignored.
        g_calls.unlink(tempPath.c_str());
        throw;
    }
}

void replaceFile(const std::string &from, const std::string &to)
{
    if (g_calls.rename(from.c_str(), to.c_str()) != 0)
        throw EWriteError(systemReason("Cannot replace file", to));
    // Flushing the folder makes the rename itself durable.
    syncFolderOf(to);
}

void removeFile(const std::string &path)
{
    // A file that is already gone counts as removed.
    if (g_calls.unlink(path.c_str()) != 0 && errno != ENOENT)
        throw EWriteError(systemReason("Cannot delete file", path));
}

void syncFolderOf(const std::string &path)
{
    const std::string folder = folderOf(path);
    const int fd = g_calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        throw EWriteError(systemReason("Cannot flush folder", folder));
    const int result = g_calls.fsync(fd);
    // Saved before close, which may change errno.
    const int saved = errno;
    ::close(fd);
    // Some file systems cannot flush a folder at all (EINVAL); that is no
    // failure of this write.
    if (result != 0 && saved != EINVAL && saved != ENOTSUP)
        throw EWriteError(systemReason("Cannot flush folder", folder, saved));
}

} // namespace glyra
