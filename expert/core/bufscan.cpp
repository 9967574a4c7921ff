// The skipping layer of the matcher. The state machine of bufsrch.cpp is reset
// at every line feed and after every recorded match, so each line is scanned
// from the same state. A line can only hold a match if it holds a run of bytes
// that every match must contain (the whole plain pattern, or a run of adjacent
// elements of an expression). We look for the rarest byte of that run with
// memchr or SIMD compares, check the run around it, and only then hand the
// whole line to the machine; line feeds in between are counted in bulk.
#include "trovix/bufsrch.h"
#include "textaccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TROVIX_AVX2 1
#endif

namespace trovix {

namespace {

constexpr uint8_t LF = 10;

// How common each byte is in Pascal sources, on a log scale (255: the most
// common); taken from the Free Pascal sources. Only the order matters.
constexpr uint8_t kByteRank[256] = {
    0,   1,   1,   0,   0,   0,   0,   1,   0,   96,  170, 0,   0,   1,   0,   0,   1,   1,   0,   0,   0,   1,
    0,   0,   1,   1,   0,   1,   0,   0,   1,   1,   217, 30,  56,  75,  146, 49,  9,   128, 149, 149, 140, 87,
    165, 152, 130, 123, 169, 151, 144, 129, 118, 116, 115, 107, 115, 119, 166, 169, 68,  135, 69,  16,  64,  146,
    120, 143, 135, 144, 133, 118, 106, 143, 91,  88,  135, 127, 133, 134, 141, 81,  140, 148, 148, 118, 112, 109,
    98,  93,  50,  87,  22,  87,  77,  153, 1,   174, 154, 162, 164, 192, 152, 149, 142, 172, 99,  116, 164, 148,
    177, 173, 151, 81,  177, 169, 183, 161, 135, 119, 125, 153, 89,  117, 20,  117, 13,  1,   1,   1,   1,   1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   66,  1,   1,   1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,
};

double SetFrequency(const std::array<bool, 256> &set)
{
    double f = 0;
    for (int b = 0; b < 256; ++b)
        if (set[b])
            f += std::exp2((kByteRank[b] - 255) / 16.0);
    return f;
}

// Counts line feeds in [p, e).
size_t CountLFSse2(const uint8_t *p, const uint8_t *e)
{
    size_t count = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8(LF);
    const __m128i zero = _mm_setzero_si128();
    while (e - p >= 64) {
        // byte counters may take 255 steps of at most 4 before they are summed
        __m128i acc = zero;
        int rounds = 0;
        while (e - p >= 64 && rounds < 63) {
            __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), lf);
            __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)), lf);
            __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32)), lf);
            __m128i d = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 48)), lf);
            acc = _mm_sub_epi8(acc, _mm_add_epi8(_mm_add_epi8(a, b), _mm_add_epi8(c, d)));
            p += 64;
            ++rounds;
        }
        const __m128i sums = _mm_sad_epu8(acc, zero);
        count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
    // the gaps between candidate lines are often short
    while (e - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        count += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))));
        p += 16;
    }
#endif
    for (; p < e; ++p)
        count += *p == LF;
    return count;
}

// First byte in [p, e) that is one of set[0..n), n from 2 to 4.
const uint8_t *FindAnySse2(const uint8_t *p, const uint8_t *e, const uint8_t *set, size_t n)
{
#if defined(__SSE2__)
    const __m128i s0 = _mm_set1_epi8(static_cast<char>(set[0]));
    const __m128i s1 = _mm_set1_epi8(static_cast<char>(set[1]));
    const __m128i s2 = _mm_set1_epi8(static_cast<char>(set[n > 2 ? 2 : 1]));
    const __m128i s3 = _mm_set1_epi8(static_cast<char>(set[n > 3 ? 3 : 1]));
    auto hits = [&](__m128i v) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s0), _mm_cmpeq_epi8(v, s1)),
                            _mm_or_si128(_mm_cmpeq_epi8(v, s2), _mm_cmpeq_epi8(v, s3)));
    };
    while (e - p >= 32) {
        const __m128i a = hits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        const __m128i b = hits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(a)) |
                              (static_cast<unsigned>(_mm_movemask_epi8(b)) << 16);
        if (mask)
            return p + __builtin_ctz(mask);
        p += 32;
    }
#endif
    for (; p < e; ++p)
        for (size_t i = 0; i < n; ++i)
            if (*p == set[i])
                return p;
    return nullptr;
}

