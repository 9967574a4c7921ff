#pragma once
// The catalogue in memory: topics in user order, each with its picture items.
#include "glyra/listio.h"
#include "glyra/objlist.h"

#include <cstdint>
#include <string>

namespace glyra {

class TBmp {
public:
    TBmp(std::string name, int32_t offset) : Name(std::move(name)), Offset(offset) {}

    std::string Name;
    // Position of the item's record in the data file; 0 when it has none.
    int32_t Offset = 0;
};

class TBmpList : public TObjList<TBmp> {
public:
    ~TBmpList() override = default;
};

class TTopic {
public:
    explicit TTopic(std::string name) : Name(std::move(name)) {}

    int AddBmp(const std::string &name, int32_t offset);
    void DeleteBmp(int index) { Items.Delete(index); }

    std::string Name;
    TBmpList Items;
};

class TTopicList : public TObjList<TTopic> {
public:
    ~TTopicList() override = default;

    TTopic *Topics(int index) const { return Items(index); }
    TBmp *Bmp(int topicIndex, int itemIndex) const { return Items(topicIndex)->Items.Items(itemIndex); }
    // Recomputed on every call.
    int TotalBmpCount() const;

    // Clears the list, then reads topics in file order. On damaged data the
    // topics read so far stay in the list and the reader's error propagates.
    void ReadData(ListReader &reader);
    void WriteData(ListWriter &writer) const;
};

} // namespace glyra
