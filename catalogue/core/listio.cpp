/*
 * Reads and writes the list file's tagged values over bytes in memory. ListReader keeps a position
 * into a string_view, and every read goes through take, which throws "Stream read error" when
 * fewer bytes remain than asked; a tag that does not suit the call throws "Invalid property
 * value". ListWriter appends each tag and its payload to the caller's string. Numbers are
 * little-endian both ways.
 */
#include "glyra/listio.h"


namespace glyra {

namespace {

// Lowest byte first: the bytes 0x34 0x12 give 0x1234. p must point at sizeof(T) bytes already
// taken.
template <class T>
T readLittle(const char *p)
{
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>(value | T(uint8_t(p[i])) << (8 * i));
    return value;
}

// Going through uint64_t sign-extends negative values, so an int8_t of -1 writes the byte 0xFF.
template <class T>
void appendLittle(std::string &out, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<char>(uint8_t(uint64_t(value) >> (8 * i))));
}

} // namespace

uint8_t ListReader::readByte()
{
    return static_cast<uint8_t>(*take(1));
}

const char *ListReader::take(size_t count)
{
    // Compare against what is left, never add to the position first: a
    // damaged length must not wrap around.
    if (count > m_data.size() - m_pos)
        throw EReadError(kStreamReadError);
    const char *p = m_data.data() + m_pos;
    m_pos += count;
    return p;
}

ValueTag ListReader::readTag()
{
    return static_cast<ValueTag>(readByte());
}

void ListReader::ReadListBegin()
{
    if (readTag() != ValueTag::List)
        throw EReadError(kInvalidPropertyValue);
}

void ListReader::ReadListEnd()
{
    if (readTag() != ValueTag::Null)
        throw EReadError(kInvalidPropertyValue);
}

// Only peeks at the byte. At the end of the data it throws instead of returning true, so a list
// without its end marker is a read error.
bool ListReader::EndOfList()
{
    if (m_pos >= m_data.size())
        throw EReadError(kStreamReadError);
    return static_cast<ValueTag>(m_data[m_pos]) == ValueTag::Null;
}

// The length is checked only by take: an LString claiming 0xFFFFFFFF bytes in a short buffer
// throws before anything is copied.
std::string ListReader::ReadString()
{
    size_t length;
    switch (readTag()) {
    case ValueTag::String:
        length = readByte();
        break;
    case ValueTag::LString:
        length = readLittle<uint32_t>(take(4));
        break;
    default:
        throw EReadError(kInvalidPropertyValue);
    }
    const char *p = take(length);
    return std::string(p, length);
}

// Each width is sign-extended: an Int8 byte of 0xFF reads as -1.
int32_t ListReader::ReadInteger()
{
    switch (readTag()) {
    case ValueTag::Int8:
        return static_cast<int8_t>(readByte());
    case ValueTag::Int16:
        return static_cast<int16_t>(readLittle<uint16_t>(take(2)));
    case ValueTag::Int32:
        return static_cast<int32_t>(readLittle<uint32_t>(take(4)));
    default:
        throw EReadError(kInvalidPropertyValue);
    }
}

void ListWriter::WriteListBegin()
{
    putTag(ValueTag::List);
}

void ListWriter::WriteListEnd()
{
    putTag(ValueTag::Null);
}

// A 255-byte string takes a 1-byte length; a 256-byte string takes the 4-byte form.
void ListWriter::WriteString(std::string_view s)
{
    if (s.size() <= 255) {
        putTag(ValueTag::String);
        m_out.push_back(static_cast<char>(s.size()));
    } else {
        putTag(ValueTag::LString);
        appendLittle<uint32_t>(m_out, static_cast<uint32_t>(s.size()));
    }
    m_out.append(s);
}

// 127 is written as Int8, 128 as Int16, and 40000 as Int32.
void ListWriter::WriteInteger(int32_t value)
{
    if (value >= -128 && value <= 127) {
        putTag(ValueTag::Int8);
        appendLittle<int8_t>(m_out, static_cast<int8_t>(value));
    } else if (value >= -32768 && value <= 32767) {
        putTag(ValueTag::Int16);
        appendLittle<int16_t>(m_out, static_cast<int16_t>(value));
    } else {
        putTag(ValueTag::Int32);
        appendLittle<int32_t>(m_out, value);
    }
}

} // namespace glyra
