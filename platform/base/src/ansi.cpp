/*
 * Builds the Windows-1252 case tables once, on first use, and maps strings through them byte by
 * byte. The lower table is derived by inverting the upper one, so the two always agree. Comparison
 * folds both sides to upper case before comparing byte values. The AZ functions change ASCII
 * letters only. Code-point conversion uses kHigh for 0x80-0x9F and the identity for every other
 * byte.
 */
#include "toolbox/ansi.h"

namespace toolbox {

namespace {

std::array<uint8_t, 256> makeUpper()
{
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = uint8_t(i);
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = uint8_t(c - 32);
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7) // division sign
            t[c] = uint8_t(c - 32);
    t[0x9A] = 0x8A; // s caron
    t[0x9C] = 0x8C; // oe
    t[0x9E] = 0x8E; // z caron
    t[0xFF] = 0x9F; // y diaeresis
    return t;
}

std::array<uint8_t, 256> makeLower()
{
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = uint8_t(i);
    // Building the lower table fetches the upper one, so the upper table is always built first.
    const auto &up = ansiUpperTable();
    for (int i = 0; i < 256; ++i)
        if (up[i] != i)
            t[up[i]] = uint8_t(i);
    return t;
}

// 0x80..0x9F of Windows-1252; undefined bytes keep their C1 control value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string mapWith(std::string_view s, const std::array<uint8_t, 256> &table)
{
    std::string out(s);
    for (char &c : out)
        c = char(table[uint8_t(c)]);
    return out;
}

} // namespace

const std::array<uint8_t, 256> &ansiUpperTable()
{
    // A function-local static is built once, and that first build is thread-safe.
    static const auto table = makeUpper();
    return table;
}

const std::array<uint8_t, 256> &ansiLowerTable()
{
    static const auto table = makeLower();
    return table;
}

std::string ansiUpperCase(std::string_view s) { return mapWith(s, ansiUpperTable()); }
std::string ansiLowerCase(std::string_view s) { return mapWith(s, ansiLowerTable()); }

int ansiCompareText(std::string_view a, std::string_view b)
{
    const auto &up = ansiUpperTable();
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const int ca = up[uint8_t(a[i])], cb = up[uint8_t(b[i])];
        // Order is by upper-cased byte value, not by alphabet. "abc" against "ABD" compares 'C'
        // (0x43) with 'D' (0x44) and gives -1.
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // With equal common parts, the shorter text sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string upperCaseAZ(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return out;
}

std::string lowerCaseAZ(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return out;
}

char32_t cp1252ToUnicode(uint8_t byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

bool unicodeToCp1252(char32_t cp, uint8_t &byte)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        byte = uint8_t(cp);
        return true;
    }
    // Only the 32 bytes 0x80-0x9F need the search; the C1 values in kHigh keep the round trip.
    // U+0081 gives 0x81, while U+0080 finds nothing and gives false.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp) {
            byte = uint8_t(0x80 + i);
            return true;
        }
    return false;
}

} // namespace toolbox
