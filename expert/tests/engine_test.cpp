// The search body: file list, editor buffers, errors, status texts, and the
// thread that hands results to its owner.
#include "trovix/bufsrch.h"
#include "trovix/searchthread.h"

#include "toolbox/ide/memorytools.h"
#include "toolbox/testing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace trovix;
namespace fs = std::filesystem;

namespace {

// Stands in for the result window and records every call the engine makes, so a test can compare
// the tree, the status texts, the errors and the thread each call came from against expected
// values.
class RecordingView : public TSearchResultView {
public:
    std::vector<std::string> Tree; // file nodes, and "  " + line nodes with their numbers
    std::vector<std::string> Errors;
    std::vector<std::string> Statuses;
    std::string Status = "Searching...press ESC to cancel";
    // Brackets rises on BeginUpdate and falls on EndUpdate, so 0 after a run means each
    // BeginUpdate was matched; Expanded and ExpandedAll count calls, and Selected keeps the last
    // node selected.
    int Selected = -1, Expanded = 0, ExpandedAll = 0, Brackets = 0;
    // The thread of each AddFileNode and SetStatusText call; the thread tests require every entry
    // to equal the test's own thread.
    std::vector<QThread *> Threads;

    // Node numbers are handed out 0, 1, 2 in the order file nodes arrive, and AddLineNode and
    // SelectNode refer back to them, so Selected == 1 means the second file node.
    int AddFileNode(const TSearchResult &e) override
    {
        Threads.push_back(QThread::currentThread());
        Tree.push_back(e.Text);
        return Files++;
    }
    void AddLineNode(int fileNode, const TSearchResult &e) override
    {
        // A line node must belong to the file node added last, so lines delivered after another
        // file's node, or away from their own group, fail here.
        EXPECT_EQ(fileNode, Files - 1);
        Tree.push_back("  " + std::to_string(e.Number) + " " + e.Text);
    }
    void BeginUpdate() override { ++Brackets; }
    void EndUpdate() override { --Brackets; }
    void SelectNode(int node) override { Selected = node; }
    void ExpandNode(int) override { ++Expanded; }
    void ExpandAll() override { ++ExpandedAll; }
    // The engine can read back the text it last set; before any call it is the searching text
    // above.
    std::string StatusText() const override { return Status; }
    void SetStatusText(const std::string &text) override
    {
        Threads.push_back(QThread::currentThread());
        Status = text;
        // Statuses keeps every text in order, while Status holds only the last one.
        Statuses.push_back(text);
    }
    void ShowError(const std::string &text) override { Errors.push_back(text); }

private:
    int Files = 0;
};

// Each call moves on 250 ms, so one search takes 0.25 seconds.
class SteppingClock : public toolbox::Clock {
public:
    std::chrono::system_clock::time_point now() const override { return {}; }
    // Each call adds 250 to a mutable counter, so two successive readings always differ by 250 ms,
    // shown as 0.25 seconds.
    uint32_t tickCount() const override { return Tick += 250; }
    // Starting 296 below the 32-bit limit, the first call gives 4294967250 and the second wraps to
    // 204; as an unsigned difference 204 - 4294967250 is still 250, so the wrap leaves the
    // reported time unchanged.
    mutable uint32_t Tick = 4294967000u; // wraps during the search
};

class TrovixEngine : public ::testing::Test {
protected:
    // Each test gets a fresh directory from mkdtemp, which fills in the XXXXXX of the writable
    // array in place.
    void SetUp() override
    {
        char tmpl[] = "/tmp/engine-XXXXXX";
        Root = mkdtemp(tmpl);
        Write("a.pas", "unit a;\nvar key: Integer;\nend.\n");
        Write("b.pas", "unit b;\nend.\n");
        Write("c.pas", "{ key }\nkey := key + 1;\n");
    }
    void TearDown() override { fs::remove_all(Root); }
    // The stream is a temporary, so the file is flushed and closed at the end of the statement.
    void Write(const std::string &name, const std::string &text) { std::ofstream(Root + "/" + name) << text; }

