#include "editbuffer.h"
#include "editwindow.h"
#include "localnames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace idehost {

void TEditBuffer::Attach(TEditPage *page) { Page = page; }

TEditPage *TEditBuffer::EditPage() const { return static_cast<TEditPage *>(Page.data()); }

int TEditBuffer::GetText(int offset, char *buffer, int count)
{
    // In the main thread the page may hold edits the copy has not seen yet.
    if (Stale && QThread::currentThread() == QCoreApplication::instance()->thread())
        if (TEditPage *page = EditPage())
            page->RefreshBuffer();
    std::lock_guard lock(Mutex);
    if (offset < 0 || count <= 0 || size_t(offset) >= Text.size())
        return 0;
    const size_t n = std::min(Text.size() - size_t(offset), size_t(count));
    std::memcpy(buffer, Text.data() + offset, n);
    return int(n);
}

toolbox::ide::TEditPos TEditBuffer::GetPos(int index) const
{
    std::lock_guard lock(Mutex);
    return index == 0 || index == 1 ? Positions[index] : toolbox::ide::TEditPos{};
}

bool TEditBuffer::Open() const
{
    std::lock_guard lock(Mutex);
    return IsOpen;
}

void TEditBuffer::SetText(std::string text)
{
    std::lock_guard lock(Mutex);
    Text = std::move(text);
    Stale = false;
}

void TEditBuffer::SetPos(int index, toolbox::ide::TEditPos pos)
{
    std::lock_guard lock(Mutex);
    if (index == 0 || index == 1)
        Positions[index] = pos;
}

void TEditBuffer::Close()
{
    std::lock_guard lock(Mutex);
    IsOpen = false;
    Text.clear();
    Stale = false;
}

std::string THostFiles::Normalise(const std::string &fileName)
{
    if (fileName.empty())
        return {};
    return toLocal(QDir::cleanPath(QFileInfo(fromLocal(fileName)).absoluteFilePath()));
}

void THostFiles::Add(std::shared_ptr<TEditBuffer> buffer)
{
    std::lock_guard lock(Mutex);
    const std::string name = buffer->FileName;
    Buffers[name] = std::move(buffer);
}

void THostFiles::Remove(const std::string &fileName)
{
    std::lock_guard lock(Mutex);
    Buffers.erase(fileName);
    if (Current == fileName)
        Current.clear();
}

std::shared_ptr<TEditBuffer> THostFiles::Find(const std::string &fileName) const
{
    const std::string name = Normalise(fileName);
    std::lock_guard lock(Mutex);
    auto it = Buffers.find(name);
    return it == Buffers.end() ? nullptr : it->second;
}

std::vector<std::string> THostFiles::OpenFiles() const
{
    std::lock_guard lock(Mutex);
    std::vector<std::string> out;
    for (const auto &[name, b] : Buffers)
        out.push_back(name);
    return out;
}

void THostFiles::SetCurrentFile(const std::string &fileName)
{
    std::lock_guard lock(Mutex);
    Current = fileName;
}

std::string THostFiles::CurrentFile() const
{
    std::lock_guard lock(Mutex);
    return Current;
}

void THostFiles::SetUnits(std::vector<Unit> units)
{
    std::lock_guard lock(Mutex);
    ProjectUnits = std::move(units);
}

std::vector<THostFiles::Unit> THostFiles::Units() const
{
    std::lock_guard lock(Mutex);
    return ProjectUnits;
}

} // namespace idehost
