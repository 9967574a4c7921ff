// Highlighting benchmark on a large real file: the Free Pascal compiler's
// sources (every .pas file of its folder, concatenated).
//
// 1. Whole process against whole process: tessaro-export (HTML) and KDE's
//    kate-syntax-highlighter (-s Pascal -f html) on the same files, run in
//    turn, time and peak memory: the sources, the same repeated to 50 MB,
//    and 5 MB of lines of nothing but ranges ('', {}, $, }{).
// 2. In process: a full highlight, then one keystroke at the top, middle and
//    end of the text (the edit hooks plus the lazy sweep of a screenful).
// 3. Lines that once made the passes quadratic, 5 MB each, as one line and as
//    the same text in 100-byte lines: a full highlight against 5 MB of the
//    ordinary source, and one keystroke in the middle.
//
// Usage: highlight_bench [--runs N] [--lines-only | --export-only] [FILE]   (FILE defaults to the concatenation)
// --lines-only: just the full highlights of ordinary source and the pathological lines.
// --export-only: just the whole-process rows.
#include "toolbox/highlight/oophilit.h"
#include "toolbox/atomicfile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace toolbox;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct ProcessRun {
    double seconds = -1;  // negative when it could not run or failed
    double peakMB = 0;    // its largest resident size
};

// Runs a program with its arguments (no shell): its wall time and peak
// memory. The peak is GNU time's: a child of this process would be charged
// with this process's own peak, which the kernel counts in at the exec.
ProcessRun runProcess(const std::vector<std::string> &command, const fs::path &tmp)
{
    const std::string peakFile = (tmp / "peak").string();
    std::vector<std::string> args{"/usr/bin/time", "-f", "%M", "-o", peakFile};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    auto t0 = Clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    const double t = seconds(Clock::now() - t0);
    return {t, std::atof(readFileBytes(peakFile).c_str()) / 1024.0};
}

std::string buildCorpus(const fs::path &dir, const fs::path &out)
{
    std::vector<fs::path> files;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".pas")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::string all;
    for (const fs::path &f : files)
        all += readFileBytes(f.string());
    writeFileAtomically(out.string(), all);
    return all;
}

// One keystroke: the memo's edit hooks, then the sweep and keyword pass of
// the screenful a view would draw around the caret.
double keystroke(MemoText &m, TextPos at, std::string_view text)
{
    auto t0 = Clock::now();
    TextPos end = m.insertText(at, text);
    for (int p = std::max(0, at.par - 25); p < std::min(m.paragraphCount(), at.par + 25); ++p)
        m.prepareParagraph(p);
    double t = seconds(Clock::now() - t0);
    m.deleteText(at, end);
    for (int p = std::max(0, at.par - 25); p < std::min(m.paragraphCount(), at.par + 25); ++p)
        m.prepareParagraph(p);
    return t;
}

// Median time of a full highlight of `text`, over `runs` runs.
double fullHighlight(TOOPHighlighter &h, const std::string &text, int runs)
{
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) {
        MemoText m;
        m.setHighlighter(&h);
        m.loadFromBytes(text);
        auto t0 = Clock::now();
        m.prepareAll();
        t.push_back(seconds(Clock::now() - t0));
    }
    return median(t);
}

void pathologicalLines(TOOPHighlighter &h, const std::string &source, int runs, bool keystrokes)
{
    const size_t size = 5'000'000;
    std::string ordinary;
    while (ordinary.size() < size)
        ordinary += source;
    ordinary.resize(ordinary.rfind('\n', size) + 1);
    const double tOrdinary = fullHighlight(h, ordinary, runs);
    std::printf("5 MB of ordinary source, full highlight, median of %d: %.3f s\n", runs, tOrdinary);
    const char *const units[] = {"x := 1 + $FF; begin end; ", "''", "{}", "$"};
    for (const char *unit : units) {
        std::string line;
        while (line.size() < size)
            line += unit;
        line.resize(size);
        std::string lines;
        lines.reserve(size + size / 50);
        for (size_t i = 0; i < size; i += 100) {
            lines.append(line, i, 100);
            lines += "\r\n";
        }
        for (const std::string *text : {&line, &lines}) {
            const bool single = text == &line;
            const double t = fullHighlight(h, *text, runs);
            std::printf("'%s' repeated, %s: %.3f s, RATIO to ordinary source: %.2f  (target <= 3)\n", unit,
                        single ? "one 5 MB line" : "100-byte lines", t, t / tOrdinary);
            if (!keystrokes)
                continue;
            // One keystroke in the middle, with a view's screenful around it.
            MemoText m;
            m.setHighlighter(&h);
            m.loadFromBytes(*text);
            m.prepareAll();
            const int par = m.paragraphCount() / 2;
            const TextPos at{par, m.paragraphLength(par) / 2};
            std::vector<double> k;
            for (int i = 0; i < (single ? 5 : 51); ++i)
                k.push_back(keystroke(m, at, "x"));
            std::printf("  keystroke 'x' in the middle: %.2f ms  (target < 10 ms)\n", median(k) * 1e3);
        }
    }
    // A comment closed and opened again on every line: each range's restore
    // state lies back before all the earlier lines.
    std::string text;
    while (text.size() < size)
        text += "}{\r\n";
    const double t = fullHighlight(h, "{" + text, runs);
    std::printf("'}{' lines (a comment over every line break), 5 MB: %.3f s, RATIO to ordinary source: %.2f  (target <= 3)\n",
                t, t / tOrdinary);
}

