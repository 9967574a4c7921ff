// Throughput of the LZRW1/KH chunk codec beside LZ4 (fast mode, acceleration
// 1) and LZO1X-1, all on the same 32 KiB chunks of real pictures, in one run.
// Prints MB/s, compressed sizes and our speed as a ratio of LZ4's.
//
// usage: glyra_codec_bench CORPUS_DIR... [--rounds=N]
//        glyra_codec_bench CORPUS_DIR... --gbench [Google Benchmark options]
#include "glyra/lzrw.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lzo/lzo1x.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every file is cut into pieces of this size, with the remainder as a last, shorter piece: a
// 70000-byte file gives 32768, 32768 and 4464 bytes. The output buffers below are sized from it.
constexpr size_t kChunk = 32768;

// It is filled once by loadCorpus and then only read. bytes, the sum of all chunk sizes, is the
// numerator of every MB/s figure and the base of the size percentage.
struct Corpus {
    std::vector<std::string> chunks; // the pieces of every file, as records cut them
    size_t bytes = 0;
    size_t files = 0;
};

Corpus corpus;

// bound is the output capacity that compress needs for one chunk. The functions are plain
// pointers, so each lambda in the table must be captureless and can reach shared state only
// through globals such as lzoWork.
struct Codec {
    const char *name;
    size_t bound;
    // Returns the compressed size.
    size_t (*compress)(const uint8_t *src, size_t n, uint8_t *dst);
    // Returns the decoded size.
    size_t (*decompress)(const uint8_t *src, size_t m, uint8_t *dst);
};

// This is scratch memory for lzo1x_1_compress, shared by every call, so the LZO compressor must
// not run on two threads at once.
std::vector<uint8_t> lzoWork(LZO1X_1_MEM_COMPRESS);

const Codec codecs[] = {
    {"lzrw1kh", kChunk + 16,
     [](const uint8_t *s, size_t n, uint8_t *d) { return glyra::Compress(s, d, n); },
     [](const uint8_t *s, size_t m, uint8_t *d) { return glyra::Decompress(s, d, m); }},
    {"lz4-fast", size_t(LZ4_COMPRESSBOUND(kChunk)),
     [](const uint8_t *s, size_t n, uint8_t *d) {
         // Acceleration 1 is LZ4's default speed. The capacity passed here is the same bound as
         // the table entry, which matches the buffer encodeAll allocates.
         return size_t(LZ4_compress_fast(reinterpret_cast<const char *>(s), reinterpret_cast<char *>(d), int(n),
                                         LZ4_COMPRESSBOUND(kChunk), 1));
     },
     [](const uint8_t *s, size_t m, uint8_t *d) {
         // The decoder may write at most kChunk + 16 bytes, so every output buffer handed to it
         // must be at least that large.
         return size_t(LZ4_decompress_safe(reinterpret_cast<const char *>(s), reinterpret_cast<char *>(d), int(m),
                                           int(kChunk + 16)));
     }},
    {"lzo1x-1", kChunk + kChunk / 16 + 64 + 3,
     [](const uint8_t *s, size_t n, uint8_t *d) {
         // On return, out holds the compressed length.
         lzo_uint out = 0;
         lzo1x_1_compress(s, n, d, &out, lzoWork.data());
         return size_t(out);
     },
     [](const uint8_t *s, size_t m, uint8_t *d) {
         // For the safe decoder, out goes in as the capacity of dst and comes back as the decoded
         // length.
         lzo_uint out = kChunk + 16;
         // Decompression takes no work memory.
         lzo1x_decompress_safe(s, m, d, &out, nullptr);
         return size_t(out);
     }},
};

// Chunks are kept in corpus order, so chunks[i] decodes to corpus.chunks[i]; main relies on this
// in its round-trip check.
struct Encoded {
    std::vector<std::vector<uint8_t>> chunks;
    size_t bytes = 0;
};

