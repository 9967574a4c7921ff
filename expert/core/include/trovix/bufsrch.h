#pragma once
// The search engine: the request, its results, the matcher that scans one
// file's text, and the thread body that walks the files. Nothing here knows
// Qt or widgets; searchthread.h runs the body on a QThread and the window
// shows the results through TSearchResultView.
#include "toolbox/clock.h"
#include "toolbox/exception.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace toolbox::ide {
class TIToolServices;
}

namespace trovix {

enum TSearchOption : uint8_t {
    soFilenamesOnly = 1,
    soSubDirs = 2,
    soCaseSensitive = 4,
    soWholeWords = 8,
    soLineNumbers = 16,
    soExpressions = 32,
    soAutoUpdate = 64,
    soExpandList = 128,
};
using TSearchOptions = uint8_t;

struct TSearchInfo {
    std::string SearchText;
    std::string FileSpec;    // items separated by ";", aliases already expanded
    std::string DefaultExts; // extensions separated by ";"
    bool SearchProject = false;
    TSearchOptions Options = 0;
    int32_t MatchCount = 0;
    int32_t FileCount = 0;
};

// A file entry (Number 0, Text the upper-cased name) or a line entry
// (Number = line number). FileName keeps a file entry's name as listed, since
// the upper-cased text is no path on a case-sensitive file system.
struct TSearchResult {
    std::string Text;
    int32_t Number = 0;
    std::string FileName;
};
using TSearchResults = std::vector<TSearchResult>;

class ESearchEngineError : public toolbox::Exception {
public:
    using toolbox::Exception::Exception;
};
class ESearchStringError : public ESearchEngineError {
public:
    using ESearchEngineError::ESearchEngineError;
};
class ENullSearchString : public ESearchStringError {
public:
    ENullSearchString() : ESearchStringError("Tried to search for empty string.") {}
};
class EInvalidExpression : public ESearchStringError {
public:
    explicit EInvalidExpression(const std::string &text) : ESearchStringError("Invalid expression: " + text) {}
};
class EFileError : public ESearchEngineError {
public:
    using ESearchEngineError::ESearchEngineError;
};
class ENoFilesFound : public EFileError {
public:
    ENoFilesFound() : EFileError("No files found") {}
};
class EInvalidFileSpec : public EFileError {
public:
    EInvalidFileSpec() : EFileError("No files specified.") {}
};
// The run time's input/output error: the system's text for errno.
class EInOutError : public toolbox::Exception {
public:
    explicit EInOutError(int errorCode);
    int ErrorCode;
};

// A file's bytes for a scan in pieces: read from the start in pieces, and a
// range read again where a line is longer than a piece.
class TTextSource {
public:
    virtual ~TTextSource() = default;
    virtual int64_t Size() = 0; // the bytes to scan, taken once at the start
    // Up to n bytes from offset; fewer only where the text ends (earlier if
    // it shrank meanwhile). Errors are thrown.
    virtual size_t ReadAt(int64_t offset, char *to, size_t n) = 0;
};

// Scans one file's text and records the matching lines.
//
// The results are exactly those of a single forward pass of the state machine
// (ScanPlainReference/ScanExpressionReference walk it byte by byte). Lines are
// independent for that machine: its state is reset at every line feed and
// after every recorded match. ScanPlain and ScanExpression therefore only run
// it over lines that contain a byte sequence every match must contain, found
// with memchr-style skipping, and count the line feeds in between in bulk.
class TSearchMatcher {
public:
    TSearchMatcher(TSearchInfo &info, TSearchResults &results);

    // Translate table, case folding of the pattern and, with soExpressions,
    // CompileExpression. Call once per search.
    void Prepare();
    void CompileExpression();

    // The text to scan: length bytes followed by a NUL at text[length].
    void SetBuffer(const char *text, size_t length);
    void Scan(); // the matcher chosen by Prepare
    // The same results for a text read in pieces of up to capacity - 1 bytes
    // cut after a line feed, in buffer: memory stays that of one piece
    // whatever the file's size. A line longer than a piece is scanned where it
    // lies, reading back from the source what a recorded line needs.
    void ScanPieces(TTextSource &source, char *buffer, size_t capacity);
    void ScanPlain();
    void ScanExpression();
    void ScanPlainReference();
    void ScanExpressionReference();