    // Searches the root directory as one item, walked once for each default extension; options are
    // the so... flags.
    TSearchInfo Request(const std::string &text, uint8_t options = 0)
    {
        TSearchInfo info;
        info.SearchText = text;
        info.FileSpec = Root;
        info.DefaultExts = "pas;dpr;inc";
        info.Options = options;
        return info;
    }
    // Runs the search to its end on the calling thread and copies the counters out before the
    // engine goes out of scope; a null tools pointer means no editor buffers and no project.
    void Run(const TSearchInfo &info, toolbox::ide::TIToolServices *tools = nullptr)
    {
        TSearchEngine engine(info, View, tools, Clock);
        engine.Execute();
        Lines = engine.LinesSearched();
        Matches = engine.Info().MatchCount;
        Files = engine.Info().FileCount;
    }
    // File nodes carry the full path upper-cased, so the expected text upper-cases the root as
    // well, ASCII letters only.
    std::string Upper(const std::string &name) const
    {
        std::string s = Root + "/" + name;
        for (char &c : s)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        return s;
    }

    std::string Root;
    RecordingView View;
    SteppingClock Clock;
    int64_t Lines = 0;
    int32_t Matches = 0, Files = 0;
};

} // namespace

// Two searches in one process: the second runs to its end while the first
// waits to report, and each reports its own lines.
TEST_F(TrovixEngine, EachSearchCountsItsOwnLines)
{
    fs::create_directory(Root + "/other");
    // 100 newlines and no match: the other search reports no matches over 101 lines.
    Write("other/long.pas", std::string(100, '\n'));
    TSearchInfo otherInfo = Request("key");
    otherInfo.FileSpec = Root + "/other";
    RecordingView otherView;
    TSearchEngine other(otherInfo, otherView, nullptr, Clock);
    TSearchEngine engine(Request("key"), View, nullptr, Clock);
    bool otherRan = false;
    // The first handover runs the whole other search before its own delivery goes on, so a line
    // count shared between engines would show 111 instead of 10 and 101.
    engine.Synchronize = [&](const std::function<void()> &fn) {
        if (!otherRan) {
            otherRan = true;
            other.Execute();
        }
        // The handover itself then runs on this thread, after the other search has finished.
        fn();
    };
    engine.Execute();
    ASSERT_TRUE(otherRan);
    EXPECT_EQ(View.Status, "3 matches in 2 files for \"key\"  (10 lines, 0.25 seconds)");
    EXPECT_EQ(otherView.Status, "No matches found for \"key\"");
    EXPECT_EQ(engine.LinesSearched(), 10);
    EXPECT_EQ(other.LinesSearched(), 101);
}

TEST_F(TrovixEngine, ResultsAndStatusDeliveredAtTheEnd)
{
    // With soLineNumbers the line text itself starts with the number, hence "2 2": the first from
    // AddLineNode's Number, the second from the text; soExpandList gives one ExpandAll.
    Run(Request("key", soLineNumbers | soExpandList));
    EXPECT_EQ(View.Tree, (std::vector<std::string>{Upper("a.pas"), "  2 2 var key: Integer;", Upper("c.pas"),
                                                   "  1 1 { key }", "  2 2 key := key + 1;"}));
    // Two spaces come before the parenthesis when results are delivered at the end; the
    // soAutoUpdate cases below have one.
    EXPECT_EQ(View.Status, "3 matches in 2 files for \"key\"  (10 lines, 0.25 seconds)");
    EXPECT_EQ(Lines, 10); // 4 + 3 + 3, each file's line counter
    EXPECT_EQ(Matches, 3);
    EXPECT_EQ(Files, 2);
    EXPECT_EQ(View.ExpandedAll, 1);
    EXPECT_EQ(View.Brackets, 0);
    EXPECT_TRUE(View.Errors.empty());
}

TEST_F(TrovixEngine, StatusTexts)
{
    struct Case {
        const char *text;
        uint8_t options;
        std::string status;
    } cases[] = {
        {"var", 0, "1 match in 1 file for \"var\"  (10 lines, 0.25 seconds)"},
        {"var", soAutoUpdate, "1 match in 1 file for \"var\" (10 lines, 0.25 seconds)"},
        {"unit", soFilenamesOnly, "2 files found containing \"unit\"  (5 lines, 0.25 seconds)"},
        {"e", soFilenamesOnly | soAutoUpdate, "3 files found containing \"e\" (5 lines, 0.25 seconds)"},
        {"zzz", 0, "No matches found for \"zzz\""},
        {"zzz", soAutoUpdate, "No matches found for \"zzz\""},
        {"1", 0, "1 match in 1 file for \"1\"  (10 lines, 0.25 seconds)"},
    };
    // The line counts show that soFilenamesOnly stops reading a file at its first match: for
    // "unit" a.pas and b.pas count 1 line each and c.pas all 3, 5 in all; for "e" it is 2 + 2 + 1.
    for (const Case &c : cases) {
        // A fresh view per case; the shared clock keeps running, yet each search still spans 250
        // ms.
        View = RecordingView();
        Run(Request(c.text, c.options));
        EXPECT_EQ(View.Status, c.status) << c.text;
    }
}

