/*
 * Checks TObjList's ownership rules and index errors, and TTopicList's counts and nested access.
 * Tracked records its name in freed when destroyed, and also the count of watchedList if that is
 * set. That shows when an element is freed and whether it had already left its list. These globals
 * are shared by all tests, so the fixture resets them around each test.
 */
#include "glyra/lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace glyra;

namespace {

struct Tracked;
// Names of destroyed Tracked objects, in the order of destruction.
std::vector<std::string> freed;
// When set, each destructor records this list's Count() into countAtFree.
TObjList<Tracked> *watchedList = nullptr;
std::vector<int> countAtFree;

struct Tracked {
    explicit Tracked(std::string n) : name(std::move(n)) {}
    ~Tracked()
    {
        freed.push_back(name);
        if (watchedList)
            countAtFree.push_back(watchedList->Count());
    }
    std::string name;
};

std::vector<std::string> names(const TObjList<Tracked> &list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Items(i)->name);
    return out;
}

// Fails if f returns; only EListError is caught and its message compared.
void expectIndexError(const std::function<void()> &f, const std::string &message)
{
    try {
        f();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const EListError &e) {
        EXPECT_EQ(e.what(), message);
    }
}

class CatalogueObjListTest : public ::testing::Test {
protected:
    // Globals survive between tests, so each test starts with them empty.
    void SetUp() override
    {
        freed.clear();
        countAtFree.clear();
        watchedList = nullptr;
    }
    // Cleared so that no later destructor queries a list that no longer exists.
    void TearDown() override { watchedList = nullptr; }
};

} // namespace

TEST_F(CatalogueObjListTest, OwnershipOfDeleteExtractClearAndDestroy)
{
    {
        TObjList<Tracked> list;
        watchedList = &list;
        for (const char *n : {"a", "b", "c", "d"})
            list.Add(std::make_unique<Tracked>(n));

        list.Delete(1);
        EXPECT_EQ(freed, std::vector<std::string>{"b"});
        // The count was already 3 when "b" was freed: it was removed from the list first.
        EXPECT_EQ(countAtFree, std::vector<int>{3}) << "freed only after leaving the list";

        // Extract hands the element's ownership to the caller, who frees it later.
        std::unique_ptr<Tracked> kept = list.Extract(0);
        EXPECT_EQ(kept->name, "a");
        EXPECT_EQ(freed.size(), 1u) << "extract frees nothing";
        EXPECT_EQ(names(list), (std::vector<std::string>{"c", "d"}));

        list.Clear();
        EXPECT_EQ(freed, (std::vector<std::string>{"b", "c", "d"})) << "ascending order";
        EXPECT_EQ(list.Count(), 0);
        list.Clear(); // clearing an empty list does nothing
        EXPECT_EQ(freed.size(), 3u);

        list.Add(std::make_unique<Tracked>("e"));
        // Reset before the scope ends: "kept" and then the list are destroyed, and freeing "e"
        // must not query the list being destroyed.
        watchedList = nullptr;
    }
    // The extracted "a" went with its owner, then the list freed "e".
    EXPECT_EQ(freed, (std::vector<std::string>{"b", "c", "d", "a", "e"}));
}

TEST_F(CatalogueObjListTest, InsertMoveAndIndexErrors)
{
    TObjList<Tracked> list;
    EXPECT_EQ(list.Add(std::make_unique<Tracked>("a")), 0);
    EXPECT_EQ(list.Add(std::make_unique<Tracked>("b")), 1);
    list.Insert(0, std::make_unique<Tracked>("x"));
    list.Insert(3, std::make_unique<Tracked>("z")); // index == Count appends
    EXPECT_EQ(names(list), (std::vector<std::string>{"x", "a", "b", "z"}));

    // Move takes the element out of its index and inserts it at the target: x a b z loses x,
    // giving a b z, and x goes in at 2.
    list.Move(0, 2);
    EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b", "x", "z"}));
    list.Move(3, 0);
    EXPECT_EQ(names(list), (std::vector<std::string>{"z", "a", "b", "x"}));

    // Insert allows indexes 0 to Count (4 here), so -1 and 5 fail; Items, Delete, Extract and both
    // indexes of Move need 0 to Count - 1.
    expectIndexError([&] { list.Insert(-1, std::make_unique<Tracked>("bad")); }, "List index out of bounds (-1)");
    expectIndexError([&] { list.Insert(5, std::make_unique<Tracked>("bad")); }, "List index out of bounds (5)");
    expectIndexError([&] { list.Items(4); }, "List index out of bounds (4)");
    expectIndexError([&] { list.Delete(-2); }, "List index out of bounds (-2)");
    expectIndexError([&] { list.Extract(7); }, "List index out of bounds (7)");
    expectIndexError([&] { list.Move(0, 4); }, "List index out of bounds (4)");
    expectIndexError([&] { list.Move(9, 1); }, "List index out of bounds (9)");
    EXPECT_EQ(names(list), (std::vector<std::string>{"z", "a", "b", "x"})) << "failed calls change nothing";
    // The rejected elements were freed with their unique_ptr, never listed.
    EXPECT_EQ(freed, (std::vector<std::string>{"bad", "bad"}));
}

TEST(CatalogueTopicList, CountsAndTypedAccess)
{
    TTopicList topics;
    EXPECT_EQ(topics.TotalBmpCount(), 0);
    topics.Add(std::make_unique<TTopic>("Icons"));
    topics.Add(std::make_unique<TTopic>("")); // empty topic, empty name
    topics.Add(std::make_unique<TTopic>("Icons")); // duplicate names are fine
    // AddBmp returns the bitmap's index within its own topic.
    EXPECT_EQ(topics.Topics(0)->AddBmp("one.ico", 4), 0);
    EXPECT_EQ(topics.Topics(0)->AddBmp("", 100), 1);
    EXPECT_EQ(topics.Topics(2)->AddBmp("three.bmp", 0), 0);
    EXPECT_EQ(topics.TotalBmpCount(), 3);
    // Bmp(t, i) is bitmap i of topic t.
    EXPECT_EQ(topics.Bmp(0, 1)->Offset, 100);
    EXPECT_EQ(topics.Bmp(2, 0)->Name, "three.bmp");

    topics.Topics(0)->DeleteBmp(0);
    EXPECT_EQ(topics.Bmp(0, 0)->Name, "");
    EXPECT_EQ(topics.TotalBmpCount(), 2) << "recomputed on every call";
    // Topic 1 has no bitmaps, and the message reports the bitmap index.
    expectIndexError([&] { topics.Bmp(1, 0); }, "List index out of bounds (0)");
    // TTopicList applies the same index checks as TObjList.
    expectIndexError([&] { topics.Insert(-1, std::make_unique<TTopic>("new")); }, "List index out of bounds (-1)");
    EXPECT_EQ(topics.Count(), 3);
}
