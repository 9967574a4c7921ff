// The cost of showing results as they come: the same search run on its thread
// with an owner's event loop, with soAutoUpdate and without, over the Free
// Pascal sources. Prints the ratio of the two times (the hand-off's cost) for
// a rare and a very common word. The view only counts what it is given.
#include "trovix/searchthread.h"
#include "countingview.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace trovix;

namespace {

double Search(const std::string &tree, const char *word, bool autoUpdate, long &lines)
{
    TSearchInfo info;
    info.SearchText = word;
    info.FileSpec = tree;
    info.DefaultExts = "pas;pp;inc";
    info.Options = soSubDirs | soLineNumbers | soExpandList | (autoUpdate ? soAutoUpdate : 0);
    CountingView view;
    const auto start = std::chrono::steady_clock::now();
    auto *thread = new TSearchThread(info, view, nullptr);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    lines = view.Lines;
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string tree = argc > 1 ? argv[1] : "/usr/share/fpcsrc/";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::printf("%-12s %12s %12s %10s %10s\n", "word", "plain ms", "auto ms", "auto/plain", "lines");
    for (const char *word : {"TStringList", "end"}) {
        double plain = 1e300, autoUpdate = 1e300;
        long lines = 0, autoLines = 0;
        for (int r = 0; r < rounds; ++r) { // interleaved, so drift hits both alike
            plain = std::min(plain, Search(tree, word, false, lines));
            autoUpdate = std::min(autoUpdate, Search(tree, word, true, autoLines));
        }
        std::printf("%-12s %12.1f %12.1f %10.3f %10ld%s\n", word, plain, autoUpdate, autoUpdate / plain, lines,
                    lines == autoLines ? "" : "  (the two runs found different numbers)");
    }
    return 0;
}