// One buffer of codec.bound bytes is reused for every chunk, and each result is copied out trimmed
// to its m bytes.
Encoded encodeAll(const Codec &codec)
{
    Encoded e;
    std::vector<uint8_t> buf(codec.bound);
    for (const std::string &c : corpus.chunks) {
        const size_t m = codec.compress(reinterpret_cast<const uint8_t *>(c.data()), c.size(), buf.data());
        e.chunks.emplace_back(buf.begin(), buf.begin() + long(m));
        e.bytes += m;
    }
    return e;
}

void BM_Compress(benchmark::State &state, const Codec *codec)
{
    std::vector<uint8_t> buf(codec->bound);
    for (auto _ : state)
        for (const std::string &c : corpus.chunks)
            benchmark::DoNotOptimize(
                codec->compress(reinterpret_cast<const uint8_t *>(c.data()), c.size(), buf.data()));
    // The count is of uncompressed input bytes, so both benchmarks report rates on the same scale.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.bytes));
}

void BM_Decompress(benchmark::State &state, const Codec *codec)
{
    // Encoding happens before the timed loop, so it never counts in the decompression time.
    const Encoded encoded = encodeAll(*codec);
    std::vector<uint8_t> out(kChunk + 16 + 64);
    for (auto _ : state)
        for (const auto &c : encoded.chunks)
            benchmark::DoNotOptimize(codec->decompress(c.data(), c.size(), out.data()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.bytes));
}

using Clock = std::chrono::steady_clock;

// Seconds for one pass of fn over the corpus: the best of a few passes, each
// long enough to time.
template <class Fn>
double passTime(Fn &&fn)
{
    // Each of the three trials repeats fn until at least 0.05 s have passed. A 0.02 s pass thus
    // runs three times, for 0.06 / 3 = 0.02 s per pass, and the smallest per-pass time of the
    // trials wins.
    double best = 1e30;
    for (int k = 0; k < 3; ++k) {
        int passes = 0;
        const auto start = Clock::now();
        double elapsed;
        do {
            fn();
            ++passes;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < 0.05);
        best = std::min(best, elapsed / passes);
    }
    return best;
}

