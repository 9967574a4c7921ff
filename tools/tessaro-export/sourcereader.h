#pragma once
// A source file read a piece at a time, with the encoding the editor would
// give it: that needs the whole input (UTF-8 only when every byte of it is),
// so the first question before the end reads ahead, without holding it.
#include "toolbox/textcodec.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <system_error>

namespace toolbox {

// Reading the input failed; what() is "cannot read NAME".
class EReadError : public std::system_error {
public:
    using std::system_error::system_error;
};

// Validates UTF-8 a piece at a time (a character may span two pieces).
class Utf8Check {
public:
    void feed(const unsigned char *s, size_t n);
    bool valid() const { return !m_invalid && m_carried == 0; }  // at the end of the input
    bool invalid() const { return m_invalid; }
    bool multiByte() const { return m_multiByte; }
    bool highBytes() const { return m_high; }

private:
    unsigned char m_carry[4] = {};
    size_t m_carried = 0;
    bool m_invalid = false, m_multiByte = false, m_high = false;
};

class SourceReader {
public:
    // Reads from `fd` (not owned); `name` for messages.
    SourceReader(int fd, std::string name);
    ~SourceReader();
    SourceReader(const SourceReader &) = delete;
    SourceReader &operator=(const SourceReader &) = delete;

    // The next bytes (a UTF-8 byte-order mark at the start left out); empty
    // at the end. Throws EReadError.
    std::string_view next();
    // Bytes read so far, and the size of a regular file (else 0).
    uint64_t position() const { return m_position; }
    uint64_t fileSize() const { return m_fileSize; }
    // Whether a byte of 0x80 or above was read so far: until then the text
    // reads alike in either encoding.
    bool highBytesSeen() const { return m_check.highBytes() || m_bom; }
    // The whole input's encoding. Asked before the end, it reads the rest
    // once ahead: a file where it is, anything else (a pipe) into a temporary
    // file that the later pieces then come from.
    TextEncoding encoding();

private:
    int m_fd;
    std::string m_name;
    int m_spool = -1;  // the rest of a pipe, once read ahead
    bool m_started = false, m_ended = false, m_bom = false, m_known = false;
    TextEncoding m_encoding = TextEncoding::Windows1252;
    uint64_t m_position = 0, m_fileSize = 0;
    bool m_seekable = false;
    Utf8Check m_check;
    std::string m_buffer;
    size_t m_skip = 0;  // bytes of the buffer not handed out (the mark)
};

} // namespace toolbox
