/*
 * Serves the IDE tool interfaces from in-memory buffers keyed by file name, and records what
 * callers did: files opened, text reads, the current file and project units. Each
 * TMemoryToolServices member holds Mutex for its whole body. The module, editor, view and reader
 * objects it hands out keep a reference to it plus a file name, and look the buffer up again under
 * that lock on every call. A caller goes GetModuleInterface, then GetEditorInterface, then GetView
 * or CreateReader, and each step yields nullptr or zero once the buffer is closed. These objects
 * hold the services by reference, so they must not outlive them.
 */
#include "toolbox/ide/memorytools.h"

#include <algorithm>
#include <cstring>

namespace toolbox::ide {

// The helper objects hold the services and the file name, never a pointer into
// the map, so a buffer closed while an interface is alive is simply empty.
class MemoryReader : public TIEditReader {
public:
    MemoryReader(TMemoryToolServices &owner, std::string name) : Owner(owner), Name(std::move(name)) {}
    // Copies up to count bytes of the buffer, starting at position, into buffer with no
    // terminator, and returns how many it copied. Example: text "abcdef", position 4, count 10
    // gives n = min(2, 10) = 2 and copies "ef". A closed buffer, a negative position, a
    // non-positive count or a position at or past the end copies nothing and returns 0.
    int GetText(int position, char *buffer, int count) override
    {
        std::lock_guard lock(Owner.Mutex);
        // Counted before any check, so calls that return 0 are counted too.
        ++Owner.TextCalls;
        auto it = Owner.Buffers.find(Name);
        if (it == Owner.Buffers.end() || position < 0 || count <= 0)
            return 0;
        const std::string &text = it->second.Text;
        if (static_cast<size_t>(position) >= text.size())
            return 0;
        const size_t n = std::min(text.size() - static_cast<size_t>(position), static_cast<size_t>(count));
        std::memcpy(buffer, text.data() + position, n);
        return static_cast<int>(n);
    }

private:
    TMemoryToolServices &Owner;
    std::string Name;
};

class MemoryView : public TIEditView {
public:
    MemoryView(TMemoryToolServices &owner, std::string name) : Owner(owner), Name(std::move(name)) {}
    TEditPos GetPos(int index) override { return Owner.Pos(Name, index); }
    // Only indexes 0 and 1 exist; other indexes, and calls after the buffer was closed, are
    // ignored. Every view of a buffer writes the same two positions.
    void SetPos(int index, TEditPos pos) override
    {
        std::lock_guard lock(Owner.Mutex);
        auto it = Owner.Buffers.find(Name);
        if (it != Owner.Buffers.end() && (index == 0 || index == 1))
            it->second.Positions[index] = pos;
    }

private:
    TMemoryToolServices &Owner;
    std::string Name;
};

class MemoryEditor : public TIEditorInterface {
public:
    MemoryEditor(TMemoryToolServices &owner, std::string name) : Owner(owner), Name(std::move(name)) {}
    int GetViewCount() override
    {
        std::lock_guard lock(Owner.Mutex);
        auto it = Owner.Buffers.find(Name);
        return it == Owner.Buffers.end() ? 0 : it->second.ViewCount;
    }
    std::shared_ptr<TIEditView> GetView(int index) override
    {
        // GetViewCount takes and releases the lock itself. Every index in range yields a fresh
        // view of the same buffer, so views do not differ by index.
        if (index < 0 || index >= GetViewCount())
            return nullptr;
        return std::make_shared<MemoryView>(Owner, Name);
    }
    std::shared_ptr<TIEditReader> CreateReader() override { return std::make_shared<MemoryReader>(Owner, Name); }

private:
    TMemoryToolServices &Owner;
    std::string Name;
};

class MemoryModule : public TIModuleInterface {
public:
    MemoryModule(TMemoryToolServices &owner, std::string name) : Owner(owner), Name(std::move(name)) {}
    std::shared_ptr<TIEditorInterface> GetEditorInterface() override
    {
        std::lock_guard lock(Owner.Mutex);
        auto it = Owner.Buffers.find(Name);
        // A buffer opened with withEditor false still has a module but no editor.
        if (it == Owner.Buffers.end() || !it->second.WithEditor)
            return nullptr;
        return std::make_shared<MemoryEditor>(Owner, Name);
    }
    bool ShowSource() override { return true; }

private:
    TMemoryToolServices &Owner;
    std::string Name;
};

void TMemoryToolServices::OpenBuffer(const std::string &fileName, const std::string &text, int viewCount,
                                     bool withEditor)
{
    std::lock_guard lock(Mutex);
    // operator[] creates the buffer or reuses an existing one. Positions is not touched, so
    // reopening a buffer keeps its old positions.
    Buffer &b = Buffers[fileName];
    b.Text = text;
    b.ViewCount = viewCount;
    b.WithEditor = withEditor;
    // Undoes any earlier MarkOpenWithoutModule, so that call must come after this one.
    b.WithModule = true;
}

void TMemoryToolServices::CloseBuffer(const std::string &fileName)
{
    std::lock_guard lock(Mutex);
    // Helper objects still held for this name then find nothing and return empty results.
    Buffers.erase(fileName);
}

void TMemoryToolServices::SetCurrentFile(const std::string &fileName)
{
    std::lock_guard lock(Mutex);
    CurrentFile = fileName;
}

void TMemoryToolServices::AddProjectUnit(const std::string &fileName, const std::string &unitName,
                                         const std::string &formName)
{
    std::lock_guard lock(Mutex);
    Units.push_back({fileName, unitName, formName});
}

void TMemoryToolServices::MarkOpenWithoutModule(const std::string &fileName)
{
    std::lock_guard lock(Mutex);
    // Creates an empty buffer if none exists, so IsFileOpen then reports true while
    // GetModuleInterface returns nullptr.
    Buffer &b = Buffers[fileName];
    b.WithModule = false;
}

std::string TMemoryToolServices::BufferText(const std::string &fileName) const
{
    std::lock_guard lock(Mutex);
    auto it = Buffers.find(fileName);
    return it == Buffers.end() ? std::string() : it->second.Text;
}

TEditPos TMemoryToolServices::Pos(const std::string &fileName, int index) const
{
    std::lock_guard lock(Mutex);
    auto it = Buffers.find(fileName);
    if (it == Buffers.end() || (index != 0 && index != 1))
        return {};
    return it->second.Positions[index];
}

std::vector<std::string> TMemoryToolServices::OpenedFiles() const
{
    std::lock_guard lock(Mutex);
    // One entry per OpenFile or CreateModule call, in call order, duplicates included.
    return Opened;
}

int TMemoryToolServices::GetTextCalls() const
{
    std::lock_guard lock(Mutex);
    return TextCalls;
}

std::string TMemoryToolServices::GetCurrentFile()
{
    std::lock_guard lock(Mutex);
    return CurrentFile;
}

std::shared_ptr<TIModuleInterface> TMemoryToolServices::GetModuleInterface(const std::string &fileName)
{
    std::lock_guard lock(Mutex);
    auto it = Buffers.find(fileName);
    if (it == Buffers.end() || !it->second.WithModule)
        return nullptr;
    return std::make_shared<MemoryModule>(*this, fileName);
}

bool TMemoryToolServices::IsFileOpen(const std::string &fileName)
{
    std::lock_guard lock(Mutex);
    return Buffers.count(fileName) != 0;
}

bool TMemoryToolServices::OpenFile(const std::string &fileName)
{
    std::lock_guard lock(Mutex);
    // Logged on every call. try_emplace leaves an existing buffer's text and settings as they
    // were.
    Opened.push_back(fileName);
    Buffers.try_emplace(fileName);
    return true;
}

// The second argument is ignored.
bool TMemoryToolServices::CreateModule(const std::string &fileName, uint16_t)
{
    return OpenFile(fileName);
}

bool TMemoryToolServices::EnumProjectUnits(const TProjectEnumProc &proc)
{
    // Snapshot taken under the lock, so units added by the callback are not visited in this run.
    // Enumeration stops at the first false from proc, and the result is true either way.
    std::vector<ProjectUnit> units;
    {
        std::lock_guard lock(Mutex);
        units = Units;
    }
    // Called without the lock: the callback may ask the services again.
    for (const ProjectUnit &u : units)
        if (!proc(u.FileName, u.UnitName, u.FormName))
            break;
    return true;
}

} // namespace toolbox::ide