TEST_F(TrovixEngine, AutoUpdateDeliversEachFileAsItIsDone)
{
    Run(Request("key", soAutoUpdate));
    // One status follows each file with matches, none for b.pas, then the final one with the line
    // count.
    EXPECT_EQ(View.Statuses, (std::vector<std::string>{"1 match in 1 file for \"key\"",
                                                       "3 matches in 2 files for \"key\"",
                                                       "3 matches in 2 files for \"key\" (10 lines, 0.25 seconds)"}));
    // Node 1 is c.pas, the last file node; without soExpandList nothing is expanded.
    EXPECT_EQ(View.Selected, 1);
    EXPECT_EQ(View.Expanded, 0);
}

TEST_F(TrovixEngine, Errors)
{
    struct Case {
        TSearchInfo info;
        std::string message;
    } cases[] = {
        {Request(""), "Tried to search for empty string."},
        {Request("a[b", soExpressions), "Invalid expression: A[B"},
        {Request("key"), ""},
    };
    // FileSpec is cleared after the array is built, since Request sets it to the root; searching
    // the project with no tools then yields no files.
    cases[2].info.FileSpec = "";
    cases[2].info.SearchProject = true;
    cases[2].message = "No files specified.";
    for (const Case &c : cases) {
        View = RecordingView();
        Run(c.info);
        // Each error reaches ShowError once and also becomes the status, and no node is added;
        // note the expression in the message comes back upper-cased, "A[B".
        EXPECT_EQ(View.Errors, std::vector<std::string>{c.message});
        EXPECT_EQ(View.Status, c.message);
        EXPECT_TRUE(View.Tree.empty());
    }
    View = RecordingView();
    TSearchInfo noPath = Request("key");
    noPath.FileSpec = "a.pas"; // a mask without a directory finds nothing
    Run(noPath);
    // Only the error list is checked in this case.
    EXPECT_EQ(View.Errors, std::vector<std::string>{"No files found"});
}

TEST_F(TrovixEngine, UnreadableFileEndsTheSearch)
{
    toolbox::ide::TMemoryToolServices ide;
    // gone.pas is listed in the project but absent on disk, and it comes between two files that
    // match.
    ide.AddProjectUnit(Root + "/a.pas", "a");
    ide.AddProjectUnit(Root + "/gone.pas", "gone");
    ide.AddProjectUnit(Root + "/c.pas", "c");
    // soAutoUpdate lets a.pas be delivered before gone.pas fails; the error text is the system
    // message with the path in parentheses.
    TSearchInfo info = Request("key", soAutoUpdate);
    info.SearchProject = true;
    Run(info, &ide);
    const std::string message = "No such file or directory (" + Root + "/gone.pas)";
    EXPECT_EQ(View.Errors, std::vector<std::string>{message});
    EXPECT_EQ(View.Status, message);
    EXPECT_EQ(View.Tree, (std::vector<std::string>{Upper("a.pas"), "  2 var key: Integer;"})); // c.pas not searched
}

TEST_F(TrovixEngine, ReadOnlyFileIsSearched)
{
    fs::permissions(Root + "/c.pas", fs::perms::owner_read);
    const toolbox::testing::PermissionsObeyed obeyed; // root too
    // Opening for writing must fail with EACCES first, so finding the match below shows the file
    // is searched without write access.
    const int writable = open((Root + "/c.pas").c_str(), O_RDWR);
    ASSERT_LT(writable, 0) << "the file can be opened for writing: the test would prove nothing";
    EXPECT_EQ(errno, EACCES);
    Run(Request("key := key"));
    EXPECT_EQ(View.Tree, (std::vector<std::string>{Upper("c.pas"), "  2 key := key + 1;"}));
}

