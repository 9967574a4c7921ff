#pragma once
// Owning lists of the catalogue: a list frees what it holds.
#include "toolbox/exception.h"

#include <memory>
#include <utility>
#include <vector>

namespace glyra {

class EListError : public toolbox::Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void ListIndexError(int index);

template <class T>
class TObjList {
public:
    TObjList() = default;
    TObjList(const TObjList &) = delete;
    TObjList &operator=(const TObjList &) = delete;
    virtual ~TObjList() { Clear(); }

    int Add(std::unique_ptr<T> item)
    {
        List.push_back(std::move(item));
        return Count() - 1;
    }

    // Inserts before index; index == Count() appends.
    void Insert(int index, std::unique_ptr<T> item)
    {
        if (index < 0 || index > Count())
            ListIndexError(index);
        List.insert(List.begin() + index, std::move(item));
    }

    // Removes the element without freeing it; the caller owns it now.
    std::unique_ptr<T> Extract(int index)
    {
        check(index);
        std::unique_ptr<T> item = std::move(List[size_t(index)]);
        List.erase(List.begin() + index);
        return item;
    }

    // The element leaves the list before it is freed, so its destructor never
    // sees itself listed.
    void Delete(int index) { Extract(index).reset(); }

    void Clear()
    {
        for (auto &item : List)
            item.reset();
        List.clear();
    }

    void Move(int curIndex, int newIndex)
    {
        if (curIndex == newIndex)
            return;
        if (newIndex < 0 || newIndex >= Count())
            ListIndexError(newIndex);
        std::unique_ptr<T> item = Extract(curIndex);
        List.insert(List.begin() + newIndex, std::move(item));
    }

    int Count() const { return static_cast<int>(List.size()); }

    T *Items(int index) const
    {
        check(index);
        return List[size_t(index)].get();
    }

protected:
    void check(int index) const
    {
        if (index < 0 || index >= Count())
            ListIndexError(index);
    }

    std::vector<std::unique_ptr<T>> List;
};

} // namespace glyra
