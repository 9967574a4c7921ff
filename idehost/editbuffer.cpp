/*
 * Implements the view of one open document that any thread may read, and the host's table of such
 * buffers. Changed counts document versions on the main thread; Publish, run on the main thread,
 * copies the text through TextOf into an immutable shared string and records which version it
 * holds; Snapshot hands that string to readers, from another thread first queueing a Publish and
 * waiting on Published while the copy is older than the version seen on entry. Every field of a
 * buffer is read or changed under its Mutex, except Page, TextOf and the call of TextOf; Close and
 * AbandonWaits wake all waiters. THostFiles keys buffers by the name each one carries, and Find
 * normalises the name it is given.
 */
#include "editbuffer.h"
#include "editwindow.h"
#include "localnames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace idehost {

void TEditBuffer::Attach(TEditPage *page, std::function<std::string()> textOf)
{
    Page = page;
    TextOf = std::move(textOf);
    // The version bump makes any snapshot taken before this text source was attached out of date.
    Changed();
}

// Only Attach sets Page, always to a TEditPage; the QPointer gives null once that page is
// destroyed.
TEditPage *TEditBuffer::EditPage() const { return static_cast<TEditPage *>(Page.data()); }

void TEditBuffer::Changed()
{
    std::lock_guard lock(Mutex);
    ++Version;
}

void TEditBuffer::Publish()
{
    // Copied outside the lock: readers of the last snapshot go on meanwhile.
    uint64_t version;
    {
        std::lock_guard lock(Mutex);
        // Cleared first, so that a reader arriving after this call can queue a new request.
        RequestPending = false;
        if (!IsOpen || CurrentVersion == Version || !TextOf) {
            // Waiters are woken even when nothing is copied, so they recheck whether the buffer
            // closed or is already current.
            Published.notify_all();
            return;
        }
        version = Version;
    }
    // The version taken above is the one this text reflects, since Changed also runs only on the
    // main thread.
    auto text = std::make_shared<const std::string>(TextOf());
    std::lock_guard lock(Mutex);
    // Only the main thread changes the document, so it is still that version.
    Current = std::move(text);
    CurrentVersion = version;
    Published.notify_all();
}

TEditBuffer::Text TEditBuffer::Snapshot(std::chrono::milliseconds patience)
{
    QCoreApplication *app = QCoreApplication::instance();
    // On the main thread, or with no application, the text is published directly and nothing
    // waits.
    if (!app || QThread::currentThread() == app->thread()) {
        Publish();
        std::lock_guard lock(Mutex);
        return IsOpen ? Current : nullptr;
    }
    std::unique_lock lock(Mutex);
    // For example Version 5 and CurrentVersion 3: one Publish is queued and the reader waits until
    // CurrentVersion reaches 5, the file closes, waits are abandoned or patience runs out.
    const uint64_t wanted = Version;
    if (IsOpen && CurrentVersion < wanted && !Abandoned) {
        // One queued request serves every waiting reader; all are woken by the same notify_all.
        if (!RequestPending) {
            RequestPending = true;
            // The application object lives as long as the main thread runs
            // events; the buffer may be gone by the time it is asked.
            QMetaObject::invokeMethod(
                app,
                [weak = std::weak_ptr<TEditBuffer>(shared_from_this())] {
                    if (auto buffer = weak.lock())
                        buffer->Publish();
                },
                Qt::QueuedConnection);
        }
        Published.wait_for(lock, patience,
                           [&] { return !IsOpen || CurrentVersion >= wanted || Abandoned; });
    }
    // After a timeout this is the older snapshot, or null if none was ever published.
    return IsOpen ? Current : nullptr;
}

void TEditBuffer::AbandonWaits(bool abandon)
{
    std::lock_guard lock(Mutex);
    // While true, current and later waits end at once; false restores waiting.
    Abandoned = abandon;
    Published.notify_all();
}

toolbox::ide::TEditPos TEditBuffer::GetPos(int index) const
{
    std::lock_guard lock(Mutex);
    // Only indices 0 and 1 are stored; any other index reads as a default position.
    return index == 0 || index == 1 ? Positions[index] : toolbox::ide::TEditPos{};
}

bool TEditBuffer::Open() const
{
    std::lock_guard lock(Mutex);
    return IsOpen;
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
    // Afterwards Snapshot returns null and Publish does nothing.
    IsOpen = false;
    Current.reset(); // readers still holding it keep their version
    TextOf = nullptr;
    Published.notify_all();
}

std::string THostFiles::Normalise(const std::string &fileName)
{
    // Empty stays empty instead of resolving to the working directory; relative names resolve
    // against it, and cleanPath removes "." and ".." parts and doubled separators.
    if (fileName.empty())
        return {};
    return toLocal(QDir::cleanPath(QFileInfo(fromLocal(fileName)).absoluteFilePath()));
}

void THostFiles::Add(std::shared_ptr<TEditBuffer> buffer)
{
    std::lock_guard lock(Mutex);
    const std::string name = buffer->FileName;
    // Keyed by the buffer's own name, unchanged; a buffer with the same name replaces the earlier
    // one.
    Buffers[name] = std::move(buffer);
}

void THostFiles::Remove(const std::string &fileName)
{
    std::lock_guard lock(Mutex);
    Buffers.erase(fileName);
    // The current file is forgotten along with its buffer.
    if (Current == fileName)
        Current.clear();
}

std::shared_ptr<TEditBuffer> THostFiles::Find(const std::string &fileName) const
{
    // Normalised so a relative or unclean name still finds the buffer.
    const std::string name = Normalise(fileName);
    std::lock_guard lock(Mutex);
    auto it = Buffers.find(name);
    return it == Buffers.end() ? nullptr : it->second;
}

std::vector<std::string> THostFiles::OpenFiles() const
{
    std::lock_guard lock(Mutex);
    std::vector<std::string> out;
    // In the map's sorted order of names.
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

void THostFiles::AbandonWaits(bool abandon)
{
    std::lock_guard lock(Mutex);
    // Each buffer takes its own lock while the table's lock is held.
    for (const auto &[name, buffer] : Buffers)
        buffer->AbandonWaits(abandon);
}

} // namespace idehost
