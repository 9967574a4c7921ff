/*
 * Tests the text codec helpers: encoding detection, stepping through characters, decoding single
 * characters, and converting between UTF-8 and Windows-1252. Detection reports UTF-8 when the text
 * starts with a byte order mark, or when it holds at least one multi-byte sequence and every
 * sequence is well formed. Otherwise, including for empty and pure ASCII input, it falls back to
 * Windows-1252.
 */
#include "toolbox/textcodec.h"

#include <gtest/gtest.h>

using namespace toolbox;

TEST(TextCodec, DetectsUtf8ByMarkOrByAValidMultiByteSequence)
{
    // Each case gives the input bytes, the encoding expected from detectEncoding and whether a
    // byte order mark should be reported.
    const struct {
        std::string bytes;
        TextEncoding encoding;
        bool bom;
    } cases[] = {
        {"", TextEncoding::Windows1252, false},
        {"plain ascii\r\n", TextEncoding::Windows1252, false},
        {"\xEF\xBB\xBF" "ascii", TextEncoding::Utf8, true},
        {"\xEF\xBB\xBF\xE9", TextEncoding::Utf8, true}, // the mark rules even over bad bytes
        {"// \xD0\x96 \xC3\xA4", TextEncoding::Utf8, false},
        {"0123456789abcdef\xF0\x9F\x98\x80", TextEncoding::Utf8, false}, // after the 8-byte skip
        {"caf\xE9", TextEncoding::Windows1252, false},                 // Latin-1 e acute
        {"\xC3\xA4 then \xE9", TextEncoding::Windows1252, false},       // one bad byte spoils it
        {"\xC0\x80", TextEncoding::Windows1252, false},                 // overlong NUL
        {"\xED\xA0\x80", TextEncoding::Windows1252, false},             // a surrogate
        {"\xF4\x90\x80\x80", TextEncoding::Windows1252, false},         // past U+10FFFF
        {"\xE2\x82", TextEncoding::Windows1252, false},                 // cut short at the end
    };
    for (const auto &c : cases) {
        const DetectedEncoding d = detectEncoding(c.bytes);
        // Streaming the input into the failure message shows which case failed.
        EXPECT_EQ(d.encoding, c.encoding) << c.bytes;
        EXPECT_EQ(d.byteOrderMark, c.bom) << c.bytes;
    }
}

TEST(TextCodec, WalksCharactersAndTranscodes)
{
    // Character starts are 'a' at 0, the two-byte sequence at 1, the three-byte one at 3, the
    // four-byte one at 6 and the stray byte at 10, for 11 bytes in all.
    const std::string t = "a\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80\xFF"; // a Ж € 😀 stray
    const TextEncoding u = TextEncoding::Utf8;
    EXPECT_EQ(charLength(t, 0, u), 1);
    EXPECT_EQ(charLength(t, 1, u), 2);
    EXPECT_EQ(charLength(t, 3, u), 3);
    EXPECT_EQ(charLength(t, 6, u), 4);
    EXPECT_EQ(charLength(t, 10, u), 1);
    EXPECT_EQ(charLength(t, 1, TextEncoding::Windows1252), 1);
    // Stepping back from the end passes over the single stray byte. From 10 it skips the whole
    // four-byte sequence back to its lead byte at 6.
    EXPECT_EQ(previousCharStart(t, 11, u), 10u);
    EXPECT_EQ(previousCharStart(t, 10, u), 6u);
    EXPECT_EQ(previousCharStart(t, 6, u), 3u);
    EXPECT_EQ(previousCharStart(t, 3, u), 1u);
    // The stray byte counts as one character, so the five starts listed above give 5.
    EXPECT_EQ(charCount(t, 0, t.size(), u), 5);
    int n = 0;
    // The optional out parameter receives how many bytes the decoded character used.
    EXPECT_EQ(charAt(t, 6, u, &n), U'\U0001F600');
    EXPECT_EQ(n, 4);
    EXPECT_EQ(charAt(t, 10, u), U'\uFFFD');
    // In Windows-1252 this single byte decodes through the code page to a code point above 0xFF,
    // not to its own value.
    EXPECT_EQ(charAt("\x80", 0, TextEncoding::Windows1252), U'\u20AC');

    std::string out;
    // Converting to UTF-8 and back restores the original bytes exactly.
    ASSERT_TRUE(transcode("caf\xE9 \x80", TextEncoding::Windows1252, u, out));
    EXPECT_EQ(out, "caf\xC3\xA9 \xE2\x82\xAC");
    std::string back;
    ASSERT_TRUE(transcode(out, u, TextEncoding::Windows1252, back));
    EXPECT_EQ(back, "caf\xE9 \x80");
    // A character with no single-byte form in the target makes transcode return false.
    EXPECT_FALSE(transcode("\xD0\x96", u, TextEncoding::Windows1252, out)); // Ж has no byte there
    std::string s;
    // utf8Append adds the UTF-8 bytes of one code point: two bytes here, then four for the next
    // call.
    utf8Append(s, U'\u00E4');
    utf8Append(s, U'\U0001F600');
    EXPECT_EQ(s, "\xC3\xA4\xF0\x9F\x98\x80");
}