TEST_F(TrovixEngine, OpenFilesAreSearchedInTheirEditorTextWhenTheCurrentFileHasAView)
{
    toolbox::ide::TMemoryToolServices ide;
    // The buffer holds a line that the saved b.pas lacks, so it is found only if b.pas is searched
    // in its editor text.
    ide.OpenBuffer(Root + "/b.pas", "unit b;\n// key unsaved\nend.\n");
    ide.SetCurrentFile(Root + "/b.pas");
    Run(Request("key"), &ide);
    EXPECT_EQ(View.Tree, (std::vector<std::string>{Upper("a.pas"), "  2 var key: Integer;", Upper("b.pas"),
                                                   "  2 // key unsaved", Upper("c.pas"), "  1 { key }",
                                                   "  2 key := key + 1;"}));

    // Without a view on the current file the saved text is searched.
    View = RecordingView();
    ide.OpenBuffer(Root + "/b.pas", "unit b;\n// key unsaved\nend.\n", 0);
    Run(Request("unsaved"), &ide);
    EXPECT_EQ(View.Status, "No matches found for \"unsaved\"");

    // Open, but the IDE gives no module: the saved text again.
    View = RecordingView();
    ide.OpenBuffer(Root + "/a.pas", "nothing here", 1);
    ide.SetCurrentFile(Root + "/a.pas");
    ide.MarkOpenWithoutModule(Root + "/b.pas");
    Run(Request("end."), &ide);
    EXPECT_EQ(View.Tree, (std::vector<std::string>{Upper("b.pas"), "  2 end."}));
}

TEST_F(TrovixEngine, EditorBufferIsReadInBlocksUpToEachBlocksFirstNul)
{
    toolbox::ide::TMemoryToolServices ide;
    std::string text(5000, 'x');
    text.replace(4990, 3, "key");
    text[100] = '\0'; // the rest of the first block is dropped, the search goes on
    text.replace(50, 3, "key");
    text.replace(3000, 3, "key");
    text[3100] = '\n';
    ide.OpenBuffer(Root + "/a.pas", text);
    ide.SetCurrentFile(Root + "/a.pas");
    TSearchInfo info = Request("key", soFilenamesOnly);
    info.FileSpec = Root + "/a.pas";
    Run(info, &ide);
    EXPECT_EQ(ide.GetTextCalls(), 3); // 2048 + 2048 + 904
    EXPECT_EQ(View.Tree, std::vector<std::string>{Upper("a.pas")});

    View = RecordingView();
    info.Options = 0;
    Run(info, &ide);
    ASSERT_EQ(View.Tree.size(), 3u);
    // Only the first 36 of bytes 0..99 are compared, all 'x' since the first key starts at byte
    // 50.
    EXPECT_EQ(View.Tree[1].substr(0, 40), "  1 " + std::string(36, 'x')); // bytes 2048.. follow byte 99
    // 4990 - 3101 = 1889 'x' before the key, then bytes 4993..4999 give 7 more.
    EXPECT_EQ(View.Tree[2], "  2 " + std::string(4990 - 3101, 'x') + "key" + std::string(7, 'x'));
}

TEST_F(TrovixEngine, StopRequestEndsTheSearchAfterTheCurrentFile)
{
    TSearchEngine engine(Request("key"), View, nullptr, Clock);
    // The stop request is set before Execute, so the search ends before any file is delivered.
    engine.Terminate();
    engine.Execute();
    EXPECT_EQ(View.Status, "Search cancelled");
    EXPECT_TRUE(View.Tree.empty());
}

TEST_F(TrovixEngine, ThreadHandsEverythingToTheOwnersThread)
{
    bool done = false;
    // No start or delete call appears here; the loop only waits for finished, with a 10-second
    // limit so a hung search fails the ASSERT instead of blocking the run.
    auto *thread = new TSearchThread(Request("key", soAutoUpdate), View, nullptr, Clock);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(done);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the thread frees itself
    EXPECT_EQ(View.Status, "3 matches in 2 files for \"key\" (10 lines, 0.25 seconds)");
    EXPECT_EQ(View.Tree.size(), 5u);
    // Every file node and status reached the view on the test's own thread, so no view call came
    // from the worker thread.
    for (QThread *t : View.Threads)
        EXPECT_EQ(t, QThread::currentThread());
}

