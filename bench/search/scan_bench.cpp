// The matcher alone, in memory: the skipping scan against the byte-by-byte
// state machine it must agree with, on the Free Pascal sources. Prints the
// time ratio per search (below 1: the skipping scan is faster) and checks
// that both found the same.
#include "trovix/bufsrch.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace trovix;

namespace {

// Function-local static: the files are read once, on the first call, which main makes before any
// benchmark runs, so reading is never part of a timing.
std::vector<std::string> &Corpus()
{
    static std::vector<std::string> files = [] {
        std::vector<std::string> out;
        size_t total = 0;
        const char *root = std::getenv("TROVIX_BENCH_TREE");
        std::error_code ec;
        // The error_code overloads keep unreadable entries from throwing; the limit (96u << 20 =
        // 100,663,296 bytes) is checked before each entry, so the last file read may take the
        // total past it.
        for (auto it = std::filesystem::recursive_directory_iterator(root ? root : "/usr/share/fpcsrc", ec);
             it != std::filesystem::recursive_directory_iterator() && total < (96u << 20); it.increment(ec)) {
            const std::string ext = it->path().extension().string();
            // Only regular files ending in .pas, .pp or .inc count, compared case-sensitively.
            if (!it->is_regular_file(ec) || (ext != ".pas" && ext != ".pp" && ext != ".inc"))
                continue;
            // Binary mode keeps CR LF and any other bytes exactly as on disk.
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            out.push_back(ss.str());
            total += out.back().size();
        }
        return out;
    }();
    return files;
}

struct Search {
    const char *name;
    const char *text;
    uint8_t options;
} const kSearches[] = {
    {"plain", "TStringList", soCaseSensitive},
    {"case-insensitive", "writeln", 0},
    {"whole words", "Result", soCaseSensitive | soWholeWords},
    {"expression with a class", "Get[A-Z][a-z]", soCaseSensitive | soExpressions},
    {"common letter", "e", 0},
};

// Keyed by benchmark name, "name/skipping" or "name/reference", the same names the reporter
// records, so main can compare the pair.
std::map<std::string, int32_t> Found;

// Each timed iteration builds its own info, results and matcher, so no count is carried from one
// iteration to the next.
void RunScan(benchmark::State &state, const Search &s, bool reference)
{
    int64_t bytes = 0;
    int32_t matches = 0;
    for (auto _ : state) {
        TSearchInfo info;
        info.SearchText = s.text;
        info.Options = s.options;
        TSearchResults results;
        TSearchMatcher m(info, results);
        // Prepared once per iteration, then reused for every file through SetBuffer.
        m.Prepare();
        for (const std::string &f : Corpus()) {
            m.SetBuffer(f.c_str(), f.size());
            if (reference)
                (s.options & soExpressions) ? m.ScanExpressionReference() : m.ScanPlainReference();
            else
                m.Scan();
            // Bytes add up over all iterations, so SetBytesProcessed reports throughput over the
            // whole run.
            bytes += static_cast<int64_t>(f.size());
        }
        matches = info.MatchCount;
    }
    state.SetBytesProcessed(bytes);
    // Only the last iteration's count is stored.
    Found[std::string(s.name) + (reference ? "/reference" : "/skipping")] = matches;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The adjusted real time is the time per iteration in the benchmark's unit, milliseconds
        // here.
        for (const Run &r : runs)
            Times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char **argv)
{
    std::printf("corpus: %zu files\n", Corpus().size());
    for (const Search &s : kSearches) {
        // The lambda captures an element of the static array by reference, which stays valid while
        // the benchmarks run.
        benchmark::RegisterBenchmark((std::string(s.name) + "/skipping").c_str(),
                                     [&s](benchmark::State &st) { RunScan(st, s, false); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(s.name) + "/reference").c_str(),
                                     [&s](benchmark::State &st) { RunScan(st, s, true); })
            ->Unit(benchmark::kMillisecond);
    }
    // Called after registration so that command-line filters apply to the registered names;
    // filtered-out benchmarks have no time recorded.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-26s %16s %10s\n", "search", "skipping/machine", "same found");
    for (const Search &s : kSearches) {
        const std::string a = std::string(s.name) + "/skipping", b = std::string(s.name) + "/reference";
        // A search is left out unless both of its benchmarks ran.
        if (!reporter.Times.count(a) || !reporter.Times.count(b))
            continue;
        // Example: 40 ms skipping against 100 ms reference prints 0.400.
        std::printf("%-26s %16.3f %10s\n", s.name, reporter.Times[a] / reporter.Times[b],
                    Found[a] == Found[b] ? "yes" : "NO");
    }
    return 0;
}
