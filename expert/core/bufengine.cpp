// The thread body of a search: the file list, the workers that read and scan
// the files, and handing the results to the owner's thread in list order.
#include "trovix/bufsrch.h"
#include "trovix/filestuf.h"

#include "toolbox/ide/toolsapi.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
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

// The buffer a file is read into, kept from file to file. It grows to the
// largest file; its memory is asked for in huge pages where the system has
// them, since touching megabytes of fresh memory a small page at a time costs
// a fault per 4 KB, as much as reading the file.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;
    ~TextBuffer() { Release(); }

    // At least n bytes; the old contents are not kept.
    char *Reserve(size_t n)
    {
        if (n <= Capacity)
            return Data;
        constexpr size_t kHuge = 2u << 20;
        const size_t capacity = (std::max({n, Capacity * 2, kHuge}) + kHuge - 1) / kHuge * kHuge;
        // Mapped a huge page longer, so that an aligned part can be kept.
        const size_t span = capacity + kHuge;
        void *p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        char *base = static_cast<char *>(p);
        char *aligned = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(base) + kHuge - 1) / kHuge * kHuge);
        if (aligned > base)
            ::munmap(base, static_cast<size_t>(aligned - base));
        if (base + span > aligned + capacity)
            ::munmap(aligned + capacity, static_cast<size_t>(base + span - (aligned + capacity)));
#ifdef MADV_HUGEPAGE
        ::madvise(aligned, capacity, MADV_HUGEPAGE);
#endif
        Release();
        Data = aligned;
        Capacity = capacity;
        return Data;
    }

private:
    void Release()
    {
        if (Data)
            ::munmap(Data, Capacity);
        Data = nullptr;
        Capacity = 0;
    }
    char *Data = nullptr;
    size_t Capacity = 0;
};

} // namespace

// One file's part of the search, as a worker leaves it for the hand-over.
struct TSearchEngine::FileOutcome {
    TSearchResults Results;
    int32_t Matches = 0;
    int32_t Files = 0;
    int32_t Lines = 0;
    int Errno = 0;       // an input/output error
    std::string Failure; // the message of any other error
    bool Failed = false;

    size_t Bytes = 0;    // memory the results take, about

    void Measure()
    {
        Bytes = Results.capacity() * sizeof(TSearchResult);
        for (const TSearchResult &r : Results)
            if (r.Text.size() > 15) // beyond the short-string buffer
                Bytes += r.Text.capacity() + 1;
    }
};

// A matcher with its own copy of the request (it counts in place), its own
// results and its own buffer: one per thread that scans.
struct TSearchEngine::Scanner {
    Scanner(const TSearchInfo &request, const std::atomic<bool> &stop, size_t pieceSize)
        : Info(request), Matcher(Info, Results), PieceSize(std::max<size_t>(pieceSize, 2))
    {
        Matcher.Prepare();
        Matcher.StopFlag = &stop;
    }

    void Begin(const std::string &name)
    {
        Info.MatchCount = 0;
        Info.FileCount = 0;
        Results.clear();
        Matcher.CurrentFile = name;
    }
    void Finish(FileOutcome &out)
    {
        out.Results = std::move(Results);
        Results = TSearchResults();
        out.Matches = Info.MatchCount;
        out.Files = Info.FileCount;
        out.Lines = Matcher.LineCounter;
    }
    // Reads and scans one file from disk; a failure goes into the outcome.
    void SearchDiskFile(const std::string &name, FileOutcome &out)
    {
        try {
            Begin(name);
            ReadDiskFile(name);
            Finish(out);
        } catch (const EInOutError &e) {
            out = FileOutcome();
            out.Failed = true;
            out.Errno = e.ErrorCode;
        } catch (const std::exception &e) {
            out = FileOutcome();
            out.Failed = true;
            out.Failure = e.what();
        }
    }
    void ReadDiskFile(const std::string &name);
    void ReadEditorBuffer(toolbox::ide::TIToolServices &tools, const std::string &name);

    TSearchInfo Info;
    TSearchResults Results;
    TSearchMatcher Matcher;
    size_t PieceSize;
    TextBuffer Buffer;
};