TEST_F(TrovixEngine, ThreadStopsInsideALargeFile)
{
    // 64 MB of matching lines: a stop must not wait for the file's end.
    std::string big;
    big.reserve(64u << 20);
    // Each line is 16 "key" with spaces between, 63 characters plus the newline, so the file holds
    // 64 MiB / 64 = 1,048,576 matching lines.
    while (big.size() < (64u << 20))
        big += "key key key key key key key key key key key key key key key key\n";
    Write("big.pas", big);
    bool done = false;
    auto *thread = new TSearchThread(Request("key"), View, nullptr, Clock);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    // The stop is asked 5 ms into the loop; fewer tree entries than lines shows big.pas was not
    // searched to its end.
    QTimer::singleShot(5, &loop, [&] { thread->Terminate(); });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(done);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(View.Status, "Search cancelled");
    // Files are listed in name order, so a.pas comes first; big.pas is cut short.
    EXPECT_LT(View.Tree.size(), big.size() / 64);
}

TEST_F(TrovixEngine, DeletingARunningThreadStopsItWithoutCallingTheViewAgain)
{
    std::string big;
    while (big.size() < (16u << 20))
        big += "key key key key key key key key key key key key key key key key\n";
    Write("big.pas", big);
    // The delete comes after 0, 20 and 40 ms, catching the search at different points.
    for (int round = 0; round < 3; ++round) {
        View = RecordingView();
        auto *thread = new TSearchThread(Request("key", soAutoUpdate), View, nullptr, Clock);
        QThread::msleep(static_cast<unsigned long>(round * 20)); // the search may be waiting for us by now
        delete thread; // would hang if the search were left waiting for this thread
        // Runs any handover posted before the delete; none of it may reach the view.
        QCoreApplication::processEvents();
        // This thread ran no events before the delete, so nothing was handed over.
        EXPECT_TRUE(View.Statuses.empty());
        EXPECT_TRUE(View.Tree.empty());
    }
}

namespace {

// Files many/m000.pas ... of different sizes, so that workers finish them out
// of order; file k has k % 4 matching lines, after k % 5 x 100 KB of others.
struct ManyFiles {
    std::vector<std::string> Names;
    std::vector<std::string> Tree; // what the view must show, in list order

    ManyFiles(const std::string &root, int count)
    {
        fs::create_directory(root + "/many");
        // 99 'x' plus the newline make 100 bytes per filler line, so 1000 lines are the 100 KB
        // steps.
        const std::string filler(99, 'x');
        for (int k = 0; k < count; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "/many/m%03d.pas", k);
            Names.push_back(root + name);
            std::string text;
            for (int i = 0; i < (k % 5) * 1000; ++i)
                text += filler + '\n';
            const int before = (k % 5) * 1000;
            for (int j = 0; j < k % 4; ++j)
                text += "key " + std::to_string(k) + '\n';
            std::ofstream(Names.back()) << text;
            // Files with k % 4 == 0 have no match and so no node in the expected tree.
            if (k % 4 == 0)
                continue;
            std::string upper = Names.back();
            for (char &c : upper)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 32);
            Tree.push_back(upper);
            for (int j = 0; j < k % 4; ++j)
                Tree.push_back("  " + std::to_string(before + j + 1) + " key " + std::to_string(k));
        }
    }
    // The tree up to and including file k's group.
    std::vector<std::string> TreeUpTo(int k) const
    {
        std::vector<std::string> t;
        for (const std::string &line : Tree) {
            // A file node ends in "Mnnn.PAS", so its three digits start 7 characters from the end;
            // line nodes start with a space and are kept until the first file past k.
            if (line[0] != ' ' && std::stoi(line.substr(line.size() - 7, 3)) > k)
                break;
            t.push_back(line);
        }
        return t;
    }
};

class StoppingView : public RecordingView {
public:
    // Called after each file node is recorded, from inside the view call, so a test can act at the
    // moment a given file is handed over.
    std::function<void(const TSearchResult &)> OnFile;
    int AddFileNode(const TSearchResult &e) override
    {
        const int node = RecordingView::AddFileNode(e);
        if (OnFile)
            OnFile(e);
        return node;
    }
};

} // namespace