#if TROVIX_AVX2
// The same two with 32-byte vectors, for processors that have them.
__attribute__((target("avx2"))) size_t CountLFAvx2(const uint8_t *p, const uint8_t *e)
{
    size_t count = 0;
    const __m256i lf = _mm256_set1_epi8(LF);
    const __m256i zero = _mm256_setzero_si256();
    while (e - p >= 128) {
        __m256i acc = zero;
        int rounds = 0;
        while (e - p >= 128 && rounds < 63) {
            const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), lf);
            const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32)), lf);
            const __m256i c = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 64)), lf);
            const __m256i d = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 96)), lf);
            acc = _mm256_sub_epi8(acc, _mm256_add_epi8(_mm256_add_epi8(a, b), _mm256_add_epi8(c, d)));
            p += 128;
            ++rounds;
        }
        const __m256i sums = _mm256_sad_epu8(acc, zero);
        count += static_cast<size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                     _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
    }
    return count + CountLFSse2(p, e);
}

__attribute__((target("avx2"))) const uint8_t *FindAnyAvx2(const uint8_t *p, const uint8_t *e, const uint8_t *set,
                                                            size_t n)
{
    const __m256i s0 = _mm256_set1_epi8(static_cast<char>(set[0]));
    const __m256i s1 = _mm256_set1_epi8(static_cast<char>(set[1]));
    const __m256i s2 = _mm256_set1_epi8(static_cast<char>(set[n > 2 ? 2 : 1]));
    const __m256i s3 = _mm256_set1_epi8(static_cast<char>(set[n > 3 ? 3 : 1]));
    auto hits = [&](__m256i v) __attribute__((target("avx2"))) {
        return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, s0), _mm256_cmpeq_epi8(v, s1)),
                               _mm256_or_si256(_mm256_cmpeq_epi8(v, s2), _mm256_cmpeq_epi8(v, s3)));
    };
    while (e - p >= 64) {
        const __m256i a = hits(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)));
        const __m256i b = hits(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32)));
        const uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(a)) |
                              (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(b))) << 32);
        if (mask)
            return p + __builtin_ctzll(mask);
        p += 64;
    }
    return FindAnySse2(p, e, set, n);
}

// The first start s in [s, lastStart] with buf[s + o1] one of set1[0..n1)
// and buf[s + o2] one of set2[0..n2) (n1, n2 from 1 to 4); -1 if none. Two
// bytes of a run tested together let far fewer candidates through than one.
__attribute__((target("avx2"))) ptrdiff_t FindPairAvx2(const uint8_t *buf, ptrdiff_t s, ptrdiff_t lastStart,
                                                        ptrdiff_t o1, const uint8_t *set1, size_t n1, ptrdiff_t o2,
                                                        const uint8_t *set2, size_t n2)
{
    auto byte = [](const uint8_t *set, size_t n, size_t k) { return static_cast<char>(set[k < n ? k : 0]); };
    const __m256i a0 = _mm256_set1_epi8(byte(set1, n1, 0)), a1 = _mm256_set1_epi8(byte(set1, n1, 1)),
                  a2 = _mm256_set1_epi8(byte(set1, n1, 2)), a3 = _mm256_set1_epi8(byte(set1, n1, 3));
    const __m256i b0 = _mm256_set1_epi8(byte(set2, n2, 0)), b1 = _mm256_set1_epi8(byte(set2, n2, 1)),
                  b2 = _mm256_set1_epi8(byte(set2, n2, 2)), b3 = _mm256_set1_epi8(byte(set2, n2, 3));
    // A start s + 31 <= lastStart keeps both loads inside the run's reach.
    while (s + 31 <= lastStart) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(buf + s + o1));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(buf + s + o2));
        const __m256i m1 = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, a0), _mm256_cmpeq_epi8(v, a1)),
                                           _mm256_or_si256(_mm256_cmpeq_epi8(v, a2), _mm256_cmpeq_epi8(v, a3)));
        const __m256i m2 = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(w, b0), _mm256_cmpeq_epi8(w, b1)),
                                           _mm256_or_si256(_mm256_cmpeq_epi8(w, b2), _mm256_cmpeq_epi8(w, b3)));
        const uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(m1, m2)));
        if (mask)
            return s + __builtin_ctz(mask);
        s += 32;
    }
    auto in = [](const uint8_t *set, size_t n, uint8_t b) { return std::memchr(set, b, n) != nullptr; };
    for (; s <= lastStart; ++s)
        if (in(set1, n1, buf[s + o1]) && in(set2, n2, buf[s + o2]))
            return s;
    return -1;
}

const bool HaveAvx2 = __builtin_cpu_supports("avx2");
#endif

