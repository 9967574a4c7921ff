#include "core/lzrw.h"

#include <algorithm>
#include <bit>
#include <string>
#include <cstring>

namespace glyra {

namespace {

constexpr size_t kHashSize = 4096;
constexpr size_t kMaxDistance = 4095;
constexpr size_t kMinCopy = 3;
constexpr size_t kMaxCopy = 18;
constexpr size_t kMinRun = 16;
constexpr size_t kMaxRun = 4095;

// One table per thread: the encoder resets it for every chunk, so nothing
// carries over between calls.
thread_local int16_t hashTable[kHashSize];

inline uint64_t load64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store64(uint8_t *p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Index of the first differing byte in a little-endian word comparison.
inline size_t firstDifference(uint64_t x)
{
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<size_t>(__builtin_ctzll(x)) / 8;
    else
        return static_cast<size_t>(__builtin_clzll(x)) / 8;
}

inline uint32_t hash3(const uint8_t *p)
{
    return ((((uint32_t(p[0]) << 4) ^ p[1]) << 4 ^ p[2]) * 40543u >> 4) & 0x0FFF;
}

// Length of the run of bytes equal to src[x], at most maxLen.
inline size_t runLength(const uint8_t *src, size_t x, size_t maxLen)
{
    const uint8_t v = src[x];
    const uint64_t pattern = 0x0101010101010101ull * v;
    size_t len = 1;
    // Most positions are not runs: the first word settles them.
    while (len + 8 <= maxLen) {
        const uint64_t diff = load64(src + x + len) ^ pattern;
        if (diff)
            return len + firstDifference(diff);
        len += 8;
    }
    while (len < maxLen && src[x + len] == v)
        ++len;
    return len;
}

// Number of equal bytes at a and b (a < b), at most maxLen.
inline size_t matchLength(const uint8_t *a, const uint8_t *b, size_t maxLen)
{
    size_t len = 0;
    while (len + 8 <= maxLen) {
        const uint64_t diff = load64(a + len) ^ load64(b + len);
        if (diff)
            return len + firstDifference(diff);
        len += 8;
    }
    while (len < maxLen && a[len] == b[len])
        ++len;
    return len;
}

inline void putWord(uint8_t *p, uint32_t w)
{
    p[0] = static_cast<uint8_t>(w >> 8);
    p[1] = static_cast<uint8_t>(w);
}

[[noreturn]] void damaged(const char *what)
{
    throw ElzrwDamagedChunk(std::string("LZRW: damaged chunk: ") + what);
}

} // namespace

size_t Compress(const uint8_t *src, uint8_t *dst, size_t n)
{
    if (n > kLzrwChunkSize)
        throw ElzrwCompressor("LZRW: chunk longer than 32768 bytes");

    std::memset(hashTable, 0xFF, sizeof hashTable);
    dst[0] = kLzrwFlagCompressed;
    size_t x = 0;  // input position
    size_t y = 3;  // output position
    size_t z = 1;  // position of the current control word
    unsigned items = 0;
    uint32_t control = 0;
    // Below this position the three hashed bytes lie inside the input. At the
    // last two positions no copy of 3 bytes fits, so they are plain literals
    // and the bytes past the input are never read.
    const size_t hashEnd = n >= 2 ? n - 2 : 0;

    while (x < n && y <= n) {
        if (items > 15) {
            putWord(dst + z, control);
            z = y;
            y += 2;
            items = 0;
            control = 0;
        }
        const size_t run = runLength(src, x, std::min(kMaxRun, n - x));
        if (run >= kMinRun) {
            const size_t count = run - kMinRun;
            dst[y] = 0;
            dst[y + 1] = static_cast<uint8_t>(count >> 8);
            dst[y + 2] = static_cast<uint8_t>(count);
            dst[y + 3] = src[x];
            y += 4;
            x += run;
            control = control << 1 | 1;
        } else {
            size_t copy = 0;
            size_t distance = 0;
            if (x < hashEnd) {
                int16_t &slot = hashTable[hash3(src + x)];
                const int candidate = slot;
                if (candidate >= 0 && x - size_t(candidate) <= kMaxDistance) {
                    copy = matchLength(src + candidate, src + x, std::min(kMaxCopy, n - x));
                    distance = x - size_t(candidate);
                }
                slot = static_cast<int16_t>(x);
            }
            if (copy >= kMinCopy) {
                putWord(dst + y, static_cast<uint32_t>(distance << 4 | (copy - kMinCopy)));
                y += 2;
                x += copy;
                control = control << 1 | 1;
            } else {
                dst[y++] = src[x++];
                control <<= 1;
            }
        }
        ++items;
    }
    putWord(dst + z, control << (16 - items));

    if (y > n) {
        dst[0] = kLzrwFlagStored;
        if (n > 0) // src may be null for an empty chunk
            std::memcpy(dst + 1, src, n);
        return n + 1;
    }
    return y;
}

size_t Decompress(const uint8_t *src, uint8_t *dst, size_t m)
{
    if (m == 0)
        damaged("the chunk is empty");
    if (src[0] == kLzrwFlagStored) {
        if (m - 1 > kLzrwChunkSize)
            damaged("output beyond 32768 bytes");
        std::memcpy(dst, src + 1, m - 1);
        return m - 1;
    }
    if (m < 3)
        return 0; // a control word and no items

    size_t x = 3;
    size_t y = 0;
    uint32_t control = uint32_t(src[1]) << 8 | src[2];
    unsigned bits = 16;

    while (x < m) {
        if (bits == 0) {
            // The encoder starts a control word only when an item follows it.
            if (m - x < 3)
                damaged("item cut short");
            control = uint32_t(src[x]) << 8 | src[x + 1];
            x += 2;
            bits = 16;
        }
        if (!(control & 0x8000)) {
            // A stretch of literals: as many as the control word's leading
            // zero bits, but the padding bits of the last word are not items.
            size_t count = control ? size_t(__builtin_clz(control)) - 16 : 16;
            count = std::min({count, size_t(bits), m - x});
            if (y + count > kLzrwChunkSize)
                damaged("output beyond 32768 bytes");
            if (x + 16 <= m)
                std::memcpy(dst + y, src + x, 16); // the slack takes the excess
            else
                std::memcpy(dst + y, src + x, count);
            x += count;
            y += count;
            control = (control << count) & 0xFFFF;
            bits -= static_cast<unsigned>(count);
            continue;
        }
        if (m - x < 2)
            damaged("item cut short");
        const size_t distance = size_t(src[x]) << 4 | src[x + 1] >> 4;
        size_t count;
        if (distance == 0) {
            if (m - x < 4)
                damaged("item cut short");
            count = (size_t(src[x + 1]) << 8 | src[x + 2]) + kMinRun;
            if (y + count > kLzrwChunkSize)
                damaged("output beyond 32768 bytes");
            std::memset(dst + y, src[x + 3], count);
            x += 4;
        } else {
            count = (src[x + 1] & 0x0F) + kMinCopy;
            if (distance > y)
                damaged("copy reaches before the start of the output");
            if (y + count > kLzrwChunkSize)
                damaged("output beyond 32768 bytes");
            uint8_t *out = dst + y;
            const uint8_t *from = out - distance;
            if (distance >= 8) {
                // Each word reads only bytes written before it; up to 7 bytes
                // past the copy land in the slack and are overwritten later.
                for (size_t k = 0; k < count; k += 8)
                    store64(out + k, load64(from + k));
            } else {
                for (size_t k = 0; k < count; ++k)
                    out[k] = from[k];
            }
            x += 2;
        }
        y += count;
        control = (control << 1) & 0xFFFF;
        --bits;
    }
    return y;
}

} // namespace glyra
