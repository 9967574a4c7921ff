/*
 * Builds and reads a Windows-style version resource: a tree of nodes, each holding a 16-bit total
 * length, a value length, a type (1 for UTF-16 text, 0 for binary), a zero-terminated UTF-16 key,
 * a 4-aligned value and 4-aligned children. buildVersionResource emits such a block through
 * Writer, and VerQueryValue walks one by a backslash-separated path using readNode. The block is
 * found on disk as a named section of a little-endian ELF file. GetFileVersionInfoSize reports
 * that section's size and GetFileVersionInfo copies it into a caller buffer. TVersionInfo loads
 * the block once in its constructor, and its accessors query that buffer through VerQueryValue.
 */
#include "toolbox/versioninfo.h"

#include "toolbox/ansi.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

namespace toolbox {

namespace {

// ---------------------------------------------------------------- text

std::u16string utf8ToUtf16(const std::string &s)
{
    // Decodes by lead byte only: 1 to 4 byte forms are recognised, and the low six bits of each
    // following byte are used as they stand. Example: C3 A9 gives ((0x03) << 6) | 0x29 = 0xE9.
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        // A lead byte that is not recognised, or whose sequence runs past the end, yields U+FFFD
        // and consumes just that one byte.
        char32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = char32_t(((c & 0x1F) << 6) | (uint8_t(s[i + 1]) & 0x3F));
            n = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = char32_t(((c & 0x0F) << 12) | ((uint8_t(s[i + 1]) & 0x3F) << 6) | (uint8_t(s[i + 2]) & 0x3F));
            n = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = char32_t(((c & 0x07) << 18) | ((uint8_t(s[i + 1]) & 0x3F) << 12) | ((uint8_t(s[i + 2]) & 0x3F) << 6) |
                          (uint8_t(s[i + 3]) & 0x3F));
            n = 4;
        }
        i += n;
        // Code points above the BMP become a surrogate pair. Example: 0x1F600 - 0x10000 = 0xF600,
        // so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

// Encodes one code point in 1 to 4 bytes, chosen by range. Example: 0xE9 is below 0x800, so it
// becomes 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Little-endian readers, with wider reads built from two narrower halves. They do no bounds
// checks, so callers must make sure the bytes exist.
uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t *p) { return uint32_t(get16(p)) | (uint32_t(get16(p + 2)) << 16); }
uint64_t get64(const uint8_t *p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }

// Zero-terminated UTF-16 from p, at most `units` code units, as UTF-8.
std::string utf16ToUtf8(const uint8_t *p, uint32_t units)
{
    std::string out;
    for (uint32_t i = 0; i < units; ++i) {
        char32_t u = get16(p + 2 * i);
        if (u == 0)
            break;
        // A high surrogate is joined only when the next unit is inside the limit and is a low
        // surrogate. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any other
        // unit is encoded as it stands.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            const char32_t lo = get16(p + 2 * (i + 1));
            if (lo >= 0xDC00 && lo < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        appendUtf8(out, u);
    }
    return out;
}

// ---------------------------------------------------------------- building

class Writer {
public:
    // The block being built, little-endian. begin/finish offsets index into it.
    std::vector<uint8_t> bytes;
    void pad()
    {
        // Zero-fills to a multiple of 4 so the next node or value starts aligned, as readNode's
        // align4 expects.
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    void put16(uint16_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void put32(uint32_t v)
    {
        put16(uint16_t(v));
        put16(uint16_t(v >> 16));
    }
    void putText(const std::u16string &s)
    {
        for (char16_t c : s)
            put16(uint16_t(c));
        // The terminating zero unit is part of the key or text, and readNode relies on it to find
        // the end of the key.
        put16(0);
    }
    // Starts a node; returns its offset for finish().
    size_t begin(uint16_t valueLength, uint16_t type, const std::string &key)
    {
        // Padding here aligns a node that follows a sibling's odd-length value. That padding stays
        // outside the sibling's recorded length, and the reader skips it with align4(child.end).
        pad();
        const size_t at = bytes.size();
        // Length placeholder, patched by finish() once the node's value and children are written.
        put16(0);
        put16(valueLength);
        put16(type);
        putText(utf8ToUtf16(key));
        pad();
        return at;
    }
    void finish(size_t at)
    {
        // The length covers header, key, padding, value and all children written since begin().
        // Inner nodes must therefore be finished before their parents.
        const size_t len = bytes.size() - at;
        bytes[at] = uint8_t(len);
        bytes[at + 1] = uint8_t(len >> 8);
    }
};

} // namespace

std::vector<uint8_t> buildVersionResource(const VersionResource &r)
{
    Writer w;
    // The root's value is the fixed-info record written by the put32 loop below. A query for "\\"
    // returns that value.
    const size_t root = w.begin(sizeof(VSFixedFileInfo), 0, "VS_VERSION_INFO");
    // Splits four 16-bit version parts into two words. Example: {1,2,3,4} gives ms 0x00010002 and
    // ls 0x00030004.
    auto ms = [](const uint16_t v[4]) { return (uint32_t(v[0]) << 16) | v[1]; };
    auto ls = [](const uint16_t v[4]) { return (uint32_t(v[2]) << 16) | v[3]; };
    for (uint32_t v : {uint32_t(VS_FFI_SIGNATURE), uint32_t(VS_FFI_STRUCVERSION), ms(r.fileVersion), ls(r.fileVersion),
                       ms(r.productVersion), ls(r.productVersion), uint32_t(VS_FFI_FILEFLAGSMASK), r.fileFlags,
                       r.fileOS, r.fileType, 0u, 0u, 0u})
        w.put32(v);

    const size_t sfi = w.begin(0, 1, "StringFileInfo");
    char key[9];
    // The key is language then code page, as 8 hex digits: 0x0409 and 0x04B0 give "040904B0". The
    // ninth char holds snprintf's terminator.
    std::snprintf(key, sizeof key, "%04X%04X", unsigned(r.language), unsigned(r.codePage));
    const size_t table = w.begin(0, 1, key);
    for (const auto &[name, value] : r.strings) {
        const std::u16string v = utf8ToUtf16(value);
        // For text nodes the value length counts UTF-16 units including the terminator, so "1.0"
        // gives 4. readNode doubles this to get bytes.
        const size_t s = w.begin(uint16_t(v.size() + 1), 1, name);
        w.putText(v);
        w.finish(s);
    }
    w.finish(table);
    w.finish(sfi);

    const size_t vfi = w.begin(0, 1, "VarFileInfo");
    // Binary node of 4 bytes: the language word, then the code page word. TranslationKey reads
    // these back as one 32-bit value.
    const size_t var = w.begin(4, 0, "Translation");
    w.put16(r.language);
    w.put16(r.codePage);
    w.finish(var);
    w.finish(vfi);
    // The root is finished last so its length spans the whole block, which is what readNode checks
    // against the caller's size.
    w.finish(root);
    return w.bytes;
}

// ---------------------------------------------------------------- querying

namespace {

// One parsed node: [at, end) bounds it within the block, valueAt and valueBytes locate its value
// after clamping, and childrenAt is where the first child would start.
struct Node {
    uint32_t at = 0, end = 0; // [at, end) in the block
    std::string key;
    uint32_t valueAt = 0, valueBytes = 0;
    uint16_t valueLength = 0, type = 0;
    uint32_t childrenAt = 0;
};

// Rounds up to a multiple of 4, for example 6 to 8 and 8 to 8.
uint32_t align4(uint32_t v) { return (v + 3) & ~3u; }

// Reads the node at `at` within [at, limit); false when it does not fit.
bool readNode(const uint8_t *b, uint32_t at, uint32_t limit, Node &n)
{
    if (at + 6 > limit)
        return false;
    const uint32_t len = get16(b + at);
    // A length below the 6-byte header is refused. This also keeps the sibling walk in
    // VerQueryValue moving forward instead of looping on the same offset.
    if (len < 6 || at + len > limit)
        return false;
    n.at = at;
    n.end = at + len;
    n.valueLength = get16(b + at + 2);
    n.type = get16(b + at + 4);
    uint32_t p = at + 6;
    n.key.clear();
    for (;;) {
        if (p + 2 > n.end)
            return false;
        const uint16_t c = get16(b + p);
        p += 2;
        if (c == 0)
            break;
        // The key is narrowed to bytes, with units from 0x100 up turned into '?'. It is used only
        // for matching path parts.
        n.key += char(c < 0x100 ? c : '?');
    }
    n.valueAt = align4(p);
    // Text values are counted in UTF-16 units, so a value length of 4 means 8 bytes. Binary values
    // are already in bytes.
    n.valueBytes = n.type == 1 ? uint32_t(n.valueLength) * 2 : n.valueLength;
    // A value that overruns the node is clamped to what remains, or to 0 when the aligned value
    // start is already past the end.
    if (n.valueAt > n.end || n.valueBytes > n.end - n.valueAt)
        n.valueBytes = n.valueAt > n.end ? 0 : n.end - n.valueAt;
    n.childrenAt = align4(n.valueAt + n.valueBytes);
    return true;
}

} // namespace

// Clears the outputs, parses the root, then takes one path part at a time and looks for the first
// child whose key matches it without regard to case. On success, buffer points into the caller's
// block, and len is in UTF-16 units for text or in bytes otherwise. Example:
// "\\VarFileInfo\\Translation" descends twice and returns 4 bytes.
bool VerQueryValue(const void *block, uint32_t size, const std::string &subBlock, const void *&buffer, uint32_t &len)
{
    buffer = nullptr;
    len = 0;
    if (!block)
        return false;
    const auto *b = static_cast<const uint8_t *>(block);
    Node node;
    if (!readNode(b, 0, size, node))
        return false;
    size_t i = 0;
    while (i < subBlock.size()) {
        // Leading and repeated backslashes are skipped, so "", "\\" and "a\\\\b" work. An empty
        // path stops at the root.
        while (i < subBlock.size() && subBlock[i] == '\\')
            ++i;
        if (i >= subBlock.size())
            break;
        const size_t j = subBlock.find('\\', i);
        const std::string part = subBlock.substr(i, j == std::string::npos ? std::string::npos : j - i);
        // i is left on the backslash that ended this part, and the skip loop above consumes it
        // next time round.
        i = j == std::string::npos ? subBlock.size() : j;
        bool found = false;
        for (uint32_t c = node.childrenAt; c < node.end;) {
            Node child;
            // A malformed child ends the whole query with false rather than skipping ahead.
            if (!readNode(b, c, node.end, child))
                return false;
            if (ansiSameText(child.key, part)) {
                node = child;
                found = true;
                break;
            }
            c = align4(child.end);
        }
        if (!found)
            return false;
    }
    // A node with no value, such as StringFileInfo, cannot be returned even when the path matches.
    if (node.valueBytes == 0)
        return false;
    buffer = b + node.valueAt;
    len = node.type == 1 ? node.valueBytes / 2 : node.valueBytes;
    return true;
}

// ---------------------------------------------------------------- the file

namespace {

// Offset and size of the version section in an ELF file; false when none.
bool findVersionSection(std::ifstream &in, uint64_t &offset, uint64_t &size)
{
    // 64 bytes are read even for the 32-bit class, so a file shorter than that is refused. h[5] ==
    // 1 restricts the file to little-endian, matching get16/get32.
    uint8_t h[64] = {};
    if (!in.read(reinterpret_cast<char *>(h), 64))
        return false;
    if (std::memcmp(h, "\x7F" "ELF", 4) != 0 || h[5] != 1)
        return false;
    const bool is64 = h[4] == 2;
    if (!is64 && h[4] != 1)
        return false;
    // Section table offset, entry size, entry count and name-table index sit at different offsets
    // for the 32-bit and 64-bit classes.
    const uint64_t shoff = is64 ? get64(h + 0x28) : get32(h + 0x20);
    const uint16_t shentsize = get16(h + (is64 ? 0x3A : 0x2E));
    const uint16_t shnum = get16(h + (is64 ? 0x3C : 0x30));
    const uint16_t shstrndx = get16(h + (is64 ? 0x3E : 0x32));
    const uint32_t need = is64 ? 0x40 : 0x28;
    // Each entry must be large enough for the fields read below, and the entry count is capped so
    // the table buffer stays bounded.
    if (shoff == 0 || shnum == 0 || shentsize < need || shstrndx >= shnum || shnum > 0xFF00)
        return false;
    std::vector<uint8_t> table(size_t(shnum) * shentsize);
    in.seekg(std::streamoff(shoff));
    if (!in.read(reinterpret_cast<char *>(table.data()), std::streamsize(table.size())))
        return false;
    // Decodes the name index, type, file offset and size of entry i from the buffered table.
    auto section = [&](uint16_t i, uint32_t &name, uint32_t &type, uint64_t &off, uint64_t &sz) {
        const uint8_t *s = table.data() + size_t(i) * shentsize;
        name = get32(s);
        type = get32(s + 4);
        off = is64 ? get64(s + 0x18) : get32(s + 0x10);
        sz = is64 ? get64(s + 0x20) : get32(s + 0x14);
    };
    uint32_t nm, type;
    uint64_t strOff, strSize;
    section(shstrndx, nm, type, strOff, strSize);
    // The section-name table is capped at 16 MiB (1 << 24) before it is allocated and read.
    if (strSize == 0 || strSize > (1u << 24))
        return false;
    std::string names(size_t(strSize), '\0');
    in.seekg(std::streamoff(strOff));
    if (!in.read(names.data(), std::streamsize(strSize)))
        return false;
    for (uint16_t i = 0; i < shnum; ++i) {
        uint64_t off, sz;
        section(i, nm, type, off, sz);
        // Out-of-range name indexes are ignored, and so are sections of type 8, which occupy no
        // bytes in the file.
        if (nm >= names.size() || type == 8 /* SHT_NOBITS */)
            continue;
        // std::string keeps a terminating zero, so a name at the end stays bounded.
        if (std::string_view(names.c_str() + nm) == kVersionSection) {
            offset = off;
            size = sz;
            // The first section with the matching name decides. Its size must be nonzero and under
            // 1 MiB (1 << 20), or the result is false.
            return sz > 0 && sz < (1u << 20);
        }
    }
    return false;
}

} // namespace

uint32_t GetFileVersionInfoSize(const std::string &fileName, uint32_t &handle)
{
    // handle is always 0 here; GetFileVersionInfo ignores it.
    handle = 0;
    std::ifstream in(fileName, std::ios::binary);
    uint64_t offset = 0, size = 0;
    // Returns 0 both for a file that cannot be opened and for one without a usable section, so 0
    // means "nothing to read".
    if (!in || !findVersionSection(in, offset, size))
        return 0;
    return uint32_t(size);
}

bool GetFileVersionInfo(const std::string &fileName, uint32_t, uint32_t len, void *data)
{
    std::ifstream in(fileName, std::ios::binary);
    uint64_t offset = 0, size = 0;
    // The file is opened and searched again. len must cover the whole section, and only the
    // section's size is copied, not len.
    if (!in || !data || !findVersionSection(in, offset, size) || len < size)
        return false;
    in.seekg(std::streamoff(offset));
    return bool(in.read(static_cast<char *>(data), std::streamsize(size)));
}

// ---------------------------------------------------------------- TVersionInfo

TVersionInfo::TVersionInfo(const std::string &fileName) : m_fileName(fileName)
{
    // With no section, the object stays invalid and has no buffer, and every accessor returns
    // empty or null.
    m_valid = false;
    m_size = GetFileVersionInfoSize(m_fileName, m_handle);
    if (m_size == 0)
        return;
    try {
        m_buffer.reset(new uint8_t[m_size]);
        m_valid = GetFileVersionInfo(m_fileName, m_handle, m_size, m_buffer.get());
    } catch (...) {
        m_valid = false;
        throw;
    }
}

TVersionInfo::~TVersionInfo() = default;

// Reads the first Translation entry as a little-endian word: the language is in the low half and
// the code page in the high half. The halves are swapped so the language leads. Example: bytes 09
// 04 B0 04 give entry 0x04B00409, key 0x040904B0, text "040904B0", which is the string-table key
// format buildVersionResource writes.
std::string TVersionInfo::TranslationKey() const
{
    if (!m_valid)
        return {};
    const void *p = nullptr;
    uint32_t len = 0;
    if (!VerQueryValue(m_buffer.get(), m_size, "\\VarFileInfo\\Translation", p, len) || len < 4)
        return {};
    const uint32_t entry = get32(static_cast<const uint8_t *>(p));
    const uint32_t key = ((entry & 0xFFFF) << 16) | (entry >> 16); // language high, code page low
    char text[9];
    std::snprintf(text, sizeof text, "%08X", unsigned(key));
    return text;
}

// Looks the name up under the table for the current translation. When TranslationKey is empty, the
// doubled backslash collapses, so the name is searched directly under StringFileInfo. len is in
// UTF-16 units, and the conversion stops at the first zero unit.
std::string TVersionInfo::StringValue(const std::string &name) const
{
    if (!m_valid)
        return {};
    const void *p = nullptr;
    uint32_t len = 0;
    if (!VerQueryValue(m_buffer.get(), m_size, "\\StringFileInfo\\" + TranslationKey() + "\\" + name, p, len))
        return {};
    return utf16ToUtf8(static_cast<const uint8_t *>(p), len);
}

// "\\" resolves to the root, whose value is the fixed-info record. Too short a value or a wrong
// signature yields null.
const VSFixedFileInfo *TVersionInfo::FixedFileInfo() const
{
    if (!m_valid)
        return nullptr;
    const void *p = nullptr;
    uint32_t len = 0;
    if (!VerQueryValue(m_buffer.get(), m_size, "\\", p, len) || len < sizeof(VSFixedFileInfo))
        return nullptr;
    // The value starts 4-aligned within the buffer, which new[] aligns.
    const auto *f = static_cast<const VSFixedFileInfo *>(p);
    return f->dwSignature == VS_FFI_SIGNATURE ? f : nullptr;
}

std::string TVersionInfo::ProductVersion() const
{
    std::string v = StringValue("ProductVersion");
    if (v.empty() && m_valid) {
        if (const VSFixedFileInfo *f = FixedFileInfo()) {
            char text[48];
            std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(f->dwProductVersionMS >> 16),
                          int(f->dwProductVersionMS & 0xFFFF), int(f->dwProductVersionLS >> 16),
                          int(f->dwProductVersionLS & 0xFFFF));
            v = text;
        }
    }
    return v;
}

} // namespace toolbox
