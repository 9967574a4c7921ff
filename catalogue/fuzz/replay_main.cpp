// Runs a fuzz entry point over a corpus and then over random mutations of
// it for a few seconds: the fuzzers' smoke test in any build, with or
// without libFuzzer. Faults abort (and a sanitizer build reports them).
#include "fuzz_targets.h"

#include "glyra/datafile.h"
#include "glyra/lists.h"
#include "glyra/listio.h"
#include "glyra/lzrw.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace glyra;

namespace {

using Entry = int (*)(const uint8_t *, size_t);

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path &p, const std::string &data)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
}

// Applies one to eight random edits. Each edit picks its position afresh from the current length,
// so earlier inserts and erases never leave it out of range. An empty string can only grow,
// through an insert.
void mutate(std::string &s, std::mt19937 &rng)
{
    // Written in place of a random byte by case 1.
    static const uint8_t interesting[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x0C, 0x0F, 0x10,
                                          0x40, 0x7F, 0x80, 0xF0, 0xFF};
    const int count = int(rng() % 8) + 1;
    for (int k = 0; k < count; ++k) {
        const size_t pos = s.empty() ? 0 : rng() % s.size();
        switch (rng() % 7) {
        case 0:
            if (!s.empty())
                s[pos] = char(s[pos] ^ (1 << (rng() % 8)));
            break;
        case 1:
            if (!s.empty())
                s[pos] = char(interesting[rng() % sizeof interesting]);
            break;
        case 2:
            // Inserts a run of 1 to 8 copies of one random byte.
            s.insert(pos, std::string(rng() % 8 + 1, char(rng())));
            break;
        case 3:
            if (!s.empty())
                s.erase(pos, rng() % 16 + 1);
            break;
        case 4:
            // Always cuts to a strictly shorter length, from 0 to size - 1; for example, 10 bytes
            // keep between 0 and 9.
            s.resize(s.empty() ? 0 : rng() % s.size());
            break;
        case 5:
            if (!s.empty()) {
                // Duplicates up to 64 bytes starting at pos, clamped to the bytes that are left,
                // and inserts them anywhere from the front to the end.
                const size_t len = std::min<size_t>(rng() % 64 + 1, s.size() - pos);
                s.insert(rng() % (s.size() + 1), s.substr(pos, len));
            }
            break;
        default:
            if (!s.empty())
                s[pos] = char(rng());
            break;
        }
    }
}

