#pragma once
// Little-endian fields of picture files. Callers check the bounds first;
// these only read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace glyra::bytes {

inline uint8_t u8(std::string_view d, size_t at) { return uint8_t(d[at]); }
inline uint16_t u16(std::string_view d, size_t at) { return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8); }
inline int16_t i16(std::string_view d, size_t at) { return int16_t(u16(d, at)); }
inline uint32_t u32(std::string_view d, size_t at)
{
    return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
           uint32_t(uint8_t(d[at + 3])) << 24;
}
inline int32_t i32(std::string_view d, size_t at) { return int32_t(u32(d, at)); }

// True when [at, at + n) lies inside d, without overflow.
inline bool fits(std::string_view d, uint64_t at, uint64_t n) { return at <= d.size() && n <= d.size() - at; }

inline void put16(std::string &out, uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}
inline void put32(std::string &out, uint32_t v)
{
    put16(out, uint16_t(v));
    put16(out, uint16_t(v >> 16));
}

} // namespace glyra::bytes
