/*
 * Checks the picture record format and the catalogue data file end to end. EncodeRecord is checked
 * for its layout: a four-byte kind signature, a little-endian block length, the payload length,
 * then chunks that each have a two-byte length. TGlyraPicture is checked for appending records and
 * loading them back by the offset that AppendToDataFile returns. The tests also cover the exact
 * messages for damaged, truncated or missing files, picture loading by extension and content, and
 * VerifyRecord's problem list. The helpers read test data, decode little-endian fields and walk a
 * record's chunk lengths.
 */
#include "glyra/datafile.h"
#include "glyra/listio.h"
#include "glyra/lzrw.h"

#include "toolbox/testing.h"

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

using namespace glyra;
using toolbox::testing::readAll;
using toolbox::testing::TempDir;
using toolbox::testing::writeAll;

namespace {

// Reads the named file from the directory given by TOOLBOX_TEST_DATA; its bytes are what a stored
// and reloaded picture must equal.
std::string dataFile(const std::string &name)
{
    return readAll(std::string(TOOLBOX_TEST_DATA) + "/" + name);
}

uint32_t le32(const std::string &s, size_t at)
{
    // Little-endian: the byte at `at` is lowest, so the bytes 07 00 00 00 give 7; the caller must
    // leave four bytes from `at`.
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// Chunk lengths of a record, in order.
std::vector<size_t> chunkLengths(const std::string &record)
{
    std::vector<size_t> out;
    // Chunks start after 12 header bytes: the four-byte signature, the block length and the
    // payload length.
    size_t pos = 12;
    while (pos < record.size()) {
        // Each chunk starts with a two-byte little-endian length m, then m bytes of chunk data, so
        // the next length sits 2 + m further on.
        const size_t m = uint8_t(record[pos]) | size_t(uint8_t(record[pos + 1])) << 8;
        out.push_back(m);
        pos += 2 + m;
    }
    // Chunk lengths that do not add up to the record's end leave pos short of or past the size.
    EXPECT_EQ(pos, record.size());
    return out;
}

// Returns what() of an exception of type E, or "no error" if f returns; exceptions of other types
// propagate and fail the test.
template <class E>
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const E &e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(CatalogueRecords, LayoutAndChunkCount)
{
    std::mt19937 rng(3);
    // Sizes straddle the 32768-byte piece size: empty, one short of it, exactly one or two pieces,
    // one byte over, and several pieces.
    for (size_t u : {size_t(0), size_t(1), size_t(32767), size_t(32768), size_t(32769), size_t(65536), size_t(100000)}) {
        std::string payload(u, '\0');
        for (auto &c : payload)
            c = static_cast<char>(rng() % 8);
        const std::string record = EncodeRecord(TPictureKind::Icon, payload);
        EXPECT_EQ(record.substr(0, 4), "LZIC");
        // The block length counts everything after the first eight bytes: the payload length field
        // plus all chunks.
        EXPECT_EQ(le32(record, 4), record.size() - 8) << "block length";
        EXPECT_EQ(le32(record, 8), u) << "payload length";
        const std::vector<size_t> chunks = chunkLengths(record);
        // One chunk per started 32768-byte piece, plus one more when the payload fills its last
        // piece or is empty: 0 and 32767 give 1 chunk, 32768 and 32769 give 2, 65536 gives 3 and
        // 100000 gives 4.
        EXPECT_EQ(chunks.size(), u / 32768 + 1) << u;
        // DecodeRecordBlock takes the record without its signature and block length.
        EXPECT_EQ(DecodeRecordBlock(std::string_view(record).substr(8)), payload) << u;
    }
    // An empty payload is one empty chunk; a full piece is followed by one.
    EXPECT_EQ(EncodeRecord(TPictureKind::Bitmap, ""), std::string("LZBM\x07\0\0\0\0\0\0\0\x01\0\x80", 15));
    const std::string full = EncodeRecord(TPictureKind::Metafile, std::string(32768, 'q'));
    EXPECT_EQ(full.substr(0, 4), "LZMF");
    // A payload of exactly one piece ends with the empty chunk: length 1, byte 0x80.
    EXPECT_EQ(full.substr(full.size() - 3), std::string("\x01\x00\x80", 3));

    // A record cannot be encoded for TPictureKind::None.
    EXPECT_EQ(errorOf<EInvalidGraphic>([] { EncodeRecord(TPictureKind::None, "x"); }),
              "Bad Picture object format! It's impossible!");
}

TEST(CatalogueRecords, AppendAndLoadThroughTheDataFile)
{
    TempDir dir;
    const std::string dat = dir.file("glyra.dat");
    // A new data file holds only its four-byte signature, so the first record lands at offset 4.
    CreateDataFile(dat);
    EXPECT_EQ(readAll(dat), "GYD1");

    TGlyraPicture picture;
    std::vector<std::pair<int32_t, std::string>> stored;
    for (const char *name : {"pal8.bmp", "doublecmd.ico", "TestDrawLine.emf", "TestRoundRect.wmf"}) {
        picture.LoadFromFile(std::string(TOOLBOX_TEST_DATA) + "/" + name);
        const auto sizeBefore = int32_t(readAll(dat).size());
        // Records are appended, so each offset equals the file size before the append.
        EXPECT_EQ(picture.AppendToDataFile(dat), sizeBefore) << "offset is the old size";
        stored.emplace_back(sizeBefore, name);
    }
    // The kind follows the extension: .bmp is Bitmap, .ico is Icon, and both .emf and .wmf are
    // Metafile.
    const std::vector<TPictureKind> kinds = {TPictureKind::Bitmap, TPictureKind::Icon, TPictureKind::Metafile,
                                             TPictureKind::Metafile};
    for (size_t i = 0; i < stored.size(); ++i) {
        TGlyraPicture back;
        back.LoadFromDataFile(dat, stored[i].first);
        EXPECT_EQ(back.Kind(), kinds[i]) << stored[i].second;
        EXPECT_EQ(back.Data(), dataFile(stored[i].second)) << stored[i].second;
    }

    // The reader ignores the data file's own signature.
    std::string bytes = readAll(dat);
    // Only the record's own signature is checked, so replacing the file signature leaves records
    // readable at their offsets.
    bytes.replace(0, 4, "ABCD");
    writeAll(dat, bytes);
    TGlyraPicture again;
    again.LoadFromDataFile(dat, stored[1].first);
    EXPECT_EQ(again.Data(), dataFile("doublecmd.ico"));
}

TEST(CatalogueRecords, ReadErrorsLeaveThePictureUnchanged)
{
    TempDir dir;
    const std::string dat = dir.file("glyra.dat");
    CreateDataFile(dat);
    TGlyraPicture picture;
    picture.LoadFromFile(std::string(TOOLBOX_TEST_DATA) + "/python.ico");
    const int32_t offset = picture.AppendToDataFile(dat);
    const std::string good = readAll(dat);

    // Writes the given file bytes and loads into a picture preset to Bitmap "keep"; every failure
    // must leave that picture as it was, and the message is returned.
    auto loadError = [&](const std::string &fileBytes, int32_t at) {
        writeAll(dat, fileBytes);
        TGlyraPicture target;
        target.Assign(TPictureKind::Bitmap, "keep");
        std::string message = "no error";
        try {
            target.LoadFromDataFile(dat, at);
        } catch (const std::exception &e) {
            message = e.what();
        }
        EXPECT_EQ(target.Kind(), TPictureKind::Bitmap);
        EXPECT_EQ(target.Data(), "keep");
        return message;
    };

    std::string badSignature = good;
    // offset + 2 lies inside the record's four-byte kind signature.
    badSignature[size_t(offset) + 2] = 'X';
    EXPECT_EQ(loadError(badSignature, offset), "Bad DAT-file insight signature");
    // An offset at the file's end, a negative one, a truncated record and an oversized block
    // length all give the same read error.
    EXPECT_EQ(loadError(good, int32_t(good.size())), "Stream read error") << "offset at the end";
    EXPECT_EQ(loadError(good, -5), "Stream read error");
    EXPECT_EQ(loadError(good.substr(0, good.size() - 1), offset), "Stream read error") << "record cut short";
    std::string hugeBlock = good;
    // Sets the block length to 0x7FFFFFFF, far more than the file holds.
    hugeBlock.replace(size_t(offset) + 4, 4, "\xFF\xFF\xFF\x7F");
    EXPECT_EQ(loadError(hugeBlock, offset), "Stream read error");
    std::string badCopy = good;
    // First chunk: make its first item a copy from before the output's start.
    const size_t chunk = size_t(offset) + 14;
    ASSERT_EQ(uint8_t(badCopy[chunk]), 0x40);
    // Control word 0x80 0x00 marks the first item as a copy; key 0x0013 is distance 1 with length
    // 6, and output is still empty.
    badCopy[chunk + 1] = '\x80';
    badCopy[chunk + 3] = '\x00';
    badCopy[chunk + 4] = '\x13';
    EXPECT_EQ(loadError(badCopy, offset), "LZRW: damaged chunk: copy reaches before the start of the output");
    ::unlink(dat.c_str());
    // Loading names only the path, while appending adds the system error text.
    EXPECT_EQ(errorOf<EFOpenError>([&] { picture.LoadFromDataFile(dat, offset); }), "Cannot open file " + dat);
    EXPECT_EQ(errorOf<EFOpenError>([&] { picture.AppendToDataFile(dat); }),
              "Cannot open file " + dat + ": No such file or directory");
    // A default-constructed picture is refused with the same message as encoding
    // TPictureKind::None.
    EXPECT_EQ(errorOf<EInvalidGraphic>([&] { TGlyraPicture().AppendToDataFile(dat); }),
              "Bad Picture object format! It's impossible!");
}

TEST(CatalogueRecords, PayloadOfTheWrongKindIsRejected)
{
    TempDir dir;
    const std::string dat = dir.file("glyra.dat");
    // Pairs the Icon signature with a BMP payload, right after the four-byte file signature.
    writeAll(dat, "GYD1" + EncodeRecord(TPictureKind::Icon, dataFile("pal8.bmp")));
    TGlyraPicture picture;
    // The payload is checked against the record's kind, and the failure leaves the picture empty.
    EXPECT_EQ(errorOf<EInvalidGraphic>([&] { picture.LoadFromDataFile(dat, 4); }), "Icon image is not valid");
    EXPECT_TRUE(picture.Empty());
}

// Checks that the extension picks the kind, case-insensitively, and that the content is then
// checked for that kind.
TEST(CataloguePictureFiles, KindsFromExtensionsAndContent)
{
    const std::string data = TOOLBOX_TEST_DATA;
    TempDir dir;
    writeAll(dir.file("photo.BMP"), dataFile("pal8.bmp"));
    writeAll(dir.file("photo.gif"), "GIF89a");
    writeAll(dir.file("bad.bmp"), "BM\x10\0\0\0");
    TGlyraPicture picture;
    picture.LoadFromFile(dir.file("photo.BMP"));
    EXPECT_EQ(picture.Kind(), TPictureKind::Bitmap);

    EXPECT_EQ(errorOf<EInvalidGraphic>([&] { picture.LoadFromFile(dir.file("photo.gif")); }),
              "Unknown picture file extension (.gif)");
    EXPECT_EQ(errorOf<EInvalidGraphic>([&] { picture.LoadFromFile(dir.file("bad.bmp")); }), "Bitmap image is not valid");
    EXPECT_EQ(errorOf<EInvalidGraphic>([&] { picture.LoadFromFile(data + "/bug778204.ico"); }), "Icon image is not valid");
    EXPECT_EQ(errorOf<EInvalidGraphic>([&] { picture.LoadFromFile(data + "/tdf88163-non-placeable.wmf"); }),
              "Metafile is not valid");
    // Each failed load above left the bitmap loaded first.
    EXPECT_EQ(picture.Kind(), TPictureKind::Bitmap) << "failed loads leave the picture";
    EXPECT_EQ(picture.Data(), dataFile("pal8.bmp"));

    // Saving writes Data() unchanged.
    picture.SaveToFile(dir.file("out.bmp"));
    EXPECT_EQ(readAll(dir.file("out.bmp")), dataFile("pal8.bmp"));
}

TEST(CatalogueRecords, VerifyFindsDamage)
{
    TempDir dir;
    const std::string dat = dir.file("glyra.dat");
    CreateDataFile(dat);
    TGlyraPicture picture;
    picture.LoadFromFile(std::string(TOOLBOX_TEST_DATA) + "/rgb24.bmp");
    const int32_t offset = picture.AppendToDataFile(dat);
    const std::string good = readAll(dat);
    {
        DataFileReader reader(dat);
        // VerifyRecord returns a list of problems, empty for a sound record.
        EXPECT_TRUE(VerifyRecord(reader, offset).empty());
    }
    auto problems = [&](size_t at, char value) {
        std::string bytes = good;
        bytes[at] = value;
        writeAll(dat, bytes);
        DataFileReader reader(dat);
        const std::vector<std::string> found = VerifyRecord(reader, offset);
        // Only the first problem is compared; "sound" stands for none found.
        return found.empty() ? std::string("sound") : found.front();
    };
    const size_t rec = size_t(offset);
    EXPECT_EQ(problems(rec + 1, 'Q'), "Bad DAT-file insight signature");
    // The payload of rgb24.bmp is 24630 bytes, an even number, so flipping the length field's low
    // bit makes it claim 24631.
    EXPECT_EQ(problems(rec + 8, char(good[rec + 8] ^ 1)), "payload length field says 24631 bytes, the chunks hold 24630");
    // One byte less of block length cuts off the last chunk, so it cannot be read at all.
    EXPECT_EQ(problems(rec + 4, char(good[rec + 4] - 1)), "Stream read error");
    // The bitmap's header comes first in the chunk as literals: "BM" becomes "CM".
    ASSERT_EQ(good.substr(rec + 17, 2), "BM");
    // The chunks still decode, but the payload fails the bitmap content check.
    EXPECT_EQ(problems(rec + 17, 'C'), "Bitmap image is not valid");
}

// Another writer may store a chunk our encoder would compress: the record
// decodes soundly, so check and compaction accept it.
TEST(CatalogueRecords, VerifyAcceptsAnotherWritersEncoding)
{
    TempDir dir;
    const std::string dat = dir.file("glyra.dat");
    const std::string payload = dataFile("pal8.bmp");
    // A payload under 32768 bytes fits one stored chunk, and its length m fits the two-byte field.
    ASSERT_LT(payload.size(), 32768u);
    auto le32 = [](uint32_t v) {
        return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)};
    };
    // The chunk holds the 0x80 stored-form flag plus the payload.
    const uint32_t m = uint32_t(payload.size()) + 1;
    // Block length = 4 (payload length field) + 2 (chunk length) + m.
    const std::string stored = "LZBM" + le32(4 + 2 + m) + le32(uint32_t(payload.size())) +
                               std::string{char(m & 0xFF), char(m >> 8)} + "\x80" + payload;
    // Our encoder compresses this payload, so the handwritten record is a different but valid
    // encoding.
    ASSERT_NE(stored, EncodeRecord(TPictureKind::Bitmap, payload));
    writeAll(dat, "GYD1" + stored);
    DataFileReader reader(dat);
    EXPECT_EQ(VerifyRecord(reader, 4), std::vector<std::string>{});
    // ReadRecord decodes the stored chunk back to the original bytes.
    EXPECT_EQ(reader.ReadRecord(4).payload, payload);
}