void loadCorpus(const std::vector<std::string> &dirs)
{
    std::vector<fs::path> files;
    for (const std::string &dir : dirs)
        for (const auto &e : fs::recursive_directory_iterator(dir)) {
            std::string ext = e.path().extension().string();
            // Extensions are lowercased, so ".BMP" matches as well.
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (e.is_regular_file() && (ext == ".bmp" || ext == ".ico"))
                files.push_back(e.path());
        }
    // Sorting fixes the chunk order, and with it the chunk index printed by a round-trip failure,
    // from run to run.
    std::sort(files.begin(), files.end());
    for (const fs::path &p : files) {
        std::ifstream in(p, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The loop stops at the first chunk shorter than kChunk. A file whose size is a multiple
        // of it therefore ends in an empty chunk: 65536 bytes gives 32768, 32768 and 0, and an
        // empty file gives one empty chunk.
        for (size_t pos = 0;; pos += kChunk) {
            const size_t n = std::min(kChunk, data.size() - pos);
            corpus.chunks.push_back(data.substr(pos, n));
            corpus.bytes += n;
            if (n < kChunk)
                break;
        }
        ++corpus.files;
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> dirs;
    std::vector<char *> benchArgs = {argv[0]};
    bool gbench = false;
    int rounds = 7;
    // --rounds takes at least 1, so a non-number yields 1. Any other "--" option is passed on to
    // Google Benchmark, and every other argument is a corpus directory.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gbench") == 0)
            gbench = true;
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--", 2) == 0)
            benchArgs.push_back(argv[i]);
        else
            dirs.push_back(argv[i]);
    }
    if (dirs.empty()) {
        std::fprintf(stderr, "usage: glyra_codec_bench CORPUS_DIR... [benchmark options]\n");
        return 2;
    }
    // lzo_init has to succeed before any LZO call.
    if (lzo_init() != LZO_E_OK)
        return 1;
    loadCorpus(dirs);
    if (corpus.bytes == 0) {
        std::fprintf(stderr, "no .bmp or .ico files found\n");
        return 2;
    }

    // Every codec must give its input back before it is timed.
    std::printf("corpus: %zu files, %zu chunks, %.2f MB\n", corpus.files, corpus.chunks.size(), corpus.bytes / 1e6);
    std::map<std::string, size_t> compressedBytes;
    for (const Codec &codec : codecs) {
        const Encoded e = encodeAll(codec);
        std::vector<uint8_t> out(kChunk + 16 + 64);
        for (size_t i = 0; i < e.chunks.size(); ++i) {
            const size_t n = codec.decompress(e.chunks[i].data(), e.chunks[i].size(), out.data());
            // Both the length and the bytes must match. The first chunk that fails ends the
            // program with exit code 1, before anything is timed.
            if (n != corpus.chunks[i].size() || std::memcmp(out.data(), corpus.chunks[i].data(), n) != 0) {
                std::fprintf(stderr, "%s: chunk %zu does not round-trip\n", codec.name, i);
                return 1;
            }
        }
        compressedBytes[codec.name] = e.bytes;
    }

    if (gbench) {
        for (const Codec &codec : codecs) {
            // Each benchmark gets a pointer into the static codecs array, which lives until the
            // program ends.
            benchmark::RegisterBenchmark((std::string("compress/") + codec.name).c_str(), BM_Compress, &codec);
            benchmark::RegisterBenchmark((std::string("decompress/") + codec.name).c_str(), BM_Decompress, &codec);
        }
        int benchArgc = int(benchArgs.size());
        benchmark::Initialize(&benchArgc, benchArgs.data());
        benchmark::RunSpecifiedBenchmarks();
        return 0;
    }

    // The codecs take turns, round after round, so that a busy moment of the
    // machine falls on all of them alike; each keeps its best round.
    constexpr size_t kCodecs = std::size(codecs);
    // Each codec's corpus is encoded once, before the rounds, and reused by every decompression
    // pass.
    std::vector<Encoded> encoded;
    for (const Codec &codec : codecs)
        encoded.push_back(encodeAll(codec));
    double compressRate[kCodecs] = {}, decompressRate[kCodecs] = {};
    // One buffer serves as the output of both directions. Its 35072 bytes exceed the largest bound
    // (LZO's 34883) and the decoder limit of 32784.
    std::vector<uint8_t> buf(kChunk + kChunk / 16 + 256);
    for (int round = 0; round < rounds; ++round)
        for (size_t c = 0; c < kCodecs; ++c) {
            const Codec &codec = codecs[c];
            const double tc = passTime([&] {
                for (const std::string &chunk : corpus.chunks)
                    benchmark::DoNotOptimize(
                        codec.compress(reinterpret_cast<const uint8_t *>(chunk.data()), chunk.size(), buf.data()));
            });
            const double td = passTime([&] {
                for (const auto &chunk : encoded[c].chunks)
                    benchmark::DoNotOptimize(codec.decompress(chunk.data(), chunk.size(), buf.data()));
            });
            // A rate is corpus bytes per second in millions: 10 MB in 0.02 s gives 500 MB/s.
            // Across rounds, only the highest rate is kept.
            compressRate[c] = std::max(compressRate[c], double(corpus.bytes) / tc / 1e6);
            decompressRate[c] = std::max(decompressRate[c], double(corpus.bytes) / td / 1e6);
        }

    std::printf("\n%-10s %14s %16s %12s\n", "codec", "compress MB/s", "decompress MB/s", "size");
    for (size_t c = 0; c < kCodecs; ++c)
        std::printf("%-10s %14.1f %16.1f %11.1f%%\n", codecs[c].name, compressRate[c], decompressRate[c],
                    100.0 * double(compressedBytes[codecs[c].name]) / double(corpus.bytes));
    // Indices 0, 1 and 2 follow the order of the codecs array (lzrw1kh, lz4-fast, lzo1x-1). A
    // ratio above 1 means lzrw1kh is the faster one.
    std::printf("\nlzrw1kh / lz4-fast: compression %.2fx (target 0.60), decompression %.2fx (target 0.40)\n",
                compressRate[0] / compressRate[1], decompressRate[0] / decompressRate[1]);
    std::printf("lzrw1kh / lzo1x-1:  compression %.2fx, decompression %.2fx\n", compressRate[0] / compressRate[2],
                decompressRate[0] / decompressRate[2]);
    return 0;
}
