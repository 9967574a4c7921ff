#pragma once
// What the tool services may read from any thread about an open file: the
// editor's text as the IDE's buffer holds it (lines joined by CR LF), the
// caret and the top of the view. The editor page owns the buffer and tells it
// of every change from the main thread.
//
// The text is not copied per edit. A reader gets an immutable snapshot of the
// document taken when it is created, shared with every later reader until the
// next change, so it reads one version from start to end however the
// document changes meanwhile. Only the main thread can read the document: a
// reader created in another thread asks the main thread for the snapshot and
// waits for it.
#include "toolbox/ide/toolsapi.h"

#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace idehost {

class TEditPage;

class TEditBuffer : public std::enable_shared_from_this<TEditBuffer> {
public:
    using Text = std::shared_ptr<const std::string>;

    explicit TEditBuffer(std::string fileName) : FileName(std::move(fileName)) {}

    const std::string FileName; // absolute, as the host names it

    // The document now, for a reader; empty once the file is closed. From
    // another thread this waits for the main thread; when the main thread does
    // not answer within `patience` (or waits are abandoned) the last snapshot
    // taken is given, which is still one whole version.
    Text Snapshot(std::chrono::milliseconds patience = std::chrono::seconds(5));
    toolbox::ide::TEditPos GetPos(int index) const;
    bool Open() const;

    // Main thread: the page and its updates. textOf gives the document's text.
    void Attach(TEditPage *page, std::function<std::string()> textOf);
    void Changed(); // the document changed: the next reader needs a new snapshot
    void SetPos(int index, toolbox::ide::TEditPos pos);
    void Close();
    TEditPage *EditPage() const;

    // While the host releases its experts it may wait for their threads: a
    // thread waiting for a snapshot then takes the last one at once.
    void AbandonWaits(bool abandon);

private:
    void Publish(); // main thread

    mutable std::mutex Mutex;
    std::condition_variable Published;
    Text Current;                 // the last snapshot taken
    uint64_t Version = 1;         // of the document
    uint64_t CurrentVersion = 0;  // the version Current holds
    bool RequestPending = false;
    bool Abandoned = false;
    toolbox::ide::TEditPos Positions[2];
    bool IsOpen = true;
    QPointer<QObject> Page;             // the TEditPage; main thread only
    std::function<std::string()> TextOf; // main thread only
};

// The host's open files, current file and project units, for any thread.
class THostFiles {
public:
    struct Unit {
        std::string FileName, UnitName, FormName;
    };

    // Absolute and clean, so that one file has one name.
    static std::string Normalise(const std::string &fileName);

    void Add(std::shared_ptr<TEditBuffer> buffer);
    void Remove(const std::string &fileName);
    std::shared_ptr<TEditBuffer> Find(const std::string &fileName) const;
    std::vector<std::string> OpenFiles() const;

    void SetCurrentFile(const std::string &fileName);
    std::string CurrentFile() const;

    void SetUnits(std::vector<Unit> units);
    std::vector<Unit> Units() const;

    void AbandonWaits(bool abandon); // of every open buffer

private:
    mutable std::mutex Mutex;
    std::map<std::string, std::shared_ptr<TEditBuffer>> Buffers;
    std::string Current;
    std::vector<Unit> ProjectUnits;
};

} // namespace idehost