size_t CountLF(const uint8_t *p, const uint8_t *e)
{
#if TROVIX_AVX2
    if (HaveAvx2)
        return CountLFAvx2(p, e);
#endif
    return CountLFSse2(p, e);
}

const uint8_t *FindAny(const uint8_t *p, const uint8_t *e, const uint8_t *set, size_t n)
{
#if TROVIX_AVX2
    if (HaveAvx2)
        return FindAnyAvx2(p, e, set, n);
#endif
    return FindAnySse2(p, e, set, n);
}

const uint8_t *FindInTable(const uint8_t *p, const uint8_t *e, const std::array<bool, 256> &table)
{
    for (; p < e; ++p)
        if (table[*p])
            return p;
    return nullptr;
}

} // namespace

void TSearchMatcher::BuildPrefilter()
{
    Kind = Filter::None;
    Main = RunFilter();
    Others.clear();
    const int len = static_cast<int>(PatternText.size());

    auto literalSet = [&](int c) {
        std::array<bool, 256> s{};
        for (int b = 0; b < 256; ++b)
            s[b] = b != LF && c >= 0 && Translate[b] == c;
        return s;
    };

    // Runs of adjacent elements that every match passes on consecutive bytes.
    std::vector<std::vector<std::array<bool, 256>>> runs(1);
    bool never = false;
    auto breakRun = [&] {
        if (!runs.back().empty())
            runs.emplace_back();
    };
    if (!Expression) {
        for (int i = 1; i <= len; ++i)
            runs.back().push_back(literalSet(Pat[i]));
    } else {
        int i = 1;
        while (i <= len && !never) {
            const int e = Pat[i];
            if (e >= 1 && e <= 15) {
                std::array<bool, 256> s{};
                for (int b = 0; b < 256; ++b)
                    s[b] = b != LF && ClassTable[e][Translate[b]];
                runs.back().push_back(s);
                ++i;
                continue;
            }
            switch (e) {
            case '$': {
                std::array<bool, 256> s{};
                s[13] = true;
                runs.back().push_back(s);
                ++i;
                break;
            }
            case '?': {
                std::array<bool, 256> s;
                s.fill(true);
                s[LF] = false;
                runs.back().push_back(s);
                ++i;
                break;
            }
            case '\\':
                if (i + 1 > len)
                    never = true;
                else
                    runs.back().push_back(literalSet(Pat[i + 1]));
                i += 2;
                break;
            case '^':
                breakRun();
                runs.back().push_back(literalSet(Pat[i + 1]));
                breakRun();
                i += 2;
                break;
            case '*':
                breakRun();
                if (i + 1 > len)
                    never = true;
                else if (Pat[i + 1] == '\\') {
                    never = i + 2 > len;
                    i += 3;
                } else {
                    i += 2;
                }
                break;
            case '+':
                if (i + 1 > len) {
                    never = true;
                } else if (Pat[i + 1] == '?') {
                    breakRun();
                    i += 2;
                } else {
                    const int op = Pat[i + 1] == '\\' ? (i + 2 > len ? -1 : Pat[i + 2]) : Pat[i + 1];
                    never = op < 0;
                    runs.back().push_back(literalSet(op));
                    breakRun();
                    i += Pat[i + 1] == '\\' ? 3 : 2;
                }
                break;
            default:
                runs.back().push_back(literalSet(e));
                ++i;
            }
        }
    }

    // Every element is passed by every match, so one that no byte can pass
    // means the pattern never matches.
    double best = 1e300;
    size_t bestRun = 0;
    for (size_t r = 0; r < runs.size() && !never; ++r)
        for (size_t j = 0; j < runs[r].size(); ++j) {
            const auto &s = runs[r][j];
            if (std::none_of(s.begin(), s.end(), [](bool m) { return m; })) {
                never = true;
                break;
            }
            const double f = SetFrequency(s);
            if (f < best) {
                best = f;
                bestRun = r;
            }
        }
    if (never) {
        Kind = Filter::Never;
        return;
    }
    if (best == 1e300)
        return; // nothing required: every line goes to the machine

    auto bytesOf = [](const std::array<bool, 256> &set) {
        std::vector<uint8_t> bytes;
        for (int b = 0; b < 256; ++b)
            if (set[b])
                bytes.push_back(static_cast<uint8_t>(b));
        return bytes;
    };
    // A run's filter, or false when its rarest element has too many bytes to
    // be worth a search of its own.
    auto makeFilter = [&](const std::vector<std::array<bool, 256>> &run, RunFilter &f) {
        f.Elems = run;
        double first = 1e300;
        for (size_t j = 0; j < run.size(); ++j)
            if (const double fr = SetFrequency(run[j]); fr < first) {
                first = fr;
                f.Offset = static_cast<ptrdiff_t>(j);
            }
        f.Seek = bytesOf(run[static_cast<size_t>(f.Offset)]);
        if (f.Seek.size() > 64)
            return false;
        // memchr for one rare byte is hard to beat; a set of bytes, or a
        // common byte, is better tested together with a second element.
        if (f.Seek.size() <= 4 && (f.Seek.size() > 1 || first > 0.02)) {
            double second = 1e300;
            for (size_t j = 0; j < run.size(); ++j) {
                const std::vector<uint8_t> bytes = bytesOf(run[j]);
                if (static_cast<ptrdiff_t>(j) == f.Offset || bytes.size() > 4)
                    continue;
                if (const double fr = SetFrequency(run[j]); fr < second) {
                    second = fr;
                    f.PairOffset = static_cast<ptrdiff_t>(j);
                    f.PairSeek = bytes;
                }
            }
        }
        return true;
    };
    if (!makeFilter(runs[bestRun], Main))
        return;
    for (size_t r = 0; r < runs.size(); ++r) {
        RunFilter other;
        if (r != bestRun && !runs[r].empty() && makeFilter(runs[r], other))
            Others.push_back(std::move(other));
    }
    Kind = Filter::Run;
}

