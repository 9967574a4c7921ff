#pragma once
// Small POSIX file helpers for the catalogue files: every failure becomes an
// exception with the platform's message texts.
#include "toolbox/exception.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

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

bool fileExists(const std::string &path);
bool folderExists(const std::string &path);

// A file opened for reading; closed by the destructor.
class InputFile {
public:
    explicit InputFile(const std::string &path); // EFOpenError
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    uint64_t size() const { return m_size; }
    // Reads exactly count bytes at offset or throws "Stream read error".
    void readAt(uint64_t offset, void *buffer, size_t count) const;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

// A file opened for writing at its end; closed by the destructor.
class OutputFile {
public:
    enum class Mode { OpenExisting, CreateOrTruncate };
    OutputFile(const std::string &path, Mode mode); // EFOpenError / EFCreateError
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    uint64_t size() const { return m_size; }
    // Appends all bytes; on failure the file is cut back to its former size.
    void append(std::string_view data);
    // Flushes the file's data to the disk.
    void sync();
    // Gives the file the permissions and, where allowed, the owner of the
    // file at path (nothing when there is none): a rewritten catalogue file
    // keeps its mode.
    void copyModeAndOwnerFrom(const std::string &path);
    void close();

private:
    std::string m_path;
    int m_fd = -1;
    uint64_t m_size = 0;
};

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

// Renames from over to, then flushes the folder so the rename is durable.
void replaceFile(const std::string &from, const std::string &to);
void syncFolderOf(const std::string &path);
std::string folderOf(const std::string &path);

} // namespace glyra
