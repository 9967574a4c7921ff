/*
 * Builds, counts and serializes the topic tree. In the data, each topic is its name followed by a
 * nested list of name and offset pairs, and all the topics sit inside one outer list.
 */
#include "glyra/lists.h"

namespace glyra {

void ListIndexError(int index)
{
    throw EListError(toolbox::format("List index out of bounds (%d)", index));
}

int TTopic::AddBmp(const std::string &name, int32_t offset)
{
    return Items.Add(std::make_unique<TBmp>(name, offset));
}

int TTopicList::TotalBmpCount() const
{
    int total = 0;
    for (const auto &topic : List)
        total += topic->Items.Count();
    return total;
}

void TTopicList::ReadData(ListReader &reader)
{
    Clear();
    reader.ReadListBegin();
    while (!reader.EndOfList()) {
        // The topic joins the list before its items are read, so an error inside its items leaves
        // it there with the items read so far.
        TTopic *topic = Items(Add(std::make_unique<TTopic>(reader.ReadString())));
        reader.ReadListBegin();
        while (!reader.EndOfList()) {
            // The name is read before the integer, in the order WriteData writes them.
            std::string name = reader.ReadString();
            const int32_t offset = reader.ReadInteger();
            topic->AddBmp(name, offset);
        }
        reader.ReadListEnd();
    }
    reader.ReadListEnd();
}

void TTopicList::WriteData(ListWriter &writer) const
{
    writer.WriteListBegin();
    for (const auto &topic : List) {
        writer.WriteString(topic->Name);
        writer.WriteListBegin();
        for (int i = 0; i < topic->Items.Count(); ++i) {
            const TBmp *bmp = topic->Items.Items(i);
            writer.WriteString(bmp->Name);
            // An offset of 0 is written in the 1-byte Int8 form.
            writer.WriteInteger(bmp->Offset);
        }
        writer.WriteListEnd();
    }
    writer.WriteListEnd();
}

} // namespace glyra