namespace {

// A file read with pread, so that a line longer than a piece can be read
// again from where it starts. Its size is taken once: a file that grows
// meanwhile is read up to that size, as a whole-file read would be.
class FileSource : public TTextSource {
public:
    explicit FileSource(int fd) : Fd(fd)
    {
        struct stat st;
        if (fstat(Fd, &st) != 0)
            throw EInOutError(errno);
        Bytes = S_ISREG(st.st_mode) ? st.st_size : 0;
    }
    int64_t Size() override { return Bytes; }
    size_t ReadAt(int64_t offset, char *to, size_t n) override
    {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(Fd, to + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                throw EInOutError(errno);
            }
            if (r == 0)
                break; // the file shrank since it was sized
            got += static_cast<size_t>(r);
        }
        return got;
    }

private:
    int Fd;
    int64_t Bytes = 0;
};

} // namespace

void TSearchEngine::Scanner::ReadDiskFile(const std::string &name)
{
    FileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        throw EInOutError(errno);
    FileSource source(file.Get());
    // A small file needs no more buffer than itself and its terminating NUL.
    const size_t capacity = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(PieceSize), source.Size() + 1));
    Matcher.ScanPieces(source, Buffer.Reserve(capacity), capacity);
    file.Close();
}

void TSearchEngine::Scanner::ReadEditorBuffer(toolbox::ide::TIToolServices &tools, const std::string &name)
{
    std::shared_ptr<toolbox::ide::TIEditReader> reader;
    if (auto module = tools.GetModuleInterface(name))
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
    do {
        std::memset(block, 0, sizeof block);
        got = reader->GetText(offset, block, 2048);
        text.append(block, strnlen(block, 2048));
        // Move on by what was read, not by what was kept: a NUL in the
        // buffer must not make us read the same block for ever.
        offset += got > 0 ? got : 0;
    } while (got == 2048);
    reader.reset();
    Matcher.SetBuffer(text.c_str(), text.size());
    Matcher.Scan();
}

// Workers take the files in list order, as soon as they are listed, at most
// Window files ahead of the one being handed over, and only while the results
// waiting for the hand-over take less than Budget bytes (the next file to hand
// over is always taken): what waits stays small whatever the number of files
// and matches. A slot per file in that window holds its outcome.
class TSearchEngine::WorkerPool {
public:
    struct Entry {
        std::string Name;
        bool FromEditor; // read through the tool services by the engine's thread
    };

    explicit WorkerPool(std::vector<std::unique_ptr<Scanner>> &scanners)
        : Window(std::max<size_t>(16, 4 * (scanners.size() + 1))), Slots(Window), Ready(Window, false)
    {
        try {
            for (auto &s : scanners)
                Threads.emplace_back([this, scanner = s.get()] { Work(*scanner); });
        } catch (...) {
            Shutdown();
            throw;
        }
    }
    ~WorkerPool() { Shutdown(); }

    // The list grows while the workers search; they see it in small batches.
    void Add(const std::string &name, bool fromEditor)
    {
        Staged.push_back({name, fromEditor});
        if (Staged.size() == 32)
            Publish(false);
    }
    void EndList() { Publish(true); }
    size_t Count() const { return List.size(); } // once the list is complete
    const Entry &At(size_t i) const { return List[i]; }