ptrdiff_t TSearchMatcher::FindRun(const RunFilter &f, ptrdiff_t from, ptrdiff_t limit) const
{
    const ptrdiff_t len = static_cast<ptrdiff_t>(f.Elems.size());
    const ptrdiff_t lastStart = limit - len;
    auto whole = [&](ptrdiff_t start) {
        for (ptrdiff_t j = 0; j < len; ++j)
            if (!f.Elems[static_cast<size_t>(j)][Buf[start + j]])
                return false;
        return true;
    };
#if TROVIX_AVX2
    if (f.PairOffset >= 0 && HaveAvx2) {
        for (ptrdiff_t s = from; s <= lastStart; ++s) {
            s = FindPairAvx2(Buf, s, lastStart, f.Offset, f.Seek.data(), f.Seek.size(), f.PairOffset,
                             f.PairSeek.data(), f.PairSeek.size());
            if (s < 0)
                return -1;
            if (whole(s))
                return s;
        }
        return -1;
    }
#endif
    if (from > lastStart)
        return -1;
    const uint8_t *q = Buf + from + f.Offset;
    const uint8_t *const qEnd = Buf + lastStart + f.Offset + 1;
    while (q < qEnd) {
        const uint8_t *hit;
        if (f.Seek.size() == 1)
            hit = static_cast<const uint8_t *>(std::memchr(q, f.Seek[0], static_cast<size_t>(qEnd - q)));
        else if (f.Seek.size() <= 4)
            hit = FindAny(q, qEnd, f.Seek.data(), f.Seek.size());
        else
            hit = FindInTable(q, qEnd, f.Elems[static_cast<size_t>(f.Offset)]);
        if (!hit)
            return -1;
        const ptrdiff_t start = hit - Buf - f.Offset;
        if (whole(start))
            return start;
        q = hit + 1;
    }
    return -1;
}

ptrdiff_t TSearchMatcher::NextCandidate(ptrdiff_t from) const
{
    if (Kind == Filter::None)
        return from;
    return FindRun(Main, from, End + 1); // the terminating NUL may match
}

void TSearchMatcher::Begin()
{
    LineCounter = 1;
    FoundInFile = false;
}