// tessaro-export and kate-syntax-highlighter in turn on one file: the
// medians of their times and peak memories. False when one failed.
bool exportRow(const std::string &name, const fs::path &file, const fs::path &tmp, int runs, double &ours,
               double &oursMB, double &kate, double &kateMB)
{
    const fs::path self = fs::canonical("/proc/self/exe").parent_path();
    std::vector<double> t, tm, k, km;
    for (int r = 0; r < runs; ++r) {
        const ProcessRun a =
            runProcess({(self / "tessaro-export").string(), "-o", (tmp / "ours.html").string(), file.string()}, tmp);
        const ProcessRun b = runProcess({"/usr/bin/kate-syntax-highlighter", "-s", "Pascal", "-f", "html", "-o",
                                         (tmp / "kate.html").string(), file.string()},
                                        tmp);
        if (a.seconds < 0 || b.seconds < 0) {
            std::fprintf(stderr, "highlight_bench: %s: a process failed (tessaro-export %.3f, kate-syntax-highlighter %.3f)\n",
                         name.c_str(), a.seconds, b.seconds);
            return false;
        }
        t.push_back(a.seconds);
        tm.push_back(a.peakMB);
        k.push_back(b.seconds);
        km.push_back(b.peakMB);
    }
    ours = median(t);
    oursMB = median(tm);
    kate = median(k);
    kateMB = median(km);
    std::printf("%s: tessaro-export %.3f s %.1f MB, kate-syntax-highlighter %.3f s %.1f MB\n", name.c_str(), ours, oursMB,
                kate, kateMB);
    return true;
}

