/*
 * Hands out a source a piece at a time while working out whether the whole input is UTF-8 or
 * Windows-1252. Each piece that next() returns passes through a Utf8Check, which carries a
 * character cut off at a piece's end over to the next piece. If encoding() is called before the
 * end, it feeds a copy of that check with the rest of the input. For a regular file it uses pread,
 * so the file offset is left alone; a pipe is drained into an unnamed spool file, and next() reads
 * from that spool afterwards.
 */
#include "sourcereader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace toolbox {

namespace {

// 256 << 10 is 262144 bytes, the size of every read.
constexpr size_t kPiece = size_t(256) << 10;

// The length a UTF-8 lead byte announces, 0 for a byte that leads nothing.
size_t announced(unsigned char c)
{
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and above would pass U+10FFFF, so
    // these give 0, as continuation bytes do. For example, 0xE2 gives 3.
    return c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
}

} // namespace

void Utf8Check::feed(const unsigned char *s, size_t n)
{
    size_t i = 0;
    // The bytes wanted to complete the carried character come first. If this piece is still too
    // short, it has been used up entirely and the check waits for the next one.
    if (m_carried > 0 && !m_invalid) {
        // A character begun at the end of the last piece.
        const size_t need = announced(m_carry[0]);
        while (m_carried < need && i < n)
            m_carry[m_carried++] = s[i++];
        if (m_carried < need)
            return;
        // The completed character has to have exactly the length its lead byte announced.
        if (utf8SequenceLength(m_carry, m_carried) != int(need))
            m_invalid = true;
        m_carried = 0;
    }
    while (i < n && !m_invalid) {
        // Sources are mostly ASCII: eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t w;
            // memcpy keeps the eight-byte load free of alignment needs. The mask tests the top bit
            // of each byte, and any byte that has it falls through to the byte-by-byte path.
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        m_high = true;
        const int len = utf8SequenceLength(s + i, n - i);
        if (len > 0) {
            m_multiByte = true;
            i += size_t(len);
            continue;
        }
        const size_t need = announced(s[i]);
        // A lead byte that announces nothing, or a sequence that fails with all its announced
        // bytes present, is invalid. Only a sequence truncated by the end of the piece gets
        // carried.
        if (need == 0 || n - i >= need) {
            m_invalid = true;
            break;
        }
        // Cut off by the piece's end: checked with the next piece.
        for (size_t k = i + 1; k < n; ++k)
            if ((s[k] & 0xC0) != 0x80)
                m_invalid = true;
        // The bytes carried are fewer than need, so at most three bytes go into the four-byte
        // carry.
        if (!m_invalid) {
            m_multiByte = true;
            std::memcpy(m_carry, s + i, n - i);
            m_carried = n - i;
        }
        break;
    }
    // Invalid input always counts as high bytes, including when it is found in the carry step.
    if (m_invalid)
        m_high = true;
}

SourceReader::SourceReader(int fd, std::string name) : m_fd(fd), m_name(std::move(name))
{
    struct stat st;
    // Only a regular file gets a size and a seekability test, so a pipe keeps 0 and goes the spool
    // route.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        m_fileSize = uint64_t(st.st_size);
        m_seekable = ::lseek(fd, 0, SEEK_CUR) >= 0;
    }
}

SourceReader::~SourceReader()
{
    if (m_spool >= 0)
        ::close(m_spool);
}

namespace {

// One read, retried when interrupted: its count, 0 at the end.
size_t readSome(int fd, char *buf, size_t n, const std::string &name)
{
    for (;;) {
        const ssize_t got = ::read(fd, buf, n);
        if (got >= 0)
            return size_t(got);
        if (errno != EINTR)
            throw EReadError(errno, std::generic_category(), "cannot read " + name);
    }
}

} // namespace