// Writes seed corpora into the lzrw, list and record subfolders of out. For each picture file it
// writes the first 4096 bytes as a compressed chunk and the first 6000 bytes as an encoded record.
// It adds a few fixed chunks, one large record and two list images.
int makeSeeds(const fs::path &out, const fs::path &pictures)
{
    for (const char *sub : {"lzrw", "list", "record"})
        fs::create_directories(out / sub);
    auto chunk = [](const std::string &content) {
        // The buffer has 16 spare bytes beyond the content, as in the Lzrw target; only the m
        // bytes that Compress reports are kept.
        std::vector<uint8_t> buf(content.size() + 16);
        const size_t m = Compress(reinterpret_cast<const uint8_t *>(content.data()), buf.data(), content.size());
        return std::string(reinterpret_cast<const char *>(buf.data()), m);
    };
    int n = 0;
    std::vector<fs::path> files;
    for (const auto &e : fs::directory_iterator(pictures))
        if (KindFromExtension(e.path().string()) != TPictureKind::None)
            files.push_back(e.path());
    // Sorted so that the seeds and their names come out the same on every run, whatever the
    // directory order.
    std::sort(files.begin(), files.end());
    for (const fs::path &p : files) {
        const std::string bytes = readFile(p);
        const std::string head = bytes.substr(0, 4096);
        writeFile(out / "lzrw" / ("chunk-" + p.filename().string()), chunk(head));
        writeFile(out / "record" / ("record-" + p.filename().string()),
                  EncodeRecord(KindFromExtension(p.string()), bytes.substr(0, 6000)));
        ++n;
    }
    writeFile(out / "lzrw" / "run", chunk(std::string(5000, 'Z')));
    writeFile(out / "lzrw" / "copy", chunk("abcabcabcabcabcabcabcabcab"));
    writeFile(out / "record" / "full-piece", EncodeRecord(TPictureKind::Bitmap, std::string(32768, 'q')));

    // A list with edge cases: a 300-character name, a second AddBmp argument of 70000 (more than
    // 16 bits hold), an empty item name, a topic with no items and a negative value.
    TTopicList topics;
    topics.Add(std::make_unique<TTopic>("Icons"));
    topics.Topics(0)->AddBmp("a.ico", 4);
    topics.Topics(0)->AddBmp(std::string(300, 'n'), 70000);
    topics.Topics(0)->AddBmp("", 1000);
    topics.Add(std::make_unique<TTopic>(""));
    topics.Add(std::make_unique<TTopic>("Neg"));
    topics.Topics(2)->AddBmp("m", -40000);
    std::string image;
    ListWriter writer(image);
    topics.WriteData(writer);
    writeFile(out / "list" / "catalogue", image);
    writeFile(out / "list" / "empty", std::string("\x01\x00", 2));
    std::printf("seeds from %d pictures in %s\n", n, out.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // --make-seeds needs exactly two paths after it; any other use falls through to the replay
    // arguments.
    if (argc == 4 && std::strcmp(argv[1], "--make-seeds") == 0)
        return makeSeeds(argv[2], argv[3]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: glyra_fuzz_replay lzrw|list|record|bitmap|icon|metafile|metaplay CORPUS_DIR "
                             "[SECONDS [SEED]]\n"
                             "       glyra_fuzz_replay --make-seeds OUT_DIR PICTURES_DIR\n");
        return 2;
    }
    const std::string target = argv[1];
    Entry entry = target == "lzrw" ? glyra::fuzz::Lzrw
                  : target == "list" ? glyra::fuzz::ListFile
                  : target == "record" ? glyra::fuzz::Record
                  : target == "bitmap" ? glyra::fuzz::Bitmap
                  : target == "icon" ? glyra::fuzz::Icon
                  : target == "metafile" ? glyra::fuzz::Metafile
                  : target == "metaplay" ? glyra::fuzz::MetafilePlay
                                       : nullptr;
    if (!entry) {
        std::fprintf(stderr, "unknown target %s\n", target.c_str());
        return 2;
    }
    // atof yields 0 for text it cannot read, and then only the corpus replay runs.
    const double seconds = argc > 3 ? std::atof(argv[3]) : 2.0;
    // A fixed seed unless one is given (argument or GLYRA_FUZZ_SEED): a
    // failure found in a test run is found again.
    const char *seedText = argc > 4 ? argv[4] : std::getenv("GLYRA_FUZZ_SEED");
    // Parsed in base 10; text that is not a number gives seed 0.
    const uint32_t seed = seedText ? uint32_t(std::strtoul(seedText, nullptr, 10)) : 20261213u;

    std::vector<std::string> corpus;
    std::vector<fs::path> paths;
    // Only regular files are taken, and they are sorted, so the replay and the mutation sequence
    // depend on the seed alone.
    for (const auto &e : fs::directory_iterator(argv[2]))
        if (e.is_regular_file())
            paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path &p : paths) {
        corpus.push_back(readFile(p));
        // Each corpus file runs once unmutated before any mutation, so a crashing seed is reported
        // first.
        entry(reinterpret_cast<const uint8_t *>(corpus.back().data()), corpus.back().size());
    }
    // Checked after the replay, since the count is known only then; with no files there is nothing
    // to mutate.
    if (corpus.empty()) {
        std::fprintf(stderr, "empty corpus %s\n", argv[2]);
        return 2;
    }
    std::printf("%s: %zu corpus files replayed; mutating with seed %u for %.1f s\n", target.c_str(), corpus.size(),
                seed, seconds);
    std::fflush(stdout);

    std::mt19937 rng(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    double slowest = 0;
    // The clock is read only once per batch of 64 inputs, so a run can end up to one batch past
    // its deadline.
    while (std::chrono::steady_clock::now() < end) {
        for (int k = 0; k < 64; ++k, ++runs) {
            // A copy is taken from the corpus, so mutations never build up in the corpus itself.
            std::string input = corpus[rng() % corpus.size()];
            mutate(input, rng);
            // An exactly sized copy: a read past the input is a read past the allocation.
            std::vector<uint8_t> exact(input.begin(), input.end());
            const auto started = std::chrono::steady_clock::now();
            entry(exact.data(), exact.size());
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            slowest = std::max(slowest, took);
            // Hostile counts and sizes must not make one input take long.
            if (took > 5.0) {
                // The mutated input that was slow goes to slow-input in the working directory, and
                // the run fails with 1.
                writeFile("slow-input", input);
                std::fprintf(stderr, "%s: one input took %.1f s (saved as slow-input)\n", target.c_str(), took);
                return 1;
            }
        }
    }
    std::printf("%s: %ld mutated inputs, no fault; the slowest took %.3f s\n", target.c_str(), runs, slowest);
    return 0;
}
