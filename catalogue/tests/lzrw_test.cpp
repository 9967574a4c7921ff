/*
 * Checks the LZRW chunk codec: Compress against known encodings and the byte-at-a-time
 * referenceCompress, and Decompress on round trips, damaged chunks and random corruption. A
 * chunk's first byte 0x80 means the bytes that follow are stored; any other flag means compressed
 * data. Compressed data is grouped under 16-bit control words, read from the top bit, where 0
 * marks a literal byte and 1 marks an item. An item is either a two-byte copy key, distance times
 * 16 plus length minus 3, or a run: 00, then length minus 16 in twelve bits, then the byte. The
 * decompress helper decodes into a buffer followed by canary bytes, so a write past the buffer
 * fails the test.
 */
#include "glyra/lzrw.h"
#include "lzrw_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace glyra;

namespace {

using Bytes = std::vector<uint8_t>;

// Parses two-digit hex groups each followed by one space or the end, so the groups are 3
// characters apart.
Bytes hex(const std::string &text)
{
    Bytes out;
    for (size_t i = 0; i + 1 < text.size() + 1; i += 3)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes compress(const Bytes &in)
{
    // 16 spare bytes give the encoder room to overshoot before it falls back to the stored form,
    // as in the reference.
    Bytes out(in.size() + 16);
    out.resize(Compress(in.data(), out.data(), in.size()));
    return out;
}

constexpr size_t kCanary = 64;

// Decodes into a buffer of the documented size followed by canary bytes.
Bytes decompress(const Bytes &chunk)
{
    // Bytes past kLzrwBufferSize keep the 0xA5 pattern unless the decoder writes beyond the
    // buffer.
    Bytes out(kLzrwBufferSize + kCanary, 0xA5);
    size_t n = 0;
    try {
        n = Decompress(chunk.data(), out.data(), chunk.size());
    } catch (...) {
        // The canaries are checked even when decoding throws, then the exception goes on to the
        // caller.
        for (size_t i = kLzrwBufferSize; i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xA5) << "write past the buffer at " << i;
        throw;
    }
    for (size_t i = kLzrwBufferSize; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xA5) << "write past the buffer at " << i;
    out.resize(n);
    return out;
}

// Generators of chunk contents that exercise literals, copies and runs.
Bytes makeInput(std::mt19937 &rng, size_t n, int style)
{
    Bytes v(n);
    switch (style) {
    case 0: // noise
        for (auto &c : v)
            c = uint8_t(rng());
        break;
    case 1: // small alphabet: many short copies
        for (auto &c : v)
            c = uint8_t('a' + rng() % 4);
        break;
    case 2: { // runs of random lengths around the 15/16 limit and beyond
        size_t i = 0;
        while (i < n) {
            // Run lengths of 1 to 40, times 150 one time in eight, cross both the 16-byte run
            // threshold and the 4095-byte run cap.
            const size_t len = std::min(n - i, size_t(rng() % 40 + 1) * (rng() % 8 == 0 ? 150 : 1));
            std::fill_n(v.begin() + long(i), len, uint8_t(rng() % 3));
            i += len;
        }
        break;
    }
    case 3: { // a repeating pattern with noise: copies at every distance
        const size_t period = rng() % 5000 + 1;
        for (size_t i = 0; i < n; ++i)
            v[i] = i < period || rng() % 50 == 0 ? uint8_t(rng()) : v[i - period];
        break;
    }
    default: { // bitmap-like rows: gradients with repeated scanlines
        const size_t row = rng() % 300 + 4;
        for (size_t i = 0; i < n; ++i)
            v[i] = i >= row && rng() % 4 != 0 ? v[i - row] : uint8_t(i % row / 3 + rng() % 2);
        break;
    }
    }
    return v;
}

} // namespace

TEST(CatalogueLzrw, KnownEncodings)
{
    struct Case {
        const char *name;
        Bytes input;
        std::string expected;
    };
    // Traces: twenty 0x78 bytes are control 8000, then a run 00 00 04, which is 16 + 4, then 78.
    // In abcabcabc, control 1000 marks three literals and then copy key 0033, distance 3 with
    // length 6, which overlaps its own output. 5000 bytes are runs 0FEF + 16 = 4095 and 0379 + 16
    // = 905.
    const std::vector<Case> cases = {
        {"three literals are stored", hex("61 62 63"), "80 61 62 63"},
        {"twenty equal bytes are one run", Bytes(20, 0x78), "40 80 00 00 00 04 78"},
        {"overlapping copy", hex("61 62 63 61 62 63 61 62 63"), "40 10 00 61 62 63 00 33"},
        {"empty chunk", Bytes{}, "80"},
        {"15 equal bytes are no run", Bytes(15, 0x41), "40 40 00 41 00 1b"},
        {"16 equal bytes are a run", Bytes(16, 0x41), "40 80 00 00 00 00 41"},
        {"5000 equal bytes: run of 4095, then 905", Bytes(5000, 0x5A), "40 c0 00 00 0f ef 5a 00 03 79 5a"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(compress(c.input), hex(c.expected)) << c.name;
        EXPECT_EQ(decompress(hex(c.expected)), c.input) << c.name;
    }
}

TEST(CatalogueLzrw, IncompressibleFullChunkIsStored)
{
    std::mt19937 rng(7);
    const Bytes input = makeInput(rng, kLzrwChunkSize, 0);
    const Bytes chunk = compress(input);
    // Noise cannot shrink, so the chunk is the flag plus all 32768 bytes.
    ASSERT_EQ(chunk.size(), 32769u);
    EXPECT_EQ(chunk[0], 0x80);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), chunk.begin() + 1));
    EXPECT_EQ(decompress(chunk), input);
}

