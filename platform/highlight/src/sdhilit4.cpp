// Keyword lists, key lists and the keyword pass.
#include "toolbox/highlight/sdhilit4.h"

#include <algorithm>
#include <cstring>

namespace toolbox {

namespace {

inline uint8_t upAZ(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

std::string upperAZ(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        c = char(upAZ(uint8_t(c)));
    return r;
}

// Byte value that matches no keyword character in masked copies.
constexpr char kMasked = 5;

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

} // namespace

// ---------------------------------------------------------------------------
// TKeywordList

int TKeywordList::AddKeyword(std::string_view word, uint8_t options, uint8_t style, int16_t context, int16_t cursor,
                             uint32_t background, uint32_t foreground)
{
    Strings.emplace_back(word);
    auto f = std::make_unique<TKeywordFormat>();
    *f = TKeywordFormat{options, style, context, cursor, background, foreground};
    m_formats.push_back(std::move(f));
    Changed();
    return Count() - 1;
}

void TKeywordList::SetKeywordFormat(int i, const TKeywordFormat &format)
{
    if (i < 0 || i >= Count())
        throw EListError("List index out of bounds");
    if (!m_formats[size_t(i)])
        m_formats[size_t(i)] = std::make_unique<TKeywordFormat>();
    *m_formats[size_t(i)] = format;
}

TKeywordFormat TKeywordList::GetKeywordFormat(int i) const
{
    if (i < 0 || i >= Count())
        throw EListError("List index out of bounds");
    return m_formats[size_t(i)] ? *m_formats[size_t(i)] : TKeywordFormat{};
}

void TKeywordList::Delete(int i)
{
    if (i < 0 || i >= Count())
        throw EListError("List index out of bounds");
    Strings.erase(Strings.begin() + i);
    m_formats.erase(m_formats.begin() + i);
    Changed();
}

void TKeywordList::Clear()
{
    Strings.clear();
    m_formats.clear();
    Changed();
}

void TKeywordList::Assign(const TStringList &source)
{
    auto *src = dynamic_cast<const TKeywordList *>(&source);
    if (!src || src == this)
        return;
    BeginUpdate();
    Strings = src->Strings;
    m_formats.clear();
    for (const auto &f : src->m_formats)
        m_formats.push_back(f ? std::make_unique<TKeywordFormat>(*f) : nullptr);
    Changed();
    EndUpdate();
}

void TKeywordList::EndUpdate()
{
    if (m_updateCount > 0 && --m_updateCount == 0)
        Changed();
}

void TKeywordList::Changed()
{
    if (m_updateCount > 0)
        return;
    m_formats.resize(Strings.size());
    m_typed = Strings;
    m_upper.clear();
    MaxKeywordLength = 0;
    for (const std::string &w : Strings) {
        m_upper.push_back(upperAZ(w));
        MaxKeywordLength = std::max(MaxKeywordLength, int(w.size()));
    }
    Rebuilt();
}

// ---------------------------------------------------------------------------
// Lookup help for the keyword pass.
//
// A whole-word keyword made only of non-delimiter characters can match only a
// whole word of the window (a maximal run of non-delimiters): its edges must
// touch delimiters or the window's ends, and nothing inside it can. For such
// keywords the pass looks the window's words up in a table instead of
// searching the window once per keyword; the occurrences, their order and the
// masking between keywords stay those of the literal search.

struct TScopeDependantKeywordList::Lookup {
    std::vector<int> runId;        // scope run of each keyword (a new run where the scope changes)
    std::vector<uint8_t> wordPath; // 1: found through the word table
    std::vector<int> literal;      // keywords searched literally, in order
    std::unordered_map<std::string, std::vector<int>, StringHash, std::equal_to<>> caseless, exact;
    int maxWordLength = 0;
};

namespace detail {
// Marks of paragraph `par` at or after `off` are about to change.
void keywordMarksChanged(const MemoText *memo, int par, int off);
} // namespace detail

TScopeDependantKeywordList::TScopeDependantKeywordList() = default;
TScopeDependantKeywordList::~TScopeDependantKeywordList() = default;

const TScopeDependantKeywordList::Lookup &TScopeDependantKeywordList::buildLookup(const TCharSet &delimiters) const
{
    auto lk = std::make_unique<Lookup>();
    int n = Count();
    lk->runId.resize(size_t(n));
    lk->wordPath.resize(size_t(n));
    int run = 0;
    for (int k = 0; k < n; ++k) {
        if (k > 0 && ScopeOf(k) != ScopeOf(k - 1))
            ++run;
        lk->runId[size_t(k)] = run;
        const TKeywordFormat *f = FormatPtr(k);
        uint8_t opt = f ? f->Options : 0;
        const std::string &w = Strings[size_t(k)];
        bool eligible = (opt & koWholeWordsOnly) && !w.empty();
        for (char c : w)
            if (delimiters.contains(uint8_t(c)) || c == kMasked)
                eligible = false;
        lk->wordPath[size_t(k)] = eligible;
        if (!eligible) {
            lk->literal.push_back(k);
            continue;
        }
        lk->maxWordLength = std::max(lk->maxWordLength, int(w.size()));
        if (opt & koMatchCase)
            lk->exact[TypedWord(k)].push_back(k);
        else
            lk->caseless[UpperWord(k)].push_back(k);
    }
    m_lookup = std::move(lk);
    m_lookupDelimiters = delimiters;
    m_lookupValid = true;
    return *m_lookup;
}

// ---------------------------------------------------------------------------
// TStartStopKeyList

int TStartStopKeyList::AddStartStopKey(std::string_view startKey, std::string_view stopKey, uint8_t options,
                                       uint8_t style, int16_t context, int16_t cursor, uint32_t background,
                                       uint32_t foreground, bool endsAtLineEnd, uint8_t innerStyle,
                                       uint32_t innerBackground, uint32_t innerForeground, int32_t keyType,
                                       int32_t scope)
{
    if (keyType == 4 && (startKey.size() != 1 || stopKey.size() != 1))
        throw EStartStopKeyError("Invalid start-stop key");
    TStartStopKey k;
    k.Options = options;
    k.Style = style;
    k.Context = context;
    k.Cursor = cursor;
    k.Background = background;
    k.Foreground = foreground;
    // Lengths are kept in 8-bit mark fields; longer texts could not be marked.
    k.StartKey = (options & koMatchCase) ? std::string(startKey) : upperAZ(startKey);
    k.StopKey = (options & koMatchCase) ? std::string(stopKey) : upperAZ(stopKey);
    k.StartLength = uint16_t(k.StartKey.size());
    k.StopKeyLength = uint16_t(k.StopKey.size());
    k.EndsAtLineEnd = endsAtLineEnd;
    k.InnerStyle = innerStyle;
    k.InnerBackground = innerBackground;
    k.InnerForeground = innerForeground;
    k.KeyType = keyType;
    k.Scope = scope;
    m_keys.push_back(std::move(k));
    MaxStartLength = std::max<uint16_t>(MaxStartLength, uint16_t(startKey.size()));
    MaxStopLength = std::max<uint16_t>(MaxStopLength, uint16_t(stopKey.size()));
    if (endsAtLineEnd)
        MaxStopLength = std::max<uint16_t>(MaxStopLength, 2);
    Prepared = false;
    return Count() - 1;
}

const TStartStopKey &TStartStopKeyList::Key(int i) const
{
    if (i < 0 || i >= Count())
        throw EListError("List index out of bounds");
    return m_keys[size_t(i)];
}

TStartStopKey &TStartStopKeyList::Key(int i)
{
    if (i < 0 || i >= Count())
        throw EListError("List index out of bounds");
    return m_keys[size_t(i)];
}

void TStartStopKeyList::Clear()
{
    m_keys.clear();
    MaxStartLength = 0;
    MaxStopLength = 0;
    Prepared = false;
}

// ---------------------------------------------------------------------------
// The keyword pass

namespace {

struct Occurrence {
    int keyword;
    int offset;
    int length;
};

// Scratch buffers reused across paragraphs and calls; grown only when a
// longer window comes along.
struct KeywordScratch {
    std::string masked, upper;
    std::vector<std::pair<int, int>> words;  // start, length in the window
    std::vector<std::pair<int, int>> candidates;  // keyword, word index
    std::vector<int> visit;
    std::string key;
    std::vector<Occurrence> found;
    std::vector<MemoMark> marks;
};

thread_local KeywordScratch t_kw;

bool navBefore(const TPlusNavigator &a, int par, int off)
{
    return a.paragraph() != par ? a.paragraph() < par : a.offset() < off;
}

uint32_t withStopLength(MemoText &memo, uint32_t id, uint8_t stopLength)
{
    if (memo.state(id).StopLength == stopLength)
        return id;
    THighlightState s = memo.state(id);
    s.StopLength = stopLength;
    return memo.internState(s);
}

// Marks one keyword's occurrences (ascending, disjoint) in paragraph `par`.
// The result is that of marking them one after another with the memo's
// range-attributes service, but built in one merge over the line's marks:
// inserting into the middle of a long line's mark array once per keyword
// made a line of many keywords quadratic.
void markOccurrences(MemoText &memo, const TScopeDependantKeywordList &list, int par, const Occurrence *occ,
                     size_t count, std::vector<MemoMark> &out, TPlusNavigator &start, TPlusNavigator &end,
                     bool &appliedAny)
{
    const std::vector<MemoMark> &in = memo.paragraph(par).marks;
    const uint32_t startId = memo.paragraph(par).startState;
    const bool lastParagraph = par == memo.paragraphCount() - 1;
    const int L = memo.paragraphLength(par);
    // Marks before the last one ahead of the first occurrence stay as they
    // are: a few keywords at the end of a long line's marks do not copy all
    // of them. Otherwise the line's marks are built anew and swapped in.
    int firstAt = occ[0].offset;
    for (size_t k = 1; k < count; ++k)
        firstAt = std::min(firstAt, occ[k].offset);
    size_t keep = size_t(std::max(0, memo.marksLowerBound(par, firstAt) - 1));
    if (keep * 2 < in.size())
        keep = 0;
    out.clear();
    out.reserve(in.size() - keep + 2 * count);
    size_t r = keep;
    // A long line repeats a few states: each made state is kept by its source.
    uint32_t keyedS = UINT32_MAX, madeS = 0, keyedBefore = UINT32_MAX, madeBefore = 0;
    uint32_t keyedStop = UINT32_MAX, madeStop = 0;
    for (size_t k = 0; k < count; ++k) {
        const int a = occ[k].offset, b = a + occ[k].length;
        while (r < in.size() && int(in[r].offset) < a)
            out.push_back(in[r++]);
        // The state after the marks at a: a restore mark of the previous
        // occurrence (already in out), then the line's own marks at a.
        size_t atEnd = r;
        while (atEnd < in.size() && int(in[atEnd].offset) == a)
            ++atEnd;
        const uint32_t sId = atEnd > r ? in[atEnd - 1].state : !out.empty() ? out.back().state : startId;
        const THighlightState &s = memo.state(sId);
        if (s.level() >= 15)
            continue;  // no room on the scope stack: the text keeps its state
        if (s.level() >= 0) {
            // The last mark before a, back through earlier paragraphs.
            size_t j = out.size();
            while (j > 0 && int(out[j - 1].offset) >= a)
                --j;
            if (j > 0) {
                if (out[j - 1].state != keyedStop) {
                    keyedStop = out[j - 1].state;
                    madeStop = withStopLength(memo, keyedStop, 0);
                }
                out[j - 1].state = madeStop;
            }
            else
                for (int p = par - 1; p >= 0; --p)
                    if (!memo.paragraph(p).marks.empty()) {
                        memo.setMarkStopLength(p, int(memo.paragraph(p).marks.size()) - 1, 0);
                        break;
                    }
        }
        if (sId != keyedS) {
            const TKeywordFormat f = list.GetKeywordFormat(occ[k].keyword);
            THighlightState ns = s;
            ns.Style = uint8_t(f.Style | hsScoped | hsDynamic);
            ns.Level = int8_t(s.level() + 1);
            ns.Scopes[ns.Level] = int16_t(occ[k].keyword);
            ns.Background = f.Background;
            ns.Foreground = f.Foreground;
            ns.Context = f.Context;
            ns.Cursor = f.Cursor;
            ns.StartSpan = uint8_t(occ[k].length);
            ns.StopLength = uint8_t(occ[k].length);
            keyedS = sId;
            madeS = memo.internState(ns);
        }
        // The state just before b, read before the range is marked.
        size_t inside = atEnd;
        while (inside < in.size() && int(in[inside].offset) < b)
            ++inside;
        const uint32_t beforeId = inside > r ? in[inside - 1].state : !out.empty() ? out.back().state : startId;
        if (beforeId != keyedBefore) {
            THighlightState before = memo.state(beforeId);
            before.StartSpan = 0;
            keyedBefore = beforeId;
            madeBefore = memo.internState(before);
        }
        // The range's marks go, and marks at a; the new state rules from a and
        // the old one comes back at b, ahead of the marks standing there.
        while (!out.empty() && int(out.back().offset) >= a)
            out.pop_back();
        r = inside;
        out.push_back({uint32_t(a), madeS});
        if (!(lastParagraph && b >= L))
            out.push_back({uint32_t(b), madeBefore});
        if (navBefore(end, par, b))
            end.setParOffset(par, b);
        if (navBefore(start, par, b))
            start.setParOffset(par, b);
        appliedAny = true;
    }
    out.insert(out.end(), in.begin() + std::ptrdiff_t(r), in.end());
    if (keep == 0)
        memo.swapMarks(par, out);
    else
        memo.spliceMarks(par, int(keep), out);
}

} // namespace

void ScanKeywords(const TScopeDependantKeywordList &list, TPlusNavigator &start, TPlusNavigator &end,
                  const TCharSet &D)
{
    if (list.Count() == 0)
        return;
    MemoText &memo = *start.memo();
    const auto &lk = list.lookup(D);
    const int maxLen = list.MaxKeywordLength;
    KeywordScratch &S = t_kw;
    const int firstPar = start.paragraph();
    const int lastPar = end.paragraph();
    // The range as given: marking keywords moves start and end, but every
    // keyword of the window that ends at or after the range start counts,
    // however many come before it.
    const int startOff = start.offset();
    const int endOff = end.offset();
    bool appliedAny = false;

    for (int i = firstPar; i <= lastPar; ++i) {
        const std::string_view text = memo.paragraphText(i);
        const int L = int(text.size());
        // 1. The window.
        int skip = 0;
        if (i == firstPar && maxLen + 1 < startOff)
            skip = startOff - maxLen - 1;
        int winEnd = (i == lastPar) ? std::min(endOff + maxLen, L) : L;
        if (winEnd <= skip)
            continue;
        const int W = winEnd - skip;
        // The text itself is the window: nothing changes it during the search.
        const char *win = text.data() + skip;
        if (lk.literal.empty()) {
            // Only words can be keywords then, and a window of delimiters
            // (a line of brackets or quotes) holds none.
            int q = 0;
            while (q < W && D.contains(uint8_t(win[q])))
                ++q;
            if (q == W)
                continue;
        }
        S.found.clear();

        // Masked copy for one scope: characters outside the scope, and the
        // closing text before marks of dynamic states, read as kMasked.
        int copyRun = -1;
        bool haveUpper = false;
        auto buildMasked = [&](int scope) {
            S.masked.assign(win, size_t(W));
            char *mk = S.masked.data();
            const MemoParagraph &p = memo.paragraph(i);
            int mi = memo.marksLowerBound(i, skip);
            const THighlightState *run = mi > 0 ? &memo.state(p.marks[size_t(mi - 1)].state) : &memo.state(p.startState);
            int j = 0;
            const int nm = int(p.marks.size());
            while (j < W) {
                // Apply the marks standing before window character j.
                while (mi < nm && int(p.marks[size_t(mi)].offset) <= skip + j) {
                    const THighlightState &next = memo.state(p.marks[size_t(mi)].state);
                    // Where an element ends (the level drops: after a keyword
                    // or a range's stop text), its closing text is masked whole,
                    // so keywords of the same scope cannot match it again.
                    // Marks that open something (start, body and stop marks)
                    // end nothing, and their StopLength says nothing about the
                    // characters before them.
                    if (run->dynamic() && next.level() < run->level()) {
                        int h = run->StopLength;
                        for (int q = std::max(0, j - h); q < j; ++q)
                            mk[q] = kMasked;
                    }
                    run = &next;
                    ++mi;
                }
                int next = mi < nm ? std::min(W, int(p.marks[size_t(mi)].offset) - skip) : W;
                if ((run->context() & 0xFFF) != scope)
                    std::memset(mk + j, kMasked, size_t(std::max(0, next - j)));
                j = std::max(next, j + 1);
            }
            haveUpper = false;
        };
        auto maskTaken = [&](int q, int n) {
            std::memset(S.masked.data() + q, kMasked, size_t(n));
            if (haveUpper)
                std::memset(S.upper.data() + q, kMasked, size_t(n));
        };
        auto record = [&](int k, int q, int n) {
            S.found.push_back({k, skip + q, n});
            maskTaken(q, n);
        };

        // The window's words, for the keywords found through the word table.
        S.words.clear();
        S.candidates.clear();
        if (lk.maxWordLength > 0) {
            int q = 0;
            while (q < W) {
                while (q < W && D.contains(uint8_t(win[q])))
                    ++q;
                int b = q;
                while (q < W && !D.contains(uint8_t(win[q])))
                    ++q;
                int n = q - b;
                if (n == 0 || n > lk.maxWordLength)
                    continue;
                int wi = int(S.words.size());
                S.words.push_back({b, n});
                if (!lk.exact.empty()) {
                    auto it = lk.exact.find(std::string_view(win + b, size_t(n)));
                    if (it != lk.exact.end())
                        for (int k : it->second)
                            S.candidates.push_back({k, wi});
                }
                if (!lk.caseless.empty()) {
                    S.key.resize(size_t(n));
                    for (int t = 0; t < n; ++t)
                        S.key[size_t(t)] = char(upAZ(uint8_t(win[b + t])));
                    auto it = lk.caseless.find(std::string_view(S.key));
                    if (it != lk.caseless.end())
                        for (int k : it->second)
                            S.candidates.push_back({k, wi});
                }
            }
            std::sort(S.candidates.begin(), S.candidates.end());
        }
        // Keywords to visit, in list order: every literal one, and the word
        // keywords that have a word in this window.
        S.visit.clear();
        {
            size_t a = 0, c = 0;
            while (a < lk.literal.size() || c < S.candidates.size()) {
                int ka = a < lk.literal.size() ? lk.literal[a] : INT32_MAX;
                int kc = c < S.candidates.size() ? S.candidates[c].first : INT32_MAX;
                int k = std::min(ka, kc);
                S.visit.push_back(k);
                if (ka == k)
                    ++a;
                while (c < S.candidates.size() && S.candidates[c].first == k)
                    ++c;
            }
        }

        size_t cand = 0;
        for (int k : S.visit) {
            const int n = int(list.Strings[size_t(k)].size());
            const int scope = list.ScopeOf(k);
            // 2.1 A new masked copy where the scope changes.
            if (copyRun != lk.runId[size_t(k)]) {
                buildMasked(scope);
                copyRun = lk.runId[size_t(k)];
            }
            const TKeywordFormat *fp = list.FormatPtr(k);
            while (cand < S.candidates.size() && S.candidates[cand].first < k)
                ++cand;
            if (!fp || fp->Context == 0 || n == 0)
                continue;
            // 2.4 Range limits.
            int from = 0;
            if (i == firstPar && n < startOff - skip)
                from = startOff - skip - n;
            int E = (i == lastPar) ? endOff : L;
            int cut = std::clamp(n + E - skip, 0, W);

            if (lk.wordPath[size_t(k)]) {
                for (; cand < S.candidates.size() && S.candidates[cand].first == k; ++cand) {
                    auto [q, len] = S.words[size_t(S.candidates[cand].second)];
                    if (q < from || q + len > cut)
                        continue;
                    if (std::memchr(S.masked.data() + q, kMasked, size_t(len)))
                        continue;  // out of scope here, or taken by an earlier keyword
                    record(k, q, n);
                }
                continue;
            }
            // Literal search.
            const bool matchCase = fp->Options & koMatchCase;
            const bool whole = fp->Options & koWholeWordsOnly;
            const std::string &word = matchCase ? list.TypedWord(k) : list.UpperWord(k);
            if (!matchCase && !haveUpper) {
                S.upper = S.masked;
                for (char &ch : S.upper)
                    ch = char(upAZ(uint8_t(ch)));
                haveUpper = true;
            }
            const std::string &hay = matchCase ? S.masked : S.upper;
            int p = from;
            while (p + n <= cut) {
                const void *hit = memmem(hay.data() + p, size_t(cut - p), word.data(), size_t(n));
                if (!hit)
                    break;
                int q = int(static_cast<const char *>(hit) - hay.data());
                bool ok = true;
                if (whole) {
                    if (q > 0 && !D.contains(uint8_t(win[q - 1])))
                        ok = false;
                    if (q + n < W && !D.contains(uint8_t(win[q + n])))
                        ok = false;
                }
                if (ok)
                    record(k, q, n);
                p = q + n;
            }
        }
        // 3. The occurrences, keyword by keyword in the order found. They are
        // marked after the whole line was searched, so the masked copies of
        // every scope read the line's marks as they stood before the pass.
        if (!S.found.empty()) {
            int first = S.found.front().offset;
            for (const Occurrence &o : S.found)
                first = std::min(first, o.offset);
            detail::keywordMarksChanged(&memo, i, first);
        }
        for (size_t a = 0, b = 0; a < S.found.size(); a = b) {
            while (b < S.found.size() && S.found[b].keyword == S.found[a].keyword)
                ++b;
            markOccurrences(memo, list, i, S.found.data() + a, b - a, S.marks, start, end, appliedAny);
        }
        if (!S.found.empty()) {
            memo.layoutValid = false;
            memo.invalidateLivePositions(i);
        }
    }
    if (appliedAny)
        for (int i = firstPar; i <= lastPar; ++i)
            memo.invalidateLivePositions(i, i == start.paragraph() ? start.offset() : 0);
}

} // namespace toolbox
