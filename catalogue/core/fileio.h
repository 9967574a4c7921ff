#pragma once
// Small POSIX file helpers for the catalogue files: every failure becomes an
// exception with the platform's message texts.
#include "toolbox/exception.h"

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
    void close();

private:
    std::string m_path;
    int m_fd = -1;
    uint64_t m_size = 0;
};

// Writes a file under a temporary name in the target's folder and flushes it;
// commit() renames it over the target (keeping the target's permissions).
// Without commit() the temporary file is removed again.
class PreparedFile {
public:
    PreparedFile(const std::string &target, std::string_view data);
    ~PreparedFile();
    PreparedFile(const PreparedFile &) = delete;
    PreparedFile &operator=(const PreparedFile &) = delete;

    void commit();

private:
    std::string m_target;
    std::string m_temp;
};

// Renames from over to, then flushes the folder so the rename is durable.
void replaceFile(const std::string &from, const std::string &to);
void syncFolderOf(const std::string &path);
std::string folderOf(const std::string &path);

} // namespace glyra
