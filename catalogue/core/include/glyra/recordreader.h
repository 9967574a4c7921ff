#pragma once
// Bounds-checked fields of one metafile record: a field past the record's
// end reads as 0, and counts are cut to what the record can hold.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace glyra {

class RecordReader {
public:
    explicit RecordReader(std::string_view record) : m_r(record) {}
    size_t size() const { return m_r.size(); }
    bool has(uint64_t at, uint64_t n) const { return at <= m_r.size() && n <= m_r.size() - at; }
    uint8_t u8(size_t at) const { return has(at, 1) ? uint8_t(m_r[at]) : 0; }
    uint16_t u16(size_t at) const { return has(at, 2) ? uint16_t(uint8_t(m_r[at]) | uint8_t(m_r[at + 1]) << 8) : 0; }
    int16_t i16(size_t at) const { return int16_t(u16(at)); }
    uint32_t u32(size_t at) const { return has(at, 4) ? uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16 : 0; }
    int32_t i32(size_t at) const { return int32_t(u32(at)); }
    float f32(size_t at) const
    {
        const uint32_t v = u32(at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // How many items of `each` bytes fit from `at`, at most `wanted`.
    uint64_t fitting(uint64_t at, uint64_t wanted, uint64_t each) const
    {
        if (at >= m_r.size() || each == 0)
            return 0;
        const uint64_t room = (m_r.size() - at) / each;
        return wanted < room ? wanted : room;
    }
    std::string_view bytes(uint64_t at, uint64_t n) const
    {
        if (at > m_r.size())
            return {};
        return m_r.substr(at, n);
    }

private:
    std::string_view m_r;
};

} // namespace glyra
