#pragma once
// Where tessaro-export writes: the standard output, or a file replaced
// atomically once the export is complete.
#include <string>
#include <string_view>
#include <system_error>

namespace toolbox {

// Refuses, as cp does, to replace a file the user may not write: throws
// std::system_error (EACCES, with the path) when `path` exists and the
// effective user has no write permission on it; EISDIR for a folder.
void checkReplaceable(const std::string &path);

// The output of one export. A file is written to a temporary file beside it
// (".NAME.tessaro-export.XXXXXX", locked while this object lives) and renamed
// over it by commit(); without commit() the temporary goes again. Leftovers
// of killed runs for the same output (that name, owned by the user and
// locked by nobody) are removed when the next one opens it. A symbolic link
// is written through to its target; a device or FIFO is written directly.
// "-" or "" is the standard output. Errors throw std::system_error.
class OutputFile {
public:
    explicit OutputFile(const std::string &path);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void write(std::string_view bytes);
    void commit();

    // The temporary's name for `target`, before its six random characters.
    static std::string temporaryPrefix(const std::string &target);

private:
    std::string m_target;  // the file replaced; empty when writing directly
    std::string m_temp;
    std::string m_shown;   // the name in messages
    int m_fd = -1;
    bool m_ownsFd = false;
    int m_mode = 0;
    bool m_exists = false;
    unsigned m_uid = 0, m_gid = 0;
};

} // namespace toolbox
