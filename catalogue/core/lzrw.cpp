#include "glyra/lzrw.h"

#include <algorithm>
#include <array>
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

// Native byte order: only compared, never interpreted.
inline uint16_t load16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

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

// The hash of the three bytes at the low end of w (little-endian order).
inline uint32_t hashWord(uint64_t w)
{
    const uint32_t key = (uint32_t(w & 0xFF) << 8 ^ uint32_t(w >> 8 & 0xFF) << 4) ^ uint32_t(w >> 16 & 0xFF);
    return (key * 40543u >> 4) & 0x0FFF;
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

// A run item: a zero, the length less the minimum in two bytes, the byte.
inline void putRun(uint8_t *p, size_t run, uint8_t byte)
{
    const size_t count = run - kMinRun;
    p[0] = 0;
    p[1] = static_cast<uint8_t>(count >> 8);
    p[2] = static_cast<uint8_t>(count);
    p[3] = byte;
}

size_t Compress(const uint8_t *src, uint8_t *dst, size_t n)
{
    if (n > kLzrwChunkSize)
        throw ElzrwCompressor("LZRW: chunk longer than 32768 bytes");

    int16_t *const table = hashTable;
    // An empty entry is one that no position can reach: 0x8080 lies more than
    // 4095 before every position, so the distance test alone rejects it and a
    // single byte fill resets the table.
    std::memset(table, 0x80, sizeof hashTable);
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

    // The fast loop runs while every load (up to x + 25) and the longest
    // copy stay inside the input; the careful loop does the last bytes. Both
    // follow the same steps. The fast one reads several bytes per load and
    // picks them apart in little-endian order.
    const size_t fastEnd = std::endian::native == std::endian::little && n >= 32 && y + 16 * 4 <= n ? n - 32 : 0;
    // Every step leaves the hash of the next position; after a literal or a
    // 3-byte copy it comes from bytes already loaded.
    uint32_t slotIndex = fastEnd ? hashWord(load64(src)) : 0;
    // A group (a control word and 16 items of at most 4 bytes) is started
    // here only when it cannot pass n, so no item checks the output's end.
    // The control word carries a marker bit above its items, so that it
    // also counts them.
    constexpr size_t kGroupRoom = 2 + 16 * 4;
    const size_t groupEnd = n >= kGroupRoom ? n - kGroupRoom : 0;
    control = 1;
    while (x < fastEnd) {
        if (control >= 0x10000) {
            if (y > groupEnd)
                break;
            putWord(dst + z, control);
            z = y;
            y += 2;
            control = 1;
        }
        const uint64_t here = load64(src + x);
        // A run needs 16 equal bytes: x..x+8 and x+7..x+15.
        if (here == load64(src + x + 1) && load64(src + x + 7) == load64(src + x + 8)) {
            const size_t run = runLength(src, x, std::min(kMaxRun, n - x));
            putRun(dst + y, run, src[x]);
            y += 4;
            x += run;
            control = control << 1 | 1;
            if (x < fastEnd) // a run may end at the input's end
                slotIndex = hashWord(load64(src + x));
            continue;
        }
        int16_t &slot = table[slotIndex];
        const ptrdiff_t distance = ptrdiff_t(x) - slot;
        slot = static_cast<int16_t>(x);
        // One branch for "is there a copy": an unreachable entry compares
        // the input with itself and is masked out.
        const bool reachable = distance <= ptrdiff_t(kMaxDistance);
        const uint8_t *candidate = src + x - (reachable ? size_t(distance) : 0);
        const uint64_t diff = here ^ load64(candidate);
        if (reachable & ((diff & 0xFFFFFF) == 0)) {
            if (diff == 0 && load64(candidate + 8) == load64(src + x + 8) &&
                load16(candidate + 16) == load16(src + x + 16)) {
                // A copy of the longest length: half of all copies in
                // pictures. The next position is then a constant step,
                // which lets the processor start on it before this
                // comparison is settled.
                putWord(dst + y, static_cast<uint32_t>(size_t(distance) << 4 | (kMaxCopy - kMinCopy)));
                y += 2;
                x += kMaxCopy;
                control = control << 1 | 1;
                slotIndex = hashWord(load64(src + x));
                continue;
            }
            if (diff & 0xFF000000) {
                // The shortest copy, a quarter of them (one pixel of a
                // 24-bit bitmap): a constant step as well.
                putWord(dst + y, static_cast<uint32_t>(size_t(distance) << 4));
                y += 2;
                x += kMinCopy;
                control = control << 1 | 1;
                slotIndex = hashWord(here >> 24);
                continue;
            }
            const size_t copy =
                diff ? firstDifference(diff) : 8 + matchLength(candidate + 8, src + x + 8, kMaxCopy - 8);
            putWord(dst + y, static_cast<uint32_t>(size_t(distance) << 4 | (copy - kMinCopy)));
            y += 2;
            x += copy;
            control = control << 1 | 1;
            slotIndex = hashWord(load64(src + x));
            continue;
        }
        dst[y++] = static_cast<uint8_t>(here);
        ++x;
        control <<= 1;
        slotIndex = hashWord(here >> 8);
    }

    items = static_cast<unsigned>(std::bit_width(control)) - 1;
    control &= ~(1u << items);

    while (x < n && y <= n) {
        if (items > 15) {
            putWord(dst + z, control);
            z = y;
            y += 2;
            items = 0;
            control = 0;
        }
        ++items;
        const size_t run = runLength(src, x, std::min(kMaxRun, n - x));
        if (run >= kMinRun) {
            putRun(dst + y, run, src[x]);
            y += 4;
            x += run;
            control = control << 1 | 1;
            continue;
        }
        size_t copy = 0;
        ptrdiff_t distance = 0;
        if (x < hashEnd) {
            int16_t &slot = table[hash3(src + x)];
            distance = ptrdiff_t(x) - slot;
            if (distance <= ptrdiff_t(kMaxDistance))
                copy = matchLength(src + x - distance, src + x, std::min(kMaxCopy, n - x));
            slot = static_cast<int16_t>(x);
        }
        if (copy >= kMinCopy) {
            putWord(dst + y, static_cast<uint32_t>(size_t(distance) << 4 | (copy - kMinCopy)));
            y += 2;
            x += copy;
            control = control << 1 | 1;
        } else {
            dst[y++] = src[x++];
            control <<= 1;
        }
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

namespace {

struct Bytes16 {
    uint8_t b[16];
};

inline Bytes16 loadBlock(const uint8_t *p)
{
    Bytes16 v;
    std::memcpy(&v, p, 16);
    return v;
}

inline void storeBlock(uint8_t *p, const Bytes16 &v) { std::memcpy(p, &v, 16); }

constexpr auto kReversed = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i)
        for (unsigned b = 0; b < 8; ++b)
            if (i >> b & 1)
                t[i] |= uint8_t(0x80 >> b);
    return t;
}();

// Bit j of the result is bit 15 - j of w: item j of a group.
inline uint32_t reverse16(uint32_t w) { return uint32_t(kReversed[w >> 8]) | uint32_t(kReversed[w & 0xFF]) << 8; }

// Copies count (3..18) bytes from distance bytes back, as the byte-by-byte
// rule would. Writes up to 24 bytes from out; the caller leaves room for them.
inline void copyBack(uint8_t *out, size_t distance, size_t count)
{
    const uint8_t *from = out - distance;
    if (distance >= kMaxCopy) {
        // No overlap. The last two bytes always: the length is no branch
        // then, and each load matches an earlier store of the same size in
        // a row of copies, which the processor forwards.
        storeBlock(out, loadBlock(from));
        std::memcpy(out + 16, from + 16, 2);
    } else if (distance >= 8) {
        store64(out, load64(from));
        store64(out + 8, load64(from + 8));
        store64(out + 16, load64(from + 16));
    } else if (distance == 1) {
        std::memset(out, from[0], count);
    } else {
        for (size_t k = 0; k < count; ++k)
            out[k] = from[k];
    }
}

// The same near the end of the buffer: writes only the count bytes.
inline void copyBackExact(uint8_t *out, size_t distance, size_t count)
{
    const uint8_t *from = out - distance;
    if (distance >= count)
        std::memcpy(out, from, count);
    else
        for (size_t k = 0; k < count; ++k)
            out[k] = from[k];
}

} // namespace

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

    // Largest output of a group of 16 items without runs, and largest input.
    constexpr size_t kGroupOut = 16 * kMaxCopy;
    constexpr size_t kGroupIn = 16 * 4 + 16; // and a literal stretch loads 16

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
        // A whole group far from both ends (so all 16 items are real and
        // inside the chunk) needs no bounds checks but those for runs and
        // for copies reaching back before the start.
        if (bits == 16 && m - x >= kGroupIn && y + kGroupOut <= kLzrwChunkSize) {
            const uint8_t *in = src + x;
            uint8_t *out = dst + y;
            // Walking the set bits keeps the control word off the critical
            // path: each item's place follows from its index alone.
            uint32_t pending = reverse16(control);
            unsigned next = 0; // first item not yet decoded
            bool early = false;
            while (pending) {
                const unsigned item = static_cast<unsigned>(std::countr_zero(pending));
                pending &= pending - 1;
                // The literals before this item, moved as one block (maybe
                // none: the block then copies nothing that counts).
                const size_t literals = item - next;
                storeBlock(out, loadBlock(in));
                in += literals;
                out += literals;
                next = item + 1;
                const size_t distance = size_t(in[0]) << 4 | in[1] >> 4;
                if (distance != 0) [[likely]] {
                    const size_t count = (in[1] & 0x0F) + kMinCopy;
                    if (distance > size_t(out - dst))
                        damaged("copy reaches before the start of the output");
                    copyBack(out, distance, count);
                    in += 2;
                    out += count;
                    continue;
                }
                const size_t count = (size_t(in[1]) << 8 | in[2]) + kMinRun;
                if (size_t(out - dst) + count > kLzrwChunkSize)
                    damaged("output beyond 32768 bytes");
                std::memset(out, in[3], count);
                in += 4;
                out += count;
                if (size_t(out - dst) + kGroupOut > kLzrwChunkSize) {
                    // The rest of the group goes the careful way.
                    control = (control << next) & 0xFFFF;
                    bits = 16 - next;
                    early = true;
                    break;
                }
            }
            if (!early) {
                storeBlock(out, loadBlock(in));
                in += 16 - next;
                out += 16 - next;
                bits = 0;
            }
            x = size_t(in - src);
            y = size_t(out - dst);
            continue;
        }
        if (!(control & 0x8000)) {
            // A stretch of literals: as many as the control word's leading
            // zero bits, but the padding bits of the last word are not items.
            size_t count = control ? size_t(__builtin_clz(control)) - 16 : 16;
            count = std::min({count, size_t(bits), m - x});
            if (y + count > kLzrwChunkSize)
                damaged("output beyond 32768 bytes");
            if (x + 16 <= m)
                storeBlock(dst + y, loadBlock(src + x)); // the slack takes the excess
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
            if (y + 24 <= kLzrwBufferSize)
                copyBack(dst + y, distance, count);
            else
                copyBackExact(dst + y, distance, count);
            x += 2;
        }
        y += count;
        control = (control << 1) & 0xFFFF;
        --bits;
    }
    return y;
}

} // namespace glyra