    // P is where the scan stands (one past the match), LS the start of the line.
    bool RecordMatch(ptrdiff_t &LS, ptrdiff_t MS, ptrdiff_t &P);
    bool IsWholeWord(ptrdiff_t MS, ptrdiff_t P) const;

    std::string CurrentFile;
    int32_t LineCounter = 1;
    // Set from another thread to end the scan early; checked between lines
    // and before each recorded match, so nothing is recorded after it is seen.
    const std::atomic<bool> *StopFlag = nullptr;

    const std::string &Pattern() const { return PatternText; }
    const std::array<uint8_t, 256> &TranslateTable() const { return Translate; }
    bool ClassContains(int k, uint8_t b) const { return ClassTable[k][b]; }

private:
    struct LineRun {
        enum How { Continue, Done, CountRest };
        ptrdiff_t Next; // where the scan goes on
        How Then;       // go on; the file is done; only line feeds are left
    };
    // How the machine reads the text: straight from the buffer, or from the
    // source through a window, for a line longer than a piece.
    struct DirectText;
    struct PagedText;
    void BuildPatternCodes();
    void BuildPrefilter();
    void ParseClass(size_t &pos, int &k);
    template <class Text> LineRun RunPlain(Text &T, ptrdiff_t P, bool oneLine);
    template <class Text> LineRun RunExpression(Text &T, ptrdiff_t P, bool oneLine);
    template <class Text> bool Record(Text &T, ptrdiff_t &LS, ptrdiff_t MS, ptrdiff_t &P);
    template <class Text> bool WholeWord(Text &T, ptrdiff_t MS, ptrdiff_t P) const;
    void Begin();
    LineRun::How ScanLines(bool expression); // Buf[0..End]; Continue when all of it was scanned
    LineRun ScanLongLine(TTextSource &source, int64_t start, int64_t size, char *window, size_t capacity);
    ptrdiff_t NextCandidate(ptrdiff_t from) const;
    bool StopSeen() const { return StopFlag && StopFlag->load(std::memory_order_relaxed); }

    TSearchInfo &Info;
    TSearchResults &Results;
    std::string PatternText;          // after case folding and compiling
    std::vector<int16_t> Pat;         // 1-based pattern codes; -1 beyond the end
    std::array<uint8_t, 256> Translate{};
    std::array<std::array<bool, 256>, 16> ClassTable{}; // 1..15 used
    bool Expression = false;
    bool FoundInFile = false;
    const uint8_t *Buf = nullptr;
    ptrdiff_t End = 0; // position of the terminating NUL

    // Prefilter: runs of bytes every match must contain in its line. Each
    // element of a run is the set of raw bytes that can stand there (the
    // preimages under the translate table). A run is located by one element,
    // the rarest, or by two at once where that is quicker; the run holding the
    // rarest element of all finds the candidate lines, and each other run
    // must be in a candidate's line too before the machine runs over it.
    struct RunFilter {
        std::vector<std::array<bool, 256>> Elems;
        ptrdiff_t Offset = 0;      // the element looked for first
        std::vector<uint8_t> Seek; // its bytes
        ptrdiff_t PairOffset = -1; // an element tested in the same step, or -1
        std::vector<uint8_t> PairSeek;
    };
    // The first start at or after from of a run that ends before limit.
    ptrdiff_t FindRun(const RunFilter &f, ptrdiff_t from, ptrdiff_t limit) const;
    enum class Filter { None, Never, Run };
    Filter Kind = Filter::None;
    RunFilter Main;
    std::vector<RunFilter> Others;
};

// Where the results go: the window's tree and status bar, the command line's
// output, or a test's record. Called in the owner's thread only.
class TSearchResultView {
public:
    virtual ~TSearchResultView() = default;
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    // Returns a handle for the new top-level node.
    virtual int AddFileNode(const TSearchResult &entry) = 0;
    virtual void AddLineNode(int fileNode, const TSearchResult &entry) = 0;
    virtual void SelectNode(int node) = 0;
    virtual void ExpandNode(int node) = 0;
    virtual void ExpandAll() = 0;
    virtual std::string StatusText() const = 0;
    virtual void SetStatusText(const std::string &text) = 0;
    virtual void ShowError(const std::string &text) = 0; // error icon, OK button
};

// The body of the search thread, without the thread.
//
// Files are read and scanned by a small pool of worker threads, a few files
// ahead of the one being handed over; the results are still handed over
// strictly in list order, so what the view sees is what a single pass over
// the list would give: a failing file ends the search and nothing after it is
// delivered, and a stop request ends it after the file being handed over.
// Editor buffers are read through the tool services on the thread that runs
// Execute.
class TSearchEngine {
public:
    // Runs fn in the owner's thread and returns when it has run there.
    using SyncProc = std::function<void(const std::function<void()> &fn)>;
    // Runs fn in the owner's thread later, without waiting for it.
    using PostProc = std::function<void(std::function<void()> fn)>;

