#pragma once
// Small POSIX file helpers for the catalogue files: every failure becomes an
// exception with the platform's message texts.
//
// Only "no such file" (ENOENT) means that a file is missing; any other failed
// call stops the operation with the system's message. Catalogue files must be
// regular files: a FIFO, device or folder in their place is refused, and is
// opened without blocking so that it cannot hang the program.
#include "toolbox/exception.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace glyra {

// "Cannot open file %s"
class EFOpenError : public toolbox::Exception {
public:
    using Exception::Exception;
};
// "Cannot create file %s"
class EFCreateError : public toolbox::Exception {
public:
    using Exception::Exception;
};
// "Stream write error", and failures to replace or flush a file.
class EWriteError : public toolbox::Exception {
public:
    using Exception::Exception;
};
// A system call failed for another reason than a missing file (an I/O error,
// for one): the text names the file and the system's message. Never a sign
// of damaged data.
class EFileError : public toolbox::Exception {
public:
    using Exception::Exception;
};
// A catalogue file that is a FIFO, a device or a folder.
class ENotRegularFile : public EFileError {
public:
    using EFileError::EFileError;
};

// The system calls that the catalogue's files go through. Tests replace
// entries to make one call fail (EIO on the status of one file, say) and put
// the table back afterwards; production code never changes it.
struct SystemCalls {
    int (*stat)(const char *path, struct stat *st);
    int (*lstat)(const char *path, struct stat *st);
    int (*open)(const char *path, int flags, mode_t mode);
    ssize_t (*pread)(int fd, void *buffer, size_t count, off_t offset);
    ssize_t (*pwrite)(int fd, const void *buffer, size_t count, off_t offset);
    int (*fsync)(int fd);
    int (*rename)(const char *from, const char *to);
    int (*unlink)(const char *path);
    int (*flock)(int fd, int operation);
};
SystemCalls &systemCalls();
// The table as the system provides it.
SystemCalls realSystemCalls();

enum class FileKind { Missing, Regular, Folder, Other };
// The kind of file at path, following links. Missing only for ENOENT;
// EFileError for any other failure.
FileKind fileKind(const std::string &path);
// True for a regular file, false when nothing is there; a FIFO, device or
// folder raises ENotRegularFile, a failed call EFileError.
bool regularFileExists(const std::string &path);
bool folderExists(const std::string &path);
// Throws ENotRegularFile ("%s is a FIFO, not a regular file") unless st is a
// regular file.
void requireRegularFile(const std::string &path, const struct stat &st);

// A file opened for reading; closed by the destructor.
class InputFile {
public:
    explicit InputFile(const std::string &path); // EFOpenError, ENotRegularFile
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    uint64_t size() const { return m_size; }
    // Reads exactly count bytes at offset. Bytes that are not there (the
    // file ends first) throw "Stream read error"; a failed read EFileError.
    void readAt(uint64_t offset, void *buffer, size_t count) const;

private:
    std::string m_path;
    int m_fd = -1;
    uint64_t m_size = 0;
};

// A file opened for writing; closed by the destructor.
class OutputFile {
public:
    enum class Mode {
        OpenExisting, // an existing regular file
        CreateNew,    // a new file; fails when anything stands at the name
    };
    OutputFile(const std::string &path, Mode mode); // EFOpenError / EFCreateError
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // A new, empty temporary file of ours in folder (TempFilePrefix); path()
    // names it.
    static OutputFile CreateTemporary(const std::string &folder);
    OutputFile(OutputFile &&other) noexcept;

    const std::string &path() const { return m_path; }
    uint64_t size() const { return m_size; }
    // Appends all bytes after those written through this object (the file
    // is ours alone); on failure the file is cut back to its former size.
    void append(std::string_view data);
    // Locks the file against other appenders until it is closed and makes
    // its real end, taken from the open file now, the place where append
    // writes; returns that end. The folder's lock is not enough: a hard link
    // puts the file in another folder too, locked apart from ours.
    uint64_t lockEnd();
    // Flushes the file's data to the disk.
    void sync();
    // Gives the file the permissions and, where allowed, the owner of the
    // regular file at path: a rewritten catalogue file keeps its mode. When
    // there is none, the mode of a new file (0666 less the umask).
    void copyModeAndOwnerFrom(const std::string &path);
    void close();

private:
    OutputFile() = default;
    std::string m_path;
    int m_fd = -1;
    uint64_t m_size = 0;
};

// Our temporary files are named TempFilePrefix, six letters or digits and
// ".tmp": a hidden name no person would choose, so that removing leftovers
// never touches a file of the user's.
inline constexpr char kTempFilePrefix[] = ".glyra~";
bool isOurTempFileName(std::string_view name);

// An advisory lock on a folder (flock on the folder itself, so no lock file
// is left behind). Several shared holders or one exclusive holder; every
// holder is a separate open of the folder, so two locks taken in one process
// exclude each other as two programs do. Released by the destructor.
class FolderLock {
public:
    enum class Mode { Shared, Exclusive };
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Tries for up to `wait`; false when another holder kept the folder.
    // Throws EFOpenError when the folder cannot be opened.
    bool acquire(const std::string &folder, Mode mode, std::chrono::milliseconds wait);
    void release();
    bool held() const { return m_fd >= 0; }
    Mode mode() const { return m_mode; }

private:
    int m_fd = -1;
    Mode m_mode = Mode::Shared;
};

// The system's text for an errno value ("No space left on device").
std::string systemMessage(int error);

// The file a path ends at after following symbolic links; the path itself
// when it is not a link or names nothing. EFileError for a failed call or a
// loop of links.
std::string resolveLinks(const std::string &path);
// Replaces the file at path (following links to their final target, which
// is replaced in its own folder) with data: written under a temporary name
// beside it, flushed, given the old file's mode and renamed over it. A FIFO,
// device or folder there is refused (ENotRegularFile).
void replaceFileContents(const std::string &path, std::string_view data);
// Renames from over to, then flushes the folder so the rename is durable.
void replaceFile(const std::string &from, const std::string &to);
// Removes a file; a missing one is no error.
void removeFile(const std::string &path);
// Flushes a file's folder; a failure is an EWriteError, except where the
// file system cannot flush folders at all.
void syncFolderOf(const std::string &path);
std::string folderOf(const std::string &path);

} // namespace glyra