TEST_F(TrovixEngine, SeveralWorkersDeliverInListOrder)
{
    const ManyFiles many(Root, 60);
    // plain, handed over after each file, and streamed as the command line does
    for (int mode = 0; mode < 3; ++mode) {
        View = RecordingView();
        TSearchInfo info = Request("key", mode == 1 ? soAutoUpdate : 0);
        info.FileSpec = Root + "/many";
        TSearchEngine engine(info, View, nullptr, Clock);
        // Four workers finish the files out of order; each mode must still produce the tree in
        // list order.
        engine.Workers = 4;
        engine.Streaming = mode == 2;
        engine.Execute();
        EXPECT_EQ(View.Tree, many.Tree) << "mode " << mode;
        EXPECT_EQ(engine.Info().MatchCount, 90) << "mode " << mode; // 15 x (1 + 2 + 3)
        EXPECT_EQ(engine.LinesSearched(), 60 + 120000 + 90) << "mode " << mode; // one per file, filler, matches
        EXPECT_EQ(View.Brackets, 0);
    }
}

TEST_F(TrovixEngine, SeveralWorkersAFailingFileEndsTheSearchThere)
{
    const ManyFiles many(Root, 30);
    toolbox::ide::TMemoryToolServices ide;
    for (int k = 0; k < 30; ++k)
        ide.AddProjectUnit(k == 15 ? Root + "/many/gone.pas" : many.Names[static_cast<size_t>(k)], "m");
    // Without soAutoUpdate results are held until the end, so the failure leaves the tree empty.
    for (uint8_t options : {uint8_t(0), uint8_t(soAutoUpdate)}) {
        View = RecordingView();
        TSearchInfo info = Request("key", options);
        info.SearchProject = true;
        TSearchEngine engine(info, View, &ide, Clock);
        engine.Workers = 4;
        engine.Execute();
        const std::string message = "No such file or directory (" + Root + "/many/gone.pas)";
        EXPECT_EQ(View.Errors, std::vector<std::string>{message});
        EXPECT_EQ(View.Status, message);
        // Files 0 to 14 were delivered as they completed; nothing after.
        EXPECT_EQ(View.Tree, options ? many.TreeUpTo(14) : std::vector<std::string>()) << int(options);
    }
}

TEST_F(TrovixEngine, SeveralWorkersAStopEndsTheSearchAfterTheFileHandedOver)
{
    const ManyFiles many(Root, 60);
    for (bool streaming : {false, true}) {
        StoppingView view;
        TSearchInfo info = Request("key", streaming ? 0 : soAutoUpdate);
        info.FileSpec = Root + "/many";
        TSearchEngine engine(info, view, nullptr, Clock);
        engine.Workers = 4;
        engine.Streaming = streaming;
        // Terminate is called from inside the delivery of file 21's node; files past 21 that other
        // workers may have searched already must not be delivered.
        view.OnFile = [&](const TSearchResult &e) {
            if (e.FileName == many.Names[21])
                engine.Terminate();
        };
        engine.Execute();
        // TreeUpTo(21) includes file 21's line nodes, which still follow its node after the stop
        // request.
        EXPECT_EQ(view.Tree, many.TreeUpTo(21)) << streaming;
        EXPECT_EQ(view.Status, "Search cancelled");
    }
}

TEST_F(TrovixEngine, ThreadHandsOverInBatchesInListOrder)
{
    // 120 files, 30 for each k % 4, so 90 have nodes and 30 x (1 + 2 + 3) = 180 matches.
    const ManyFiles many(Root, 120);
    TSearchInfo info = Request("key", soAutoUpdate | soExpandList);
    info.FileSpec = Root + "/many";
    bool done = false;
    auto *thread = new TSearchThread(info, View, nullptr, Clock);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(done);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(View.Tree, many.Tree);
    // With soAutoUpdate each file node is expanded on its own instead of one ExpandAll; 89 is the
    // last file node.
    EXPECT_EQ(View.Expanded, 90); // each file node once
    EXPECT_EQ(View.Selected, 89);
    // One line per file, 24 x 10,000 filler lines, 180 matching lines.
    EXPECT_EQ(View.Status, "180 matches in 90 files for \"key\" (240300 lines, 0.25 seconds)");
    for (QThread *t : View.Threads)
        EXPECT_EQ(t, QThread::currentThread());
}
