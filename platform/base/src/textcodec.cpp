/*
 * Tells UTF-8 apart from the single-byte Windows-1252 code page and converts text between the two.
 * utf8SequenceLength is the validity check that detectEncoding, charAt and transcode call, and
 * utf8Decode is given only lengths that check has accepted. Positions are byte offsets: in
 * Windows-1252 each byte is one character, while the UTF-8 helpers step by sequence length. Both
 * ASCII scanners skip runs eight bytes at a time.
 */
#include "toolbox/textcodec.h"

#include "toolbox/ansi.h"

#include <cstring>

namespace toolbox {

// Returns 2 to 4 for a well-formed sequence that fits in avail bytes and 0 otherwise, and reads
// s[0] unconditionally; for example E2 82 AC gives 3, while the overlong E0 80 80 gives 0.
int utf8SequenceLength(const unsigned char *s, size_t avail)
{
    const unsigned c = s[0];
    auto cont = [&](size_t k) { return k < avail && (s[k] & 0xC0) == 0x80; };
    if (c < 0xC2)
        return 0; // ASCII, a continuation byte, or an overlong two-byte lead
    if (c < 0xE0)
        return cont(1) ? 2 : 0;
    if (c < 0xF0) {
        if (!cont(1) || !cont(2))
            return 0;
        if (c == 0xE0 && s[1] < 0xA0)
            return 0; // overlong
        if (c == 0xED && s[1] >= 0xA0)
            return 0; // a surrogate
        return 3;
    }
    // Lead bytes F5 to FF fall through and are rejected.
    if (c < 0xF5) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        if (c == 0xF0 && s[1] < 0x90)
            return 0; // overlong
        if (c == 0xF4 && s[1] >= 0x90)
            return 0; // past U+10FFFF
        return 4;
    }
    return 0;
}

char32_t utf8Decode(const unsigned char *s, int n)
{
    switch (n) {
    // Keeps the lead's payload bits (5, 4 or 3 of them) and six bits from each continuation byte.
    case 2: return char32_t(s[0] & 0x1F) << 6 | (s[1] & 0x3F);
    case 3: return char32_t(s[0] & 0x0F) << 12 | char32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
    case 4: return char32_t(s[0] & 0x07) << 18 | char32_t(s[1] & 0x3F) << 12 | char32_t(s[2] & 0x3F) << 6 | (s[3] & 0x3F);
    default: return s[0];
    }
}

void utf8Append(std::string &out, char32_t cp)
{
    // Example: U+20AC takes the three-byte branch and gives E2 82 AC.
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

DetectedEncoding detectEncoding(std::string_view bytes)
{
    DetectedEncoding d;
    // A byte order mark settles the encoding without scanning the rest.
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        d.encoding = TextEncoding::Utf8;
        d.byteOrderMark = true;
        return d;
    }
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    bool multiByte = false;
    size_t i = 0;
    while (i < n) {
        // Sources are mostly ASCII: test eight bytes at a time for a high bit.
        while (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            // On a word with any high bit set, the byte-by-byte step finds which byte it is;
            // memcpy avoids an unaligned load.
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
        const int len = utf8SequenceLength(s + i, n - i);
        // One invalid sequence anywhere returns d with its default encoding and no byte order
        // mark.
        if (len == 0)
            return d; // not UTF-8
        multiByte = true;
        i += size_t(len);
    }
    // Pure ASCII also keeps the default, since nothing in it needs UTF-8.
    if (multiByte)
        d.encoding = TextEncoding::Utf8;
    return d;
}

const char *encodingName(TextEncoding e) { return e == TextEncoding::Utf8 ? "UTF-8" : "Windows-1252"; }

size_t previousCharStart(std::string_view text, size_t i, TextEncoding e)
{
    // i must be at least 1. In Windows-1252, or before an ASCII byte, the step back is one byte.
    if (e != TextEncoding::Utf8 || uint8_t(text[i - 1]) < 0x80)
        return i - 1;
    // A sequence is at most four bytes; the one that ends exactly at i wins.
    for (size_t k = 2; k <= 4 && k <= i; ++k)
        if (charLength(text, i - k, e) == int(k))
            return i - k;
    // A broken sequence falls back to one byte, so a caller stepping backwards always moves.
    return i - 1;
}

int64_t charCount(std::string_view text, size_t from, size_t to, TextEncoding e)
{
    // to must not be below from, and single-byte text simply counts bytes.
    if (e != TextEncoding::Utf8)
        return int64_t(to - from);
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    int64_t n = 0;
    size_t i = from;
    while (i < to) {
        // Mostly ASCII: eight characters at a time while no byte has its high bit.
        while (i + 8 <= to) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull)
                break;
            i += 8;
            n += 8;
        }
        if (i >= to)
            break;
        // Each non-ASCII position counts as one character, however many bytes charLength gives it.
        i += size_t(charLength(text, i, e));
        ++n;
    }
    return n;
}

char32_t charAt(std::string_view text, size_t i, TextEncoding e, int *length)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    int n = 1;
    char32_t cp;
    if (e != TextEncoding::Utf8)
        cp = cp1252ToUnicode(s[i]);
    else if (s[i] < 0x80)
        cp = s[i];
    else if ((n = utf8SequenceLength(s + i, text.size() - i)) != 0)
        cp = utf8Decode(s + i, n);
    else {
        // An invalid byte decodes as U+FFFD and uses up one byte, so decoding picks up again at
        // the next byte.
        n = 1;
        cp = 0xFFFD;
    }
    if (length)
        *length = n;
    return cp;
}

bool transcode(std::string_view text, TextEncoding from, TextEncoding to, std::string &out)
{
    out.clear();
    // The same encoding on both sides copies the text unchanged, without validation.
    if (from == to) {
        out.assign(text);
        return true;
    }
    // An eighth more room covers high bytes that grow when widened to UTF-8.
    out.reserve(text.size() + text.size() / 8);
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    for (size_t i = 0; i < text.size();) {
        if (s[i] < 0x80) {
            out.push_back(char(s[i++]));
            continue;
        }
        if (to == TextEncoding::Utf8) {
            // Each high byte is mapped through the code-page table and then encoded as UTF-8.
            utf8Append(out, cp1252ToUnicode(s[i++]));
            continue;
        }
        const int n = utf8SequenceLength(s + i, text.size() - i);
        if (n == 0) {
            out.push_back(char(s[i++])); // a stray byte keeps its value
            continue;
        }
        uint8_t b;
        // A character with no Windows-1252 byte fails the whole call and leaves out partly filled.
        if (!unicodeToCp1252(utf8Decode(s + i, n), b))
            return false;
        out.push_back(char(b));
        i += size_t(n);
    }
    return true;
}

} // namespace toolbox
