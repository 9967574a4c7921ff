// The thread body of a search: the file list, reading each file, and handing
// the results to the owner's thread.
#include "bufsrch.h"
#include "filestuf.h"

#include "toolbox/ide/toolsapi.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trovix {

namespace {

// Closes on every path; a failing close is reported by Close().
class FileHandle {
public:
    explicit FileHandle(int fd) : Fd(fd) {}
    ~FileHandle()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    int Get() const { return Fd; }
    // Fd is cleared before closing, so the destructor cannot close the descriptor a second time,
    // even when close fails and throws.
    void Close()
    {
        const int fd = Fd;
        Fd = -1;
        if (::close(fd) != 0)
            throw EInOutError(errno);
    }

private:
    int Fd;
};

} // namespace

TSearchEngine::TSearchEngine(const TSearchInfo &info, TSearchResultView &view,
                             toolbox::ide::TIToolServices *toolServices, const toolbox::Clock &clock)
    : Request(info), Matcher(Request, ResultList), View(view), ToolServices(toolServices), Clock(clock)
{
    // The matcher watches the engine's stop flag, so a scan in progress can see a cancellation.
    Matcher.StopFlag = &Stop;
}

// Runs fn through Synchronize when one is set, otherwise directly on the calling thread.
void TSearchEngine::Sync(const std::function<void()> &fn)
{
    if (Synchronize)
        Synchronize(fn);
    else
        fn();
}

// Every error, from an empty search text to a failed read, ends the search with Error set; an
// input/output error also names the file being read. SearchFinished runs in every case.
void TSearchEngine::Execute()
{
    Error.clear();
    ResultList.clear();
    Request.MatchCount = 0;
    Request.FileCount = 0;
    Delivered = 0;
    try {
        if (Request.SearchText.empty())
            throw ENullSearchString();
        if (Request.FileSpec.empty())
            throw EInvalidFileSpec();
        Matcher.Prepare();
        std::vector<std::string> files;
        if (Request.SearchProject) {
            if (ToolServices)
                ToolServices->EnumProjectUnits([&](const std::string &fileName, const std::string &, const std::string &) {
                    files.push_back(fileName);
                    return true;
                });
        } else {
            ParseFileSpecs(Request.FileSpec, Request.DefaultExts, (Request.Options & soSubDirs) != 0, files);
        }
        if (files.empty())
            throw ENoFilesFound();
        SearchFileList(files);
    } catch (const EInOutError &e) {
        Error = std::string(e.what()) + " (" + CurrentFile + ")";
    } catch (const std::exception &e) {
        Error = e.what();
    }
    Sync([this] { SearchFinished(); });
}

void TSearchEngine::SearchFileList(const std::vector<std::string> &files)
{
    TotalLines = 0;
    const uint32_t started = Clock.tickCount();
    // Editor buffers are only used while the IDE's current file has a view.
    bool editorHasView = false;
    if (ToolServices) {
        const std::string current = ToolServices->GetCurrentFile();
        if (!current.empty())
            if (auto module = ToolServices->GetModuleInterface(current))
                if (auto editor = module->GetEditorInterface())
                    editorHasView = editor->GetViewCount() > 0;
    }
    for (const std::string &name : files) {
        CurrentFile = name;
        Matcher.CurrentFile = name;
        // An open file is read from the editor, so its unsaved changes are searched. This needs
        // both the tool services and a view on the current file.
        if (ToolServices && editorHasView && ToolServices->IsFileOpen(name))
            ReadEditorBuffer(name);
        else
            ReadDiskFile(name);
        TotalLines += Matcher.LineCounter;
        // With auto update, each file's results go to the tree as soon as that file is scanned.
        if (Request.Options & soAutoUpdate)
            Sync([this] { UpdateTree(); });
        // Stop is checked only between files; the file being scanned is either finished or left by
        // the matcher itself.
        if (Stop.load())
            break;
    }
    ElapsedTicks = Clock.tickCount() - started;
}

void TSearchEngine::ReadDiskFile(const std::string &name)
{
    FileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        throw EInOutError(errno);
    struct stat st;
    if (fstat(file.Get(), &st) != 0)
        throw EInOutError(errno);
    const size_t size = static_cast<size_t>(st.st_size);
    // The buffer keeps the size of the largest file read so far, plus one byte for the terminating
    // NUL.
    if (Buffer.size() < size + 1)
        Buffer.resize(size + 1);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(file.Get(), Buffer.data() + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError(errno);
        }
        if (n == 0)
            break; // the file shrank since it was sized
        got += static_cast<size_t>(n);
    }
    // got can be smaller than the size fstat gave when the file shrank, so the NUL goes right
    // after what was read.
    Buffer[got] = 0;
    Matcher.SetBuffer(Buffer.data(), got);
    Matcher.Scan();
    // Closed explicitly after the scan so that a failing close throws; the destructor would ignore
    // it.
    file.Close();
}

