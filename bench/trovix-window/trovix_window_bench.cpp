// The search window under a search with many matches, against the same search
// run without a window in the same process: how long the window takes, how
// long its event loop is ever blocked, how soon after the engine's end the
// tree is complete, and how soon Cancel ends a search. With --shots, pictures
// of the expert's windows instead.
#include "about.h"
#include "helphint.h"
#include "propfrm.h"
#include "trovix/searchthread.h"
#include "../search/countingview.h"
#include "srcxptform.h"

#include "toolbox/clock.h"
#include "toolbox/testing.h"
#include "toolbox/ui/scripteddialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>
#include <thread>

using namespace trovix;

namespace {

// Milliseconds since the start; remembers when the engine last asked, which is
// the end of its file loop.
class WallClock : public toolbox::Clock {
public:
    WallClock() { Timer.start(); }
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
    // Records the fractional milliseconds in Last but returns them truncated: 1234.7 ms is stored
    // as is and returned as 1234. windowSearch uses Last as the moment the engine last asked for
    // the time.
    uint32_t tickCount() const override
    {
        Last = Timer.nsecsElapsed() / 1e6;
        return uint32_t(Last);
    }
    // Reads the same timer as tickCount but leaves Last alone, so measuring the run does not move
    // the engine's last mark.
    double Now() const { return Timer.nsecsElapsed() / 1e6; }
    QElapsedTimer Timer;
    mutable double Last = 0;
};

// The longest time the event loop went without running a 2 ms timer.
class StallMeter {
public:
    // Each timeout records the gap since the previous one, and Longest keeps the largest gap.
    // Ticks at 10, 12 and 40 ms give gaps of 2 and 28, so Longest is 28. The first tick only sets
    // Previous, which starts at -1.
    StallMeter()
    {
        Timer.setInterval(2);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            const double now = Clock.nsecsElapsed() / 1e6;
            if (Previous >= 0 && now - Previous > Longest)
                Longest = now - Previous;
            Previous = now;
        });
        Clock.start();
        Timer.start();
    }
    double Longest = 0;

private:
    QTimer Timer;
    QElapsedTimer Clock;
    double Previous = -1;
};

