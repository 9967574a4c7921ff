#pragma once
// Shared by the codec tests and the codec fuzz target.
#include <cstdint>
#include <cstring>
#include <vector>

namespace glyra::testing {

// The encoder exactly as the format describes it, one byte at a time: the
// yardstick for the fast one.
inline std::vector<uint8_t> referenceCompress(const std::vector<uint8_t> &input)
{
    const size_t n = input.size();
    std::vector<uint8_t> src(input);
    src.resize(n + 2, 0); // bytes past the end only steer which candidate is tried
    std::vector<uint8_t> dst(n + 16);
    std::vector<int16_t> table(4096, -1);
    dst[0] = 0x40;
    size_t x = 0, y = 3, z = 1;
    unsigned b = 0;
    uint16_t c = 0;
    while (x < n && y <= n) {
        if (b > 15) {
            dst[z] = uint8_t(c >> 8);
            dst[z + 1] = uint8_t(c);
            z = y;
            b = 0;
            y += 2;
        }
        size_t l = 1;
        while (src[x + l] == src[x] && l < 4095 && x + l < n)
            ++l;
        if (l >= 16) {
            dst[y] = 0;
            dst[y + 1] = uint8_t((l - 16) >> 8);
            dst[y + 2] = uint8_t(l - 16);
            dst[y + 3] = src[x];
            y += 4;
            x += l;
            c = uint16_t(c * 2 + 1);
        } else {
            const uint32_t h = ((((uint32_t(src[x]) << 4) ^ src[x + 1]) << 4 ^ src[x + 2]) * 40543u >> 4) & 0xFFF;
            const int p = table[h];
            size_t m = 0;
            if (p != -1 && x - size_t(p) < 4096)
                while (m < 18 && src[x + m] == src[size_t(p) + m] && x + m < n)
                    ++m;
            table[h] = int16_t(x);
            if (m >= 3) {
                const unsigned key = unsigned((x - size_t(p)) << 4) + unsigned(m - 3);
                dst[y] = uint8_t(key >> 8);
                dst[y + 1] = uint8_t(key);
                y += 2;
                x += m;
                c = uint16_t(c * 2 + 1);
            } else {
                dst[y++] = src[x++];
                c = uint16_t(c * 2);
            }
        }
        ++b;
    }
    c = uint16_t(c << (16 - b));
    dst[z] = uint8_t(c >> 8);
    dst[z + 1] = uint8_t(c);
    if (y > n) {
        dst[0] = 0x80;
        if (n > 0)
            std::memcpy(dst.data() + 1, input.data(), n);
        y = n + 1;
    }
    dst.resize(y);
    return dst;
}

} // namespace glyra::testing
