#pragma once
// The two encodings a source file is read and written in: UTF-8, and
// Windows-1252 for everything that is not valid UTF-8. Text stays bytes in
// its own encoding; these helpers tell the encoding and walk its characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace toolbox {

enum class TextEncoding : uint8_t { Windows1252, Utf8 };

struct DetectedEncoding {
    TextEncoding encoding = TextEncoding::Windows1252;
    bool byteOrderMark = false; // the bytes start with EF BB BF (UTF-8 only)
};

// UTF-8 when the bytes start with a UTF-8 byte-order mark, or are valid UTF-8
// holding at least one multi-byte sequence; Windows-1252 otherwise (plain
// ASCII included, so that an ASCII file stays as it always was).
DetectedEncoding detectEncoding(std::string_view bytes);

// "UTF-8" or "Windows-1252".
const char *encodingName(TextEncoding e);

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The length (2-4) of the valid multi-byte UTF-8 sequence at s[0..avail),
// or 0 when none starts there (an ASCII byte, a stray or a malformed
// sequence: overlong forms, surrogates and values past U+10FFFF are refused).
int utf8SequenceLength(const unsigned char *s, size_t avail);
// The code point of a sequence utf8SequenceLength accepted (length n).
char32_t utf8Decode(const unsigned char *s, int n);
// Appends the UTF-8 form of a code point.
void utf8Append(std::string &out, char32_t cp);

// The bytes of one character at offset `i` of `text` (at least 1): in UTF-8 a
// valid sequence is one character and any other byte stands alone.
inline int charLength(std::string_view text, size_t i, TextEncoding e)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    if (e != TextEncoding::Utf8 || s[i] < 0x80)
        return 1;
    const int n = utf8SequenceLength(s + i, text.size() - i);
    return n ? n : 1;
}
// The start of the character that ends at offset `i` (i > 0).
size_t previousCharStart(std::string_view text, size_t i, TextEncoding e);
// Characters in text[from, to) (both at character starts).
int64_t charCount(std::string_view text, size_t from, size_t to, TextEncoding e);
// The code point of the character at `i`; a byte standing alone in UTF-8
// gives U+FFFD, in Windows-1252 its code page character.
char32_t charAt(std::string_view text, size_t i, TextEncoding e, int *length = nullptr);

// Re-encodes text from one encoding to the other. Going to Windows-1252, a
// character without a byte there fails (returns false, `out` unspecified);
// a byte standing alone in UTF-8 keeps its value.
bool transcode(std::string_view text, TextEncoding from, TextEncoding to, std::string &out);

} // namespace toolbox