TSearchMatcher::LineRun::How TSearchMatcher::ScanLines(bool expression)
{
    if (Kind == Filter::Never) {
        LineCounter += static_cast<int32_t>(CountLF(Buf, Buf + End + 1));
        return LineRun::Continue;
    }
    DirectText text{Buf};
    ptrdiff_t P = 0;
    while (P <= End) {
        if (StopSeen())
            return LineRun::Done;
        const ptrdiff_t c = NextCandidate(P);
        if (c < 0) {
            LineCounter += static_cast<int32_t>(CountLF(Buf + P, Buf + End + 1));
            return LineRun::Continue;
        }
        // The machine starts at the beginning of the candidate's line.
        ptrdiff_t ls = P;
        if (c > P)
            if (const void *lf = memrchr(Buf + P, LF, static_cast<size_t>(c - P)))
                ls = static_cast<const uint8_t *>(lf) - Buf + 1;
        LineCounter += static_cast<int32_t>(CountLF(Buf + P, Buf + ls));
        if (!Others.empty()) {
            const void *lf = std::memchr(Buf + c, LF, static_cast<size_t>(End + 1 - c));
            const ptrdiff_t le = lf ? static_cast<const uint8_t *>(lf) - Buf : End + 1;
            if (!std::all_of(Others.begin(), Others.end(), [&](const RunFilter &f) { return FindRun(f, ls, le) >= 0; })) {
                if (!lf)
                    return LineRun::Continue; // the last line
                ++LineCounter;
                P = le + 1;
                continue;
            }
        }
        const LineRun r = expression ? RunExpression(text, ls, true) : RunPlain(text, ls, true);
        if (r.Then == LineRun::CountRest) {
            if (r.Next <= End)
                LineCounter += static_cast<int32_t>(CountLF(Buf + r.Next, Buf + End + 1));
            return LineRun::CountRest;
        }
        // Done: the file is settled (a plain scan's first match with file
        // names only, or a stop), or its last line ran to the end; in a piece
        // that is not the last, the line feed at its end comes first.
        if (r.Then == LineRun::Done)
            return LineRun::Done;
        P = r.Next;
    }
    return LineRun::Continue;
}

void TSearchMatcher::ScanPlain()
{
    Begin();
    ScanLines(false);
}

void TSearchMatcher::ScanExpression()
{
    Begin();
    ScanLines(true);
}

TSearchMatcher::LineRun TSearchMatcher::ScanLongLine(TTextSource &source, int64_t start, int64_t size, char *window,
                                                     size_t capacity)
{
    PagedText text{source, reinterpret_cast<uint8_t *>(window), capacity, static_cast<ptrdiff_t>(size)};
    const ptrdiff_t savedEnd = End;
    End = static_cast<ptrdiff_t>(size); // the position that reads as the terminating NUL
    LineRun r;
    if (Kind == Filter::Never) {
        // No line can match: only its line feed counts.
        const ptrdiff_t lf = text.FindLF(start, End);
        r = lf < End ? LineRun{lf + 1, LineRun::Continue} : LineRun{End + 1, LineRun::Done};
        if (lf < End)
            ++LineCounter;
    } else {
        r = Expression ? RunExpression(text, start, true) : RunPlain(text, start, true);
    }
    End = savedEnd;
    return r;
}

void TSearchMatcher::ScanPieces(TTextSource &source, char *buffer, size_t capacity)
{
    Begin();
    const int64_t size = source.Size();
    const size_t room = capacity - 1; // one byte for the terminating NUL
    int64_t offset = 0;               // where buffer[0] lies in the text
    size_t held = 0;                  // bytes in the buffer
    bool countOnly = false;           // only line feeds are left to count
    for (;;) {
        const size_t want = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(room - held), size - offset - static_cast<int64_t>(held)));
        const size_t got = want ? source.ReadAt(offset + static_cast<int64_t>(held), buffer + held, want) : 0;
        held += got;
        const bool last = got < want || offset + static_cast<int64_t>(held) >= size;
        const uint8_t *const bytes = reinterpret_cast<const uint8_t *>(buffer);
        if (last) {
            buffer[held] = 0;
            SetBuffer(buffer, held);
            if (countOnly)
                LineCounter += static_cast<int32_t>(CountLF(bytes, bytes + held));
            else
                ScanLines(Expression);
            return;
        }
        const void *lf = memrchr(buffer, LF, held);
        if (lf) {
            // Up to and including the piece's last line feed: the machine
            // is reset there, so the next piece starts as the whole-text scan
            // would at that line.
            const size_t cut = static_cast<size_t>(static_cast<const char *>(lf) - buffer);
            SetBuffer(buffer, cut);
            if (countOnly) {
                LineCounter += static_cast<int32_t>(CountLF(bytes, bytes + cut + 1));
            } else {
                const LineRun::How how = ScanLines(Expression);
                if (how == LineRun::Done)
                    return;
                countOnly = how == LineRun::CountRest;
            }
            held -= cut + 1;
            std::memmove(buffer, buffer + cut + 1, held);
            offset += static_cast<int64_t>(cut + 1);
            continue;
        }
        // A line longer than the buffer, starting at buffer[0].
        if (countOnly) {
            offset += static_cast<int64_t>(held);
            held = 0;
            continue;
        }
        const LineRun r = ScanLongLine(source, offset, size, buffer, capacity);
        if (r.Then == LineRun::Done)
            return;
        if (r.Next > size)
            return; // the line ran to the end
        countOnly = r.Then == LineRun::CountRest;
        offset = r.Next;
        held = 0;
    }
}

} // namespace trovix