// Handles events for at most 5 ms per round until the window reports that it is no longer
// searching.
void waitIdle(const TSourceExptForm &form)
{
    while (form.IsSearching())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Builds the same request that prepare puts into the window's controls: default extensions,
// subfolders and line numbers, plus auto-update when asked.
TSearchInfo request(const std::string &folder, const std::string &word, bool autoUpdate)
{
    TSearchInfo info;
    info.SearchText = word;
    info.FileSpec = folder;
    info.DefaultExts = "pas;pp;inc";
    info.Options = soSubDirs | soLineNumbers | (autoUpdate ? soAutoUpdate : 0);
    return info;
}

// Runs the search thread against a CountingView with no window, and times it from creation until
// QThread::finished is seen on the event loop.
double engineAlone(const std::string &folder, const std::string &word, bool autoUpdate, long &lines)
{
    CountingView view;
    QElapsedTimer t;
    t.start();
    auto *thread = new TSearchThread(request(folder, word, autoUpdate), view, nullptr);
    bool done = false;
    QObject::connect(thread, &QThread::finished, [&done] { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double took = t.nsecsElapsed() / 1e6;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the thread frees itself
    lines = view.Lines;
    return took;
}

// Counts the rows under each top-level row; the top-level rows themselves are not counted. Three
// top rows with 2, 0 and 5 children give 7.
long treeLines(const TSourceExptForm &form)
{
    long n = 0;
    const QAbstractItemModel *m = form.ResultModel();
    for (int r = 0; r < m->rowCount(); ++r)
        n += m->rowCount(m->index(r, 0));
    return n;
}

// All values are in milliseconds except Lines: Total runs from the click until the window is idle,
// AfterEngine from the engine's last clock query until idle, and Stall is the longest event-loop
// gap.
struct WindowRun {
    double Total, AfterEngine, Stall;
    long Lines;
};

// The clock may be null, as in cancelLatency and shots, where nothing is timed through the engine.
TSourceExptFormEnv environment(const std::string &dir, toolbox::ui::Dialogs &dialogs, const toolbox::Clock *clock)
{
    TSourceExptFormEnv env;
    env.IdeVersion = 3;
    env.Dialogs = &dialogs;
    env.WindowsDirectory = dir;
    env.Clock = clock;
    return env;
}

void prepare(TSourceExptForm &form, const std::string &folder, const std::string &word)
{
    form.DefaultExts = "pas;pp;inc";
    form.cbText->setEditText(QString::fromStdString(word));
    form.cbFileList->setEditText(QString::fromStdString(folder));
    form.cbSubDirs->setChecked(true);
    form.cbLineNos->setChecked(true);
}

// The window is shown and its events handled before the stall meter and the start time exist, so
// showing the window is not measured.
WindowRun windowSearch(const std::string &folder, const std::string &word, bool autoUpdate, bool expand)
{
    toolbox::testing::TempDir dir;
    toolbox::ui::ScriptedDialogs dialogs;
    WallClock clock;
    TSourceExptForm form(nullptr, environment(dir.path(), dialogs, &clock));
    prepare(form, folder, word);
    form.AutoUpdate = autoUpdate;
    form.ExpandList = expand;
    form.show();
    QCoreApplication::processEvents();
    StallMeter stall;
    const double start = clock.Now();
    form.SearchBtnClick();
    waitIdle(form);
    const double end = clock.Now();
    std::printf("  (window) searched\n");
    // If the engine last asked at 900 ms and the window was idle at 950 ms, AfterEngine is 50. If
    // tickCount was never called, Last stays 0 and the value equals end.
    return {end - start, end - clock.Last, stall.Longest, treeLines(form)};
}

// Starts a search, lets it run for 100 ms, then clicks CloseBtn and times how long the window
// takes to stop searching. The tree is counted at that point.
double cancelLatency(const std::string &folder, const std::string &word, long &linesAtStop)
{
    toolbox::testing::TempDir dir;
    toolbox::ui::ScriptedDialogs dialogs;
    TSourceExptForm form(nullptr, environment(dir.path(), dialogs, nullptr));
    prepare(form, folder, word);
    form.show();
    form.SearchBtnClick();
    QElapsedTimer t;
    t.start();
    // Events keep being handled during the 100 ms, so the window receives results while the search
    // runs.
    while (t.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    t.restart();
    form.CloseBtn->click();
    waitIdle(form);
    const double latency = t.nsecsElapsed() / 1e6;
    linesAtStop = treeLines(form);
    // A different status is only reported on stderr; the latency is still returned.
    if (form.StatusBarText() != QStringLiteral("Search cancelled"))
        std::fprintf(stderr, "unexpected status: %s\n", qPrintable(form.StatusBarText()));
    return latency;
}

// Pending paints are handled first, so the picture shows the window's current state. extra widens
// the grabbed area for a window that lies outside w, such as the hint.
void shoot(const QWidget &w, const QString &file, const QRect &extra = QRect())
{
    QCoreApplication::processEvents();
    QRect area = w.frameGeometry();
    if (extra.isValid())
        area = area.united(extra);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                       area.height());
    shot.save(file);
    std::printf("%s\n", qPrintable(file));
}

int shots(const QString &out, const std::string &folder, const std::string &word)
{
    toolbox::testing::TempDir dir;
    // The aliases written to trovix3.ini are what the properties window shows later in its alias
    // view.
    toolbox::testing::writeAll(dir.file("trovix3.ini"),
                               "[Aliases]\nrtl=" + folder + "/rtl\nfcl=" + folder + "/packages/fcl-base/src;" +
                                   folder + "/packages/fcl-base/src/*.inc\ncompiler=" + folder + "/compiler\n");
    toolbox::ui::ScriptedDialogs dialogs;
    THelpWindow help;
    uint16_t shortcut = 0x8072;
    TSourceExptFormEnv env = environment(dir.path(), dialogs, nullptr);
    env.Shortcut = [&] { return shortcut; };
    TSourceExptForm form(nullptr, env);
    TPropForm prop(nullptr, form);
    prepare(form, folder + "/rtl", word);
    form.cbWord->setChecked(true);
    form.resize(620, 520);
    form.move(40, 40);
    form.ShowAndRaise();
    form.SearchBtnClick();
    waitIdle(form);
    const QAbstractItemModel *m = form.ResultModel();
    // Expands top-level rows 0 and 2 when they exist, and makes child 1 of row 2 current when
    // there are more than two top-level rows.
    for (int r : {0, 2})
        if (r < m->rowCount())
            form.TV->expand(m->index(r, 0));
    if (m->rowCount() > 2)
        form.TV->setCurrentIndex(m->index(1, 0, m->index(2, 0)));
    shoot(form, out + "/search-window.png");

    help.ShowHelpFor(form.cbExpressions);
    // The hint's geometry is added because the hint can lie outside the form's frame.
    shoot(form, out + "/hint.png", help.geometry());
    help.HideHint();

    prop.move(80, 80);
    prop.show();
    prop.LoadAliasView();
    prop.ListView1->setCurrentItem(prop.ListView1->topLevelItem(0));
    shoot(prop, out + "/properties-aliases.png");
    prop.PageControl1->setCurrentWidget(prop.tsPreferences);
    shoot(prop, out + "/properties-preferences.png");
    prop.hide();

    TAboutBox about;
    about.move(100, 100);
    about.show();
    shoot(about, out + "/about.png");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Line buffering makes each result line appear as soon as it is printed, even when the output
    // goes to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A benchmark that hangs must not hold the machine: give up after two minutes.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::minutes(2));
        std::fprintf(stderr, "timed out\n");
        // _Exit ends the process without running destructors. Exit code 3 tells a timeout apart
        // from the usage error's 2.
        std::_Exit(3);
    }).detach();
    QString shotsDir;
    int i = 1;
    // --shots DIR must come first. For "prog --shots out src foo", argc is 5 and i becomes 3,
    // which leaves exactly two arguments.
    if (argc > 2 && std::strcmp(argv[1], "--shots") == 0) {
        shotsDir = QString::fromLocal8Bit(argv[2]);
        i = 3;
    }
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: %s [--shots DIR] FOLDER WORD\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[i], word = argv[i + 1];
    if (!shotsDir.isEmpty())
        return shots(shotsDir, folder, word);

    std::printf("search for \"%s\" in %s (pas;pp;inc, subdirectories, line numbers)\n", word.c_str(),
                folder.c_str());
    long warm = 0;
    // A warm-up run whose result is thrown away.
    engineAlone(folder, word, false, warm); // the files into the page cache
    const struct {
        bool AutoUpdate, Expand;
    } runs[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const auto &r : runs) {
        long peerLines = 0;
        // The engine-alone run for the same AutoUpdate setting comes just before each window run.
        // The printed factor is window over engine, so 1200 ms against 800 ms prints x1.50.
        const double peer = engineAlone(folder, word, r.AutoUpdate, peerLines);
        const WindowRun w = windowSearch(folder, word, r.AutoUpdate, r.Expand);
        std::printf("AutoUpdate %-3s ExpandList %-3s  engine alone %5.0f ms, %ld lines | window %5.0f ms (x%.2f), "
                    "%ld lines, tree complete %.0f ms after the engine's end, longest event-loop stall %.0f ms\n",
                    r.AutoUpdate ? "on" : "off", r.Expand ? "on" : "off", peer, peerLines, w.Total, w.Total / peer,
                    w.Lines, w.AfterEngine, w.Stall);
    }
    long lines = 0;
    const double cancel = cancelLatency(folder, word, lines);
    std::printf("Cancel after 100 ms: search ended %.1f ms after the click (%ld lines in the tree)\n", cancel, lines);
    return 0;
}