    // File i's outcome; i must be the next file to hand over. Until it is
    // ready the caller scans files ahead itself, so it only sleeps when every
    // file in the window is taken.
    void Take(size_t i, FileOutcome &out, Scanner &own)
    {
        std::unique_lock lock(M);
        for (;;) {
            if (Ready[i % Window]) {
                out = std::move(Slots[i % Window]);
                Ready[i % Window] = false;
                Waiting -= out.Bytes;
                return;
            }
            if (Next < Listed && MayTakeNext()) {
                const size_t j = Next++;
                if (List[j].FromEditor)
                    continue;
                const std::string &name = List[j].Name;
                lock.unlock();
                FileOutcome done;
                own.SearchDiskFile(name, done);
                done.Measure();
                lock.lock();
                Waiting += done.Bytes;
                Slots[j % Window] = std::move(done);
                Ready[j % Window] = true;
                continue;
            }
            DoneCv.wait(lock);
        }
    }
    // File i is handed over (or was the engine's own): its slot is free.
    void Passed(size_t i)
    {
        {
            std::lock_guard lock(M);
            Consumed = i + 1;
        }
        WorkCv.notify_all();
    }

private:
    void Publish(bool last)
    {
        {
            std::lock_guard lock(M);
            // A deque keeps its elements in place as it grows; a worker holds
            // on to an entry only after taking it under the lock.
            for (Entry &e : Staged)
                List.push_back(std::move(e));
            Listed = List.size();
            ListDone = last;
        }
        Staged.clear();
        WorkCv.notify_all();
    }
    void Work(Scanner &scanner)
    {
        for (;;) {
            const std::string *name;
            size_t i;
            {
                std::unique_lock lock(M);
                WorkCv.wait(lock, [&] { return Halted || (Next < Listed && MayTakeNext()) || (ListDone && Next >= Listed); });
                if (Halted || Next >= Listed)
                    return;
                i = Next++;
                if (List[i].FromEditor)
                    continue;
                name = &List[i].Name;
            }
            FileOutcome out;
            scanner.SearchDiskFile(*name, out);
            out.Measure();
            {
                std::lock_guard lock(M);
                Waiting += out.Bytes;
                Slots[i % Window] = std::move(out);
                Ready[i % Window] = true;
            }
            DoneCv.notify_one();
        }
    }
    bool MayTakeNext() const { return Next < Consumed + Window && (Waiting < Budget || Next == Consumed); }
    void Shutdown()
    {
        {
            std::lock_guard lock(M);
            Halted = true;
        }
        WorkCv.notify_all();
        for (std::thread &t : Threads)
            t.join();
        Threads.clear();
    }

    static constexpr size_t Budget = 8u << 20;
    const size_t Window;
    std::mutex M;
    std::condition_variable WorkCv; // files listed, a slot came free, or the end
    std::condition_variable DoneCv; // an outcome is ready
    std::deque<Entry> List;
    std::vector<Entry> Staged; // the engine's thread only
    size_t Listed = 0;         // entries of List the workers may take
    bool ListDone = false;
    std::vector<FileOutcome> Slots;
    std::vector<bool> Ready;
    size_t Next = 0;     // the next file to take
    size_t Consumed = 0; // files handed over so far
    size_t Waiting = 0;  // bytes of the results in the slots
    bool Halted = false;
    std::vector<std::thread> Threads;
};

TSearchEngine::TSearchEngine(const TSearchInfo &info, TSearchResultView &view,
                             toolbox::ide::TIToolServices *toolServices, const toolbox::Clock &clock)
    : Request(info), View(view), ToolServices(toolServices), Clock(clock)
{
}

void TSearchEngine::Sync(const std::function<void()> &fn)
{
    if (Synchronize)
        Synchronize(fn);
    else
        fn();
}

void TSearchEngine::Execute()
{
    Error.clear();
    FailedFile.clear();
    {
        std::lock_guard lock(ResultLock);
        ResultList.clear();
        UpdatePosted = false;
        Request.MatchCount = 0;
        Request.FileCount = 0;
    }
    Delivered = 0;
    try {
        if (Request.SearchText.empty())
            throw ENullSearchString();
        if (Request.FileSpec.empty())
            throw EInvalidFileSpec();
        { Scanner check(Request, Stop, PieceSize); } // an invalid expression ends the search before any file is listed
        SearchFileList();
    } catch (const EInOutError &e) {
        Error = std::string(e.what()) + " (" + CurrentFile + ")";
        FailedFile = CurrentFile;
    } catch (const std::exception &e) {
        Error = e.what();
    }
    Sync([this] { SearchFinished(); });
}