TEST(CatalogueLzrw, NoCopyAtTheLastTwoPositions)
{
    // A run, then "abab": the second "ab" repeats the first, but two bytes
    // left cannot hold a copy of three.
    Bytes input(20, 0x78);
    for (uint8_t c : hex("61 62 61 62"))
        input.push_back(c);
    EXPECT_EQ(compress(input), hex("40 80 00 00 00 04 78 61 62 61 62"));
    // With one byte more the copy fits.
    input.push_back(0x61);
    // Control 9000: a run, literals a and b, then key 0020, distance 2 with length 3.
    EXPECT_EQ(compress(input), hex("40 90 00 00 00 04 78 61 62 00 20"));
}

TEST(CatalogueLzrw, MatchesReferenceAndRoundTrips)
{
    // The seed is printed and traced so that a failure can be rerun.
    const uint32_t seed = std::random_device{}();
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::printf("CatalogueLzrw.MatchesReferenceAndRoundTrips seed %u\n", seed);
    // Sizes around the lengths where matches and runs start, around 4096, and up to a full chunk.
    std::vector<size_t> sizes = {0, 1, 2, 3, 4, 15, 16, 17, 18, 19, 20, 21, 4095, 4096, 4097, 32766, 32767, 32768};
    for (int i = 0; i < 120; ++i)
        sizes.push_back(rng() % (kLzrwChunkSize + 1));
    for (size_t n : sizes)
        for (int style = 0; style < 5; ++style) {
            const Bytes input = makeInput(rng, n, style);
            const Bytes chunk = compress(input);
            ASSERT_EQ(chunk, glyra::testing::referenceCompress(input)) << "size " << n << " style " << style;
            // The stored-form fallback keeps any chunk at most one byte longer than its input.
            ASSERT_LE(chunk.size(), n + 1);
            ASSERT_EQ(decompress(chunk), input) << "size " << n << " style " << style;
        }
}

TEST(CatalogueLzrw, EverySmallInputOverTwoSymbolsRoundTrips)
{
    // All strings of up to 12 bytes over {a, b}: every boundary case of the
    // match and run limits at the chunk's end.
    for (size_t n = 0; n <= 12; ++n)
        for (uint32_t bits = 0; bits < (1u << n); ++bits) {
            Bytes input;
            for (size_t i = 0; i < n; ++i)
                input.push_back((bits >> i & 1) ? 'b' : 'a');
            const Bytes chunk = compress(input);
            ASSERT_EQ(chunk, glyra::testing::referenceCompress(input));
            ASSERT_EQ(decompress(chunk), input);
        }
}

