#pragma once
// Tagged values of the list file (docs/catalogue-files.md, "List file").
#include "toolbox/exception.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace glyra {

// Damaged list data: a wrong tag ("Invalid property value") or data that ends
// too early ("Stream read error").
class EReadError : public toolbox::Exception {
public:
    using Exception::Exception;
};

inline constexpr char kInvalidPropertyValue[] = "Invalid property value";
inline constexpr char kStreamReadError[] = "Stream read error";

enum class ValueTag : uint8_t {
    Null = 0x00,    // list end
    List = 0x01,    // list begin
    Int8 = 0x02,
    Int16 = 0x03,
    Int32 = 0x04,
    String = 0x06,  // length byte
    LString = 0x0C, // 4-byte length
};

// Reads values from bytes held in memory.
class ListReader {
public:
    explicit ListReader(std::string_view data, size_t pos = 0) : m_data(data), m_pos(pos) {}

    void ReadListBegin();
    void ReadListEnd();
    // True when the next value is a list end; it is not consumed.
    bool EndOfList();
    std::string ReadString();
    int32_t ReadInteger();

    size_t position() const { return m_pos; }

private:
    uint8_t readByte();
    const char *take(size_t count);
    ValueTag readTag();

    std::string_view m_data;
    size_t m_pos;
};

// Appends values to a byte string.
class ListWriter {
public:
    explicit ListWriter(std::string &out) : m_out(out) {}

    void WriteListBegin();
    void WriteListEnd();
    // Short form up to 255 bytes, long form beyond.
    void WriteString(std::string_view s);
    // The narrowest of the three widths that holds the value.
    void WriteInteger(int32_t value);

private:
    void putTag(ValueTag tag) { m_out.push_back(static_cast<char>(tag)); }

    std::string &m_out;
};

} // namespace glyra