void TSearchEngine::ReadEditorBuffer(const std::string &name)
{
    std::shared_ptr<toolbox::ide::TIEditReader> reader;
    if (auto module = ToolServices->GetModuleInterface(name))
        if (auto editor = module->GetEditorInterface())
            reader = editor->CreateReader();
    // The IDE said the file is open but gives no editor for it: its saved
    // text is the best there is.
    if (!reader) {
        ReadDiskFile(name);
        return;
    }
    std::string text;
    char block[2049];
    int offset = 0;
    int got;
    // Each block is cleared so strnlen finds where the text ends, and a read of fewer than 2048
    // bytes ends the loop. A 5000-character buffer is read as 2048, 2048 and 904.
    do {
        std::memset(block, 0, sizeof block);
        got = reader->GetText(offset, block, 2048);
        text.append(block, strnlen(block, 2048));
        // Move on by what was read, not by what was kept: a NUL in the
        // buffer must not make us read the same block for ever.
        offset += got > 0 ? got : 0;
    } while (got == 2048);
    // The reader is let go before the scan, which works on the copy in text.
    reader.reset();
    Matcher.SetBuffer(text.c_str(), text.size());
    Matcher.Scan();
}

std::string TSearchEngine::CountsText(bool trailingBlank) const
{
    // For 1 match in 3 files, with x as the search text, this gives: 1 match in 3 files for "x".
    auto plural = [](int32_t n, const char *one, const char *many) { return std::string(n == 1 ? one : many); };
    std::string text;
    if (Request.Options & soFilenamesOnly)
        text = std::to_string(Request.FileCount) + ' ' + plural(Request.FileCount, "file", "files") +
               " found containing \"" + Request.SearchText + '"';
    else
        text = std::to_string(Request.MatchCount) + ' ' + plural(Request.MatchCount, "match", "matches") + " in " +
               std::to_string(Request.FileCount) + ' ' + plural(Request.FileCount, "file", "files") + " for \"" +
               Request.SearchText + '"';
    if (trailingBlank)
        text += ' ';
    return text;
}

void TSearchEngine::UpdateTree()
{
    // This runs after each file, so the entries from Delivered onward belong to one file: its file
    // entry, then its lines. A file with no matches adds nothing and returns here.
    if (ResultList.size() == Delivered)
        return;
    const int node = View.AddFileNode(ResultList[Delivered]);
    for (size_t i = Delivered + 1; i < ResultList.size(); ++i)
        View.AddLineNode(node, ResultList[i]);
    Delivered = ResultList.size();
    View.SelectNode(node);
    if (Request.Options & soExpandList)
        View.ExpandNode(node);
    View.SetStatusText(CountsText(false));
}

void TSearchEngine::SearchFinished()
{
    if (!Error.empty()) {
        View.ShowError(Error);
        View.SetStatusText(Error);
        return;
    }
    // Without auto update, the whole tree is built now: an entry numbered 0 starts a file node,
    // and the entries after it become its lines.
    if (!(Request.Options & soAutoUpdate)) {
        View.BeginUpdate();
        int last = -1;
        for (const TSearchResult &r : ResultList) {
            if (r.Number == 0)
                last = View.AddFileNode(r);
            else
                View.AddLineNode(last, r);
        }
        if (Request.Options & soExpandList)
            View.ExpandAll();
        View.EndUpdate();
        Delivered = ResultList.size();
        View.SetStatusText(CountsText(true));
    }
    // Ticks are scaled by 0.001, so 1500 ticks show as 1.50 seconds.
    View.SetStatusText(View.StatusText() +
                       toolbox::format(" (%lld lines, %.2f seconds)", static_cast<long long>(TotalLines.load()),
                                       ElapsedTicks.load() * 0.001));
    // These later texts replace the counts: first when no files matched, then for a cancelled
    // search, which wins over both.
    if (Request.FileCount == 0)
        View.SetStatusText("No matches found for \"" + Request.SearchText + '"');
    if (Stop.load())
        View.SetStatusText("Search cancelled");
}

} // namespace trovix