// The whole-process rows: ordinary source as it is and repeated to 50 MB,
// then lines of nothing but ranges, against the peer and against ordinary
// source of the same size.
bool exportRows(const std::string &source, const std::string &file, const fs::path &tmp, int runs)
{
    double t, tm, k, km;
    std::printf("whole-file HTML export, medians of %d runs in turn:\n", runs);
    if (!exportRow("the sources", file, tmp, runs, t, tm, k, km))
        return false;
    std::printf("RATIO export speed (kate time / our time): %.2f x  (target >= 3)\n", k / t);
    std::string big;
    while (big.size() < 50'000'000)
        big += source;
    writeFileAtomically((tmp / "fpc-50.pas").string(), big);
    big = std::string();
    if (!exportRow("the sources repeated to 50 MB", tmp / "fpc-50.pas", tmp, runs, t, tm, k, km))
        return false;
    std::printf("RATIO export speed, 50 MB (kate time / our time): %.2f x  (target >= 3)\n", k / t);
    std::printf("RATIO export memory, 50 MB (ours / kate's): %.2f  (target <= 2, plus the longest line)\n", tm / km);
    fs::remove(tmp / "fpc-50.pas");

    const size_t size = 5'000'000;
    std::string ordinary;
    while (ordinary.size() < size)
        ordinary += source;
    ordinary.resize(ordinary.rfind('\n', size) + 1);
    writeFileAtomically((tmp / "ordinary.pas").string(), ordinary);
    double tOrdinary;
    if (!exportRow("5 MB of ordinary source", tmp / "ordinary.pas", tmp, runs, tOrdinary, tm, k, km))
        return false;
    struct Kind {
        const char *name, *unit;
        size_t lineLength;
    } kinds[] = {{"''", "''", 100}, {"{}", "{}", 100}, {"$", "$", 100}, {"}{", "}{", 2}};
    for (const Kind &kind : kinds) {
        std::string text = kind.lineLength == 2 ? "{" : "";
        while (text.size() < size) {
            for (size_t n = 0; n < kind.lineLength; n += std::strlen(kind.unit))
                text += kind.unit;
            text += "\r\n";
        }
        writeFileAtomically((tmp / "lines.pas").string(), text);
        const std::string name = "5 MB of '" + std::string(kind.name) + "' in " + std::to_string(kind.lineLength) + "-byte lines";
        if (!exportRow(name, tmp / "lines.pas", tmp, runs, t, tm, k, km))
            return false;
        std::printf("RATIO %s (kate time / our time): %.2f x  (target >= 1); to ordinary source: %.2f  (target <= 3)\n",
                    kind.name, k / t, t / tOrdinary);
    }
    fs::remove(tmp / "lines.pas");
    fs::remove(tmp / "ordinary.pas");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 3;
    bool linesOnly = false, exportOnly = false;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--lines-only")
            linesOnly = true;
        else if (a == "--export-only")
            exportOnly = true;
        else
            file = a;
    }
    fs::path tmp = fs::temp_directory_path() / ("highlight-bench-" + std::to_string(getpid()));
    fs::create_directories(tmp);
    std::string data;
    if (file.empty()) {
        fs::path dir = "/usr/share/fpcsrc/3.2.2/compiler";
        if (!fs::is_directory(dir)) {
            std::fprintf(stderr, "highlight_bench: %s not found (Debian package fpc-source-3.2.2)\n", dir.c_str());
            return 1;
        }
        file = (tmp / "fpc-compiler.pas").string();
        data = buildCorpus(dir, file);
    } else {
        data = readFileBytes(file);
    }
    size_t lines = size_t(std::count(data.begin(), data.end(), '\n'));
    std::printf("input: %s, %.1f MB, %zu lines\n", file.c_str(), double(data.size()) / 1e6, lines);

    TOOPHighlighter h;
    h.LoadEditorDesign();
    if (linesOnly) {
        pathologicalLines(h, data, runs, false);
        fs::remove_all(tmp);
        return 0;
    }

    // 1. Whole processes.
    if (!exportRows(data, file, tmp, runs)) {
        fs::remove_all(tmp);
        return 1;
    }
    if (exportOnly) {
        fs::remove_all(tmp);
        return 0;
    }

    // 2. In process.
    std::vector<double> full;
    MemoText m;
    m.setHighlighter(&h);
    for (int r = 0; r < runs; ++r) {
        m.loadFromBytes(data);
        auto t0 = Clock::now();
        m.prepareAll();
        full.push_back(seconds(Clock::now() - t0));
    }
    double tFull = median(full);
    std::printf("full highlight in process, median of %d: %.3f s\n", runs, tFull);
    {
        // A view opening the file at its end: the lazy sweep runs the
        // start/stop pass over everything above, keywords only where shown.
        MemoText v;
        v.setHighlighter(&h);
        v.loadFromBytes(data);
        auto t0 = Clock::now();
        for (int p = std::max(0, v.paragraphCount() - 50); p < v.paragraphCount(); ++p)
            v.prepareParagraph(p);
        double t = seconds(Clock::now() - t0);
        std::printf("first screen at the end of the file (lazy sweep): %.3f s, RATIO to the full highlight: %.2f\n", t,
                    t / tFull);
    }

    // A line of code (an assignment) at or after each place: typing there
    // re-parses it, and an opening brace turns the lines below into a comment.
    auto codeLineFrom = [&](int par) {
        for (int p = par; p < m.paragraphCount(); ++p)
            if (m.paragraphText(p).find(":=") != std::string_view::npos && m.stateAtChar(p, 0).context() == 0)
                return p;
        return par;
    };
    struct Place {
        const char *name;
        int par;
    } places[] = {{"top", codeLineFrom(0)},
                  {"middle", codeLineFrom(m.paragraphCount() / 2)},
                  {"end", codeLineFrom(m.paragraphCount() - 200)}};
    for (const Place &pl : places) {
        for (const char *key : {"x", "{"}) {
            std::vector<double> t;
            for (int i = 0; i < 101; ++i)
                t.push_back(keystroke(m, {pl.par, 0}, key));
            double k = median(t);
            std::printf("keystroke '%s' at the %s (line %d): %.1f us, RATIO to the full highlight: %.4f %%  (target < 1 %%)\n",
                        key, pl.name, pl.par + 1, k * 1e6, 100.0 * k / tFull);
        }
    }

    // 3. Pathological lines.
    pathologicalLines(h, data, runs, true);
    fs::remove_all(tmp);
    return 0;
}
