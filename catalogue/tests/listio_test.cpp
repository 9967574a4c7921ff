/*
 * Checks the byte layout that ListWriter produces and ListReader accepts, and TTopicList's
 * WriteData and ReadData on top of it. The expected bytes use these tags: 0x01 opens a list and
 * 0x00 closes it. Tags 0x02, 0x03 and 0x04 are little-endian signed integers of 1, 2 and 4 bytes.
 * Tag 0x06 is a string with a one-byte length, and 0x0C is a string with a four-byte length. The
 * writer picks the narrowest form, while the reader accepts any form. Damaged input raises
 * EReadError, and topics read before the damage are kept.
 */
#include "glyra/lists.h"
#include "glyra/listio.h"

#include <gtest/gtest.h>

#include <string>

using namespace glyra;

namespace {

// Values above 127 wrap to a negative char, which keeps the byte; 0xE9 stays byte 0xE9.
std::string bytes(std::initializer_list<int> list)
{
    std::string out;
    for (int b : list)
        out.push_back(static_cast<char>(b));
    return out;
}

std::string writeInteger(int32_t v)
{
    std::string out;
    // ListWriter appends to the string it is given.
    ListWriter(out).WriteInteger(v);
    return out;
}

std::string image(const TTopicList &topics)
{
    std::string out;
    ListWriter writer(out);
    topics.WriteData(writer);
    return out;
}

// Only EReadError is caught; any other exception fails the test.
std::string readError(const std::string &data)
{
    TTopicList topics;
    ListReader reader(data);
    try {
        topics.ReadData(reader);
    } catch (const EReadError &e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(CatalogueListValues, IntegersTakeTheNarrowestWidth)
{
    // 100 fits a signed byte, so it takes tag 0x02 and one byte; 128 exceeds 127 and takes two
    // bytes, 80 00.
    EXPECT_EQ(writeInteger(100), bytes({0x02, 0x64}));
    EXPECT_EQ(writeInteger(1000), bytes({0x03, 0xE8, 0x03}));
    EXPECT_EQ(writeInteger(70000), bytes({0x04, 0x70, 0x11, 0x01, 0x00}));
    EXPECT_EQ(writeInteger(127), bytes({0x02, 0x7F}));
    EXPECT_EQ(writeInteger(128), bytes({0x03, 0x80, 0x00}));
    EXPECT_EQ(writeInteger(-128), bytes({0x02, 0x80}));
    // -129 does not fit a signed byte; as two bytes it is 0xFF7F, stored low byte first as 7F FF.
    EXPECT_EQ(writeInteger(-129), bytes({0x03, 0x7F, 0xFF}));
    EXPECT_EQ(writeInteger(32767), bytes({0x03, 0xFF, 0x7F}));
    EXPECT_EQ(writeInteger(-32769), bytes({0x04, 0xFF, 0x7F, 0xFF, 0xFF}));
    // INT32_MIN and INT32_MAX need the four-byte form and must round-trip.
    for (int32_t v : {0, -1, 100, 1000, 70000, -128, -129, 32768, INT32_MIN, INT32_MAX}) {
        const std::string data = writeInteger(v);
        ListReader reader(data);
        EXPECT_EQ(reader.ReadInteger(), v);
    }
}

TEST(CatalogueListValues, ReaderAcceptsEveryWidthAndSignExtends)
{
    // Widths wider than needed are accepted: 0x04 with 64 00 00 00 is 100, 0x03 FE FF is -2, and
    // 0x02 FF sign-extends to -1.
    const std::string data = bytes({0x04, 0x64, 0, 0, 0, 0x03, 0xFE, 0xFF, 0x02, 0xFF, 0x04, 0xFF, 0xFF, 0xFF, 0xFF});
    ListReader reader(data);
    EXPECT_EQ(reader.ReadInteger(), 100);
    EXPECT_EQ(reader.ReadInteger(), -2);
    EXPECT_EQ(reader.ReadInteger(), -1);
    EXPECT_EQ(reader.ReadInteger(), -1);
}

TEST(CatalogueListValues, StringsShortUpTo255LongBeyond)
{
    std::string out;
    ListWriter writer(out);
    // 255 bytes is the most the one-byte length holds, so tag 0x06 with length 0xFF.
    writer.WriteString(std::string(255, 'a'));
    ASSERT_EQ(out.size(), 2u + 255);
    EXPECT_EQ(out.substr(0, 2), bytes({0x06, 0xFF}));
    out.clear();
    // 256 bytes need tag 0x0C and the four-byte length 256, written 00 01 00 00.
    writer.WriteString(std::string(256, 'b'));
    ASSERT_EQ(out.size(), 5u + 256);
    EXPECT_EQ(out.substr(0, 5), bytes({0x0C, 0x00, 0x01, 0x00, 0x00}));
    out.clear();
    // An empty string is still written in the short form, with length 0.
    writer.WriteString("");
    EXPECT_EQ(out, bytes({0x06, 0x00}));

    // Either form reads back for any length; names are bytes, kept unchanged.
    const std::string data = bytes({0x0C, 3, 0, 0, 0, 'a', 0xE9, 0, 0x06, 2, 'x', 'y'});
    ListReader reader(data);
    EXPECT_EQ(reader.ReadString(), std::string("a\xE9\0", 3));
    EXPECT_EQ(reader.ReadString(), "xy");
}

TEST(CatalogueListValues, TopicListLayout)
{
    TTopicList topics;
    // An empty topic list is just a list begin and a list end.
    EXPECT_EQ(image(topics), bytes({0x01, 0x00}));
    topics.Add(std::make_unique<TTopic>("T"));
    topics.Topics(0)->AddBmp("a.bmp", 4);
    topics.Topics(0)->AddBmp("b", 1000);
    topics.Add(std::make_unique<TTopic>("E"));
    // Each topic is its name string and then a list of bitmap name and offset pairs closed by
    // 0x00; a final 0x00 closes the topic list. Offset 4 takes one byte and 1000 takes two.
    const std::string expected = bytes({0x01, 0x06, 1, 'T', 0x01, 0x06, 5, 'a', '.', 'b', 'm', 'p', 0x02, 4, 0x06, 1,
                                        'b', 0x03, 0xE8, 0x03, 0x00, 0x06, 1, 'E', 0x01, 0x00, 0x00});
    EXPECT_EQ(image(topics), expected);

    TTopicList back;
    back.Add(std::make_unique<TTopic>("stale")); // ReadData clears first
    ListReader reader(expected);
    back.ReadData(reader);
    EXPECT_EQ(image(back), expected);
    // Reading stops exactly at the final list end.
    EXPECT_EQ(reader.position(), expected.size());
}

TEST(CatalogueListValues, DamagedDataRaisesTheReadersErrors)
{
    struct Case {
        const char *name;
        std::string data;
        const char *message;
    };
    // Wrong tags give "Invalid property value", while running out of bytes gives "Stream read
    // error", even when a long string claims 0xFFFFFFFF bytes.
    const std::vector<Case> cases = {
        {"empty", "", "Stream read error"},
        {"no list begin", bytes({0x06, 0}), "Invalid property value"},
        {"topic name is an integer", bytes({0x01, 0x02, 5, 0x01, 0x00, 0x00}), "Invalid property value"},
        {"offset is a string", bytes({0x01, 0x06, 0, 0x01, 0x06, 0, 0x06, 0, 0x00, 0x00}), "Invalid property value"},
        {"unknown tag", bytes({0x01, 0x06, 0, 0x05}), "Invalid property value"},
        {"missing final end", bytes({0x01, 0x06, 0, 0x01, 0x00}), "Stream read error"},
        {"string cut short", bytes({0x01, 0x06, 9, 'a'}), "Stream read error"},
        {"huge long string", bytes({0x01, 0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}), "Stream read error"},
        {"integer cut short", bytes({0x01, 0x06, 0, 0x01, 0x06, 0, 0x04, 1, 2}), "Stream read error"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readError(c.data), c.message) << c.name;
}

TEST(CatalogueListValues, TopicsReadBeforeDamageStay)
{
    // Topic "A" is complete with item "x" at offset 4; topic "B" then breaks off inside the offset
    // of item "y", which has a tag but no byte.
    const std::string data =
        bytes({0x01, 0x06, 1, 'A', 0x01, 0x06, 1, 'x', 0x02, 4, 0x00, 0x06, 1, 'B', 0x01, 0x06, 1, 'y', 0x02});
    TTopicList topics;
    ListReader reader(data);
    EXPECT_THROW(topics.ReadData(reader), EReadError);
    // "B" is kept with no items, so an item is added only once both its name and its offset were
    // read.
    ASSERT_EQ(topics.Count(), 2);
    EXPECT_EQ(topics.Topics(0)->Name, "A");
    EXPECT_EQ(topics.Topics(0)->Items.Count(), 1);
    EXPECT_EQ(topics.Topics(1)->Name, "B");
    EXPECT_EQ(topics.Topics(1)->Items.Count(), 0);
}