std::string_view SourceReader::next()
{
    if (m_ended)
        return {};
    m_buffer.resize(kPiece);
    // Once encoding() has drained a pipe into the spool, the rest of the input comes from the
    // spool.
    const int from = m_spool >= 0 ? m_spool : m_fd;
    size_t got = readSome(from, m_buffer.data(), kPiece, m_name);
    if (!m_started) {
        // The mark needs the first three bytes, however the input comes.
        m_started = true;
        // A pipe can deliver "\xEF" and "\xBB\xBF" in separate reads, so reading continues until
        // three bytes or EOF before the mark is tested.
        while (got > 0 && got < 3) {
            const size_t more = readSome(from, m_buffer.data() + got, kPiece - got, m_name);
            if (more == 0)
                break;
            got += more;
        }
        // A byte-order mark settles the encoding as UTF-8, whatever bytes follow it.
        if (got >= kUtf8Bom.size() && std::string_view(m_buffer.data(), kUtf8Bom.size()) == kUtf8Bom) {
            m_bom = true;
            m_skip = kUtf8Bom.size();
            m_known = true;
            m_encoding = TextEncoding::Utf8;
        }
    }
    if (got == 0) {
        m_ended = true;
        if (!m_known) {
            m_known = true;
            // Pure ASCII is valid but not multi-byte, so it gets Windows-1252, which gives the
            // same text.
            m_encoding = m_check.valid() && m_check.multiByte() ? TextEncoding::Utf8 : TextEncoding::Windows1252;
        }
        return {};
    }
    // Read ahead already: the spool was checked as it was written.
    if (m_spool < 0 || !m_known)
        m_check.feed(reinterpret_cast<const unsigned char *>(m_buffer.data()), got);
    m_position += got;
    // The skip applies to the first piece only. The mark's bytes still count toward m_position.
    const size_t skip = m_skip;
    m_skip = 0;
    return std::string_view(m_buffer.data() + skip, got - skip);
}

TextEncoding SourceReader::encoding()
{
    if (m_known)
        return m_encoding;
    if (m_check.invalid() || m_ended) {
        m_known = true;
        m_encoding = m_check.valid() && m_check.multiByte() ? TextEncoding::Utf8 : TextEncoding::Windows1252;
        return m_encoding;
    }
    // Working on a copy keeps m_check counting only the bytes that next() has handed out.
    Utf8Check ahead = m_check;
    std::string buf(kPiece, '\0');
    if (m_seekable) {
        // The rest of the file, where it is; the reading goes on from here.
        for (uint64_t at = uint64_t(::lseek(m_fd, 0, SEEK_CUR));;) {
            ssize_t got = ::pread(m_fd, buf.data(), kPiece, off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw EReadError(errno, std::generic_category(), "cannot read " + m_name);
            if (got == 0)
                break;
            ahead.feed(reinterpret_cast<const unsigned char *>(buf.data()), size_t(got));
            at += uint64_t(got);
            // The first invalid byte settles the result, so reading ahead stops there.
            if (ahead.invalid())
                break;
        }
    } else {
        // A pipe cannot be read twice: its rest goes to a temporary file,
        // unnamed, from which the later pieces come.
        const char *dir = std::getenv("TMPDIR");
        std::string folder = dir && *dir ? dir : "/tmp";
        // O_TMPFILE gives a file with no name. The mkostemp-then-unlink fallback has the same
        // effect where O_TMPFILE is not supported.
        int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::string name = folder + "/tessaro-export-spool.XXXXXX";
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd >= 0)
                ::unlink(name.c_str());
        }
        if (fd < 0)
            throw EReadError(errno, std::generic_category(), "cannot read " + m_name);
        m_spool = fd;
        // The pipe is read to its end even after an invalid byte, because every later piece has to
        // come from the spool.
        for (;;) {
            const size_t got = readSome(m_fd, buf.data(), kPiece, m_name);
            if (got == 0)
                break;
            ahead.feed(reinterpret_cast<const unsigned char *>(buf.data()), got);
            for (size_t done = 0; done < got;) {
                const ssize_t w = ::write(m_spool, buf.data() + done, got - done);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    throw EReadError(errno, std::generic_category(), "cannot read " + m_name);
                done += size_t(w);
            }
        }
        // Rewinding is what lets next() read the spool from its first byte.
        if (::lseek(m_spool, 0, SEEK_SET) != 0)
            throw EReadError(errno, std::generic_category(), "cannot read " + m_name);
    }
    m_known = true;
    m_encoding = ahead.valid() && ahead.multiByte() ? TextEncoding::Utf8 : TextEncoding::Windows1252;
    return m_encoding;
}

} // namespace toolbox