void TSearchEngine::SearchFileList()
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

    // This thread lists the files while the workers search those listed so
    // far, then hands the results over, scanning files ahead meanwhile.
    Scanner own(Request, Stop, PieceSize);
    const size_t workers = Workers ? Workers : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::unique_ptr<Scanner>> scanners;
    for (size_t w = 1; w < workers; ++w)
        scanners.push_back(std::make_unique<Scanner>(Request, Stop, PieceSize));
    WorkerPool pool(scanners);
    auto add = [&](const std::string &name) {
        pool.Add(name, ToolServices && editorHasView && ToolServices->IsFileOpen(name));
        return !Stop.load();
    };
    if (Request.SearchProject) {
        if (ToolServices)
            ToolServices->EnumProjectUnits(
                [&](const std::string &fileName, const std::string &, const std::string &) { return add(fileName); });
    } else {
        ParseFileSpecs(Request.FileSpec, Request.DefaultExts, (Request.Options & soSubDirs) != 0, add, &Stop);
    }
    pool.EndList();
    if (Stop.load()) {
        ElapsedTicks = 0; // stopped while the list was built: nothing is handed over
        return;
    }
    if (pool.Count() == 0)
        throw ENoFilesFound();

    for (size_t i = 0; i < pool.Count(); ++i) {
        const WorkerPool::Entry &entry = pool.At(i);
        CurrentFile = entry.Name;
        FileOutcome out;
        if (entry.FromEditor) {
            own.Begin(entry.Name);
            own.ReadEditorBuffer(*ToolServices, entry.Name);
            own.Finish(out);
        } else {
            pool.Take(i, out, own);
        }
        pool.Passed(i);
        if (out.Failed) {
            if (out.Failure.empty())
                throw EInOutError(out.Errno);
            throw ESearchEngineError(out.Failure);
        }
        TotalLines += out.Lines;
        Deliver(out);
        if (Stop.load())
            break;
    }
    ElapsedTicks = Clock.tickCount() - started;
}

void TSearchEngine::Deliver(FileOutcome &out)
{
    if (out.Results.empty())
        return; // nothing to hand over; UpdateTree would do nothing
    const bool handOver = Streaming || (Request.Options & soAutoUpdate);
    const bool post = handOver && Post && !Streaming;
    bool postNow = false;
    {
        std::lock_guard lock(ResultLock);
        if (ResultList.empty())
            ResultList = std::move(out.Results);
        else
            ResultList.insert(ResultList.end(), std::make_move_iterator(out.Results.begin()),
                              std::make_move_iterator(out.Results.end()));
        Request.MatchCount += out.Matches;
        Request.FileCount += out.Files;
        if (post && !UpdatePosted)
            UpdatePosted = postNow = true;
    }
    if (postNow)
        Post([this] { UpdateTree(); });
    else if (handOver && !post)
        Sync([this] { UpdateTree(); });
}

std::string TSearchEngine::CountsText(int32_t matches, int32_t files, bool trailingBlank) const
{
    auto plural = [](int32_t n, const char *one, const char *many) { return std::string(n == 1 ? one : many); };
    std::string text;
    if (Request.Options & soFilenamesOnly)
        text = std::to_string(files) + ' ' + plural(files, "file", "files") +
               " found containing \"" + Request.SearchText + '"';
    else
        text = std::to_string(matches) + ' ' + plural(matches, "match", "matches") + " in " +
               std::to_string(files) + ' ' + plural(files, "file", "files") + " for \"" +
               Request.SearchText + '"';
    if (trailingBlank)
        text += ' ';
    return text;
}

void TSearchEngine::UpdateTree()
{
    TSearchResults batch;
    int32_t matches, files;
    {
        std::lock_guard lock(ResultLock);
        UpdatePosted = false;
        batch.swap(ResultList);
        matches = Request.MatchCount;
        files = Request.FileCount;
    }
    if (batch.empty())
        return;
    // The batch holds whole files, each a file entry and its line entries.
    std::vector<int> added;
    View.BeginUpdate();
    for (const TSearchResult &r : batch) {
        if (r.Number == 0)
            added.push_back(View.AddFileNode(r));
        else
            View.AddLineNode(added.back(), r);
    }
    View.EndUpdate();
    Delivered += batch.size();
    View.SelectNode(added.back());
    if (Request.Options & soExpandList)
        for (int node : added)
            View.ExpandNode(node);
    View.SetStatusText(CountsText(matches, files, false));
}

void TSearchEngine::SearchFinished()
{
    // Files complete before the end (or before the error) are still handed over.
    if (Streaming || (Request.Options & soAutoUpdate))
        UpdateTree();
    if (!Error.empty()) {
        View.ShowError(Error);
        View.SetStatusText(Error);
        return;
    }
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
        Delivered += ResultList.size();
        ResultList.clear();
        View.SetStatusText(CountsText(Request.MatchCount, Request.FileCount, true));
    }
    View.SetStatusText(View.StatusText() +
                       toolbox::format(" (%lld lines, %.2f seconds)", static_cast<long long>(TotalLines),
                                       ElapsedTicks * 0.001));
    if (Request.FileCount == 0)
        View.SetStatusText("No matches found for \"" + Request.SearchText + '"');
    if (Stop.load())
        View.SetStatusText("Search cancelled");
}

} // namespace trovix