TEST(CatalogueLzrw, DamagedChunksRaiseErrors)
{
    // Control FF80 marks 9 runs of 0FFF + 16 = 4111 bytes, 36999 in all.
    Bytes tooManyRuns = hex("40 ff 80");
    for (int i = 0; i < 9; ++i)
        for (uint8_t c : hex("00 0f ff 41"))
            tooManyRuns.push_back(c);
    // Control word 0000 covers 16 literals; the byte after them starts a control word that has no
    // second byte.
    Bytes seventeenItems = hex("40 00 00");
    seventeenItems.resize(3 + 16, 'x');
    seventeenItems.push_back(0x00); // half a control word
    // The stored form holds 32769 data bytes, one more than the buffer.
    Bytes storedTooLong(32770, 0);
    storedTooLong[0] = 0x80;
    // 2048 runs of 16 fill the buffer; one literal more overflows it.
    Bytes fullThenLiteral = hex("40");
    for (int group = 0; group < 128; ++group) {
        fullThenLiteral.push_back(0xff);
        fullThenLiteral.push_back(0xff);
        for (int i = 0; i < 16; ++i)
            for (uint8_t c : hex("00 00 00 41"))
                fullThenLiteral.push_back(c);
    }
    fullThenLiteral.push_back(0x00);
    fullThenLiteral.push_back(0x00);
    fullThenLiteral.push_back('z');

    struct Case {
        const char *name;
        Bytes chunk;
        const char *message;
    };
    // The copy needs two key bytes but has one; the run lacks its byte; the copy with key 0020
    // (distance 2) follows only one output byte.
    const std::vector<Case> cases = {
        {"empty", {}, "LZRW: damaged chunk: the chunk is empty"},
        {"stored form too long", storedTooLong, "LZRW: damaged chunk: output beyond 32768 bytes"},
        {"copy before the start", hex("40 80 00 00 13"), "LZRW: damaged chunk: copy reaches before the start of the output"},
        {"copy reaching one byte too far back", hex("40 40 00 61 00 20"), "LZRW: damaged chunk: copy reaches before the start of the output"},
        {"copy cut short", hex("40 80 00 01"), "LZRW: damaged chunk: item cut short"},
        {"run cut short", hex("40 80 00 00 00 04"), "LZRW: damaged chunk: item cut short"},
        {"control word without items", seventeenItems, "LZRW: damaged chunk: item cut short"},
        {"runs beyond 32768 bytes", tooManyRuns, "LZRW: damaged chunk: output beyond 32768 bytes"},
        {"literal beyond 32768 bytes", fullThenLiteral, "LZRW: damaged chunk: output beyond 32768 bytes"},
    };
    for (const Case &c : cases) {
        try {
            decompress(c.chunk);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ElzrwCompressor &e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(CatalogueLzrw, FlagOtherThanStoredReadsAsCompressed)
{
    // Flag 00 decodes as compressed, and control 0000 makes a and b literals; a chunk of just the
    // flag, or a flag with half a control word, gives no output.
    EXPECT_EQ(decompress(hex("00 00 00 61 62")), hex("61 62"));
    EXPECT_EQ(decompress(hex("40")), Bytes{});
    EXPECT_EQ(decompress(hex("40 80")), Bytes{});
    // A full buffer is fine: exactly 32768 bytes from runs.
    Bytes full = hex("40");
    for (int group = 0; group < 128; ++group) {
        full.push_back(0xff);
        full.push_back(0xff);
        for (int i = 0; i < 16; ++i)
            for (uint8_t c : hex("00 00 00 41"))
                full.push_back(c);
    }
    EXPECT_EQ(decompress(full), Bytes(32768, 0x41));
}

TEST(CatalogueLzrw, RandomDamageNeverWritesOutside)
{
    const uint32_t seed = std::random_device{}();
    std::printf("CatalogueLzrw.RandomDamageNeverWritesOutside seed %u\n", seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int i = 0; i < 3000; ++i) {
        // Inputs under 3000 bytes of a random style, then one to four bytes set to random values.
        Bytes chunk = compress(makeInput(rng, rng() % 3000, int(rng() % 5)));
        const int flips = int(rng() % 4) + 1;
        for (int f = 0; f < flips && !chunk.empty(); ++f)
            chunk[rng() % chunk.size()] = uint8_t(rng());
        // One time in four, the chunk is also cut to a random length, possibly zero.
        if (rng() % 4 == 0)
            chunk.resize(rng() % (chunk.size() + 1));
        try {
            // Any chunk either decodes to at most one chunk of output or raises ElzrwDamagedChunk;
            // the helper checks the canaries either way.
            EXPECT_LE(decompress(chunk).size(), kLzrwChunkSize);
        } catch (const ElzrwDamagedChunk &) {
        }
    }
}