    TSearchEngine(const TSearchInfo &info, TSearchResultView &view, toolbox::ide::TIToolServices *toolServices,
                  const toolbox::Clock &clock = toolbox::systemClock());

    void Execute(); // the whole search, SearchFinished included; the workers have ended when it returns
    void Terminate() { Stop.store(true); }
    bool Terminated() const { return Stop.load(); }

    // Lists the files and searches them; the list is walked while the
    // workers already search the files listed so far.
    void SearchFileList();
    void UpdateTree();     // owner's thread: hands over every complete file not yet handed over
    void SearchFinished(); // owner's thread

    SyncProc Synchronize; // default: run directly
    // With soAutoUpdate, results are handed over through Post when it is set:
    // the search goes on meanwhile, and files that complete before the owner
    // gets round to it arrive together in one UpdateTree.
    PostProc Post;
    // Hands each file's results over as soon as it is complete, whatever
    // soAutoUpdate says, with the status texts of the chosen mode; the command
    // line's way to keep nothing after printing.
    bool Streaming = false;
    unsigned Workers = 0; // threads reading and scanning, this one included; 0: one per core
    // Files are read in pieces of fewer than this many bytes, cut after a
    // line feed: what a worker holds of a file stays this size however large
    // the file is.
    size_t PieceSize = 4u << 20;

    const TSearchInfo &Info() const { return Request; }
    const std::string &ErrorText() const { return Error; }
    // The file an input/output error names (ErrorText ends in " (" + it + ")"),
    // or empty.
    const std::string &ErrorFile() const { return FailedFile; }
    size_t Delivered = 0; // entries handed to the view so far
    // This search's lines scanned (each file's line counter, summed) and the
    // milliseconds its file loop took; each engine counts its own.
    int64_t LinesSearched() const { return TotalLines; }
    uint32_t TicksTaken() const { return ElapsedTicks; }

private:
    struct FileOutcome;
    struct Scanner;
    class WorkerPool;
    void Sync(const std::function<void()> &fn);
    void Deliver(FileOutcome &outcome);
    std::string CountsText(int32_t matches, int32_t files, bool trailingBlank) const;

    TSearchInfo Request;
    // Entries not yet handed to the view; every entry is dropped once handed
    // over (the view keeps what it shows). Guarded by ResultLock while the
    // search runs, since UpdateTree may run in the owner's thread meanwhile.
    TSearchResults ResultList;
    std::mutex ResultLock;
    bool UpdatePosted = false;
    TSearchResultView &View;
    toolbox::ide::TIToolServices *ToolServices;
    const toolbox::Clock &Clock;
    std::string CurrentFile;
    std::string Error;
    std::string FailedFile;
    std::atomic<bool> Stop{false};
    // Written by the search's thread; read in SearchFinished, which that
    // thread waits for.
    int64_t TotalLines = 0;
    uint32_t ElapsedTicks = 0;
};

} // namespace trovix
