#pragma once
// What the tool services may read from any thread about an open file: the
// editor's text as the IDE's buffer holds it (lines joined by CR LF), the
// caret and the top of the view. The editor page owns the buffer and keeps it
// current from the main thread; the search thread only reads it.
#include "toolbox/ide/toolsapi.h"

#include <QPointer>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace idehost {

class TEditPage;

class TEditBuffer {
public:
    explicit TEditBuffer(std::string fileName) : FileName(std::move(fileName)) {}

    const std::string FileName; // absolute, as the host names it

    // Copies up to count bytes from offset; a closed buffer is empty.
    int GetText(int offset, char *buffer, int count);
    toolbox::ide::TEditPos GetPos(int index) const;
    bool Open() const;

    // Main thread: the page and its updates.
    void Attach(TEditPage *page);
    void SetText(std::string text);
    void SetPos(int index, toolbox::ide::TEditPos pos);
    void MarkStale() { Stale = true; }
    void Close();
    TEditPage *EditPage() const;

private:
    mutable std::mutex Mutex;
    std::string Text;
    toolbox::ide::TEditPos Positions[2];
    bool IsOpen = true;
    std::atomic<bool> Stale{false};
    QPointer<QObject> Page; // the TEditPage; main thread only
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

private:
    mutable std::mutex Mutex;
    std::map<std::string, std::shared_ptr<TEditBuffer>> Buffers;
    std::string Current;
    std::vector<Unit> ProjectUnits;
};

} // namespace idehost
