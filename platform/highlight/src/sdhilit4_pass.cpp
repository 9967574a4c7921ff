// The start/stop pass: finds ranges opened by start keys and closed by stop
// keys or the line end, nests them on the scope stack and carries the state
// forward only while it differs from what was stored before.
#include "toolbox/highlight/sdhilit4.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace toolbox {

namespace {

inline uint8_t upAZ(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

bool before(const TPlusNavigator &a, const TPlusNavigator &b) { return a < b; }

// The restore walk steps back from a range's start mark over marks of deeper
// levels. Where each new start overwrote the previous range's restore mark
// ('''' or {}{} on a line, or {, }{, }{ over lines) every walk would cross all
// the earlier ranges again; instead the last walk per target level is kept
// and a later walk that reaches its starting mark jumps to its result. A
// change of a mark or start state at or before that mark drops it. Walks are
// kept from one pass to the next (the lazy sweep parses one paragraph per
// pass): the memo calls the pass for an edited paragraph, or sweeps from
// above it, before it calls it for any later paragraph, so a pass starting at
// paragraph f drops the walks that started at f or below; a change in the
// number of paragraphs drops them all unless the memo says where it was made
// (ParagraphsChanged), and the keyword pass reports the marks it changes.
struct RestoreWalk {
    bool valid = false;
    int resultPar = 0, resultIndex = 0;  // where it stopped
    int endPar = 0, endIndex = 0;        // the last mark still as walked
    int endOffset = 0;

    // Whether a walk that reaches mark (p, i) goes on exactly as this one did.
    bool covers(int p, int i) const
    {
        return valid && (p > resultPar || (p == resultPar && i >= resultIndex)) &&
               (p < endPar || (p == endPar && i <= endIndex));
    }
};

struct RestoreWalks {
    const MemoText *memo = nullptr;
    int paragraphs = 0;
    // By target level + 1, a few each: an edit in a long line leaves the
    // walks before it, while those after it stop at the edit.
    static constexpr size_t kPerTarget = 4;
    std::array<std::array<RestoreWalk, kPerTarget>, kScopeDepth + 1> byTarget{};
    size_t used = 0;                    // targets from here on were never filled
    int lastPar = -1, lastOffset = -1;  // no walk ends after this place

    // Marks from (par, off) on may change. A walk keeps the marks before them:
    // an edit in a long line re-parses only from a little before the edit,
    // and the walks there still jump over the unchanged part before it.
    void touched(int par, int off)
    {
        if (par > lastPar || (par == lastPar && off > lastOffset))
            return;
        for (auto &slot : std::span(byTarget).first(used))
            for (RestoreWalk &w : slot) {
                if (!w.valid || w.endPar < par || (w.endPar == par && w.endOffset < off))
                    continue;
                const int keep = memo->marksLowerBound(par, off) - 1;
                if (keep >= 0 && (par > w.resultPar || (par == w.resultPar && keep >= w.resultIndex))) {
                    w.endPar = par;
                    w.endIndex = keep;
                    w.endOffset = int(memo->paragraph(par).marks[size_t(keep)].offset);
                } else {
                    w.valid = false;
                }
            }
    }
};

// What the pass keeps for one text between its runs: the restore walks, and
// whether a pass over the text is running (a pass is not entered again for
// the same text from inside itself).
struct PassCache final : MemoText::HighlighterCache {
    RestoreWalks walks;
    bool running = false;
};

PassCache *cacheOf(const MemoText &m) { return dynamic_cast<PassCache *>(m.highlighterCache()); }

PassCache &cacheFor(const MemoText &m)
{
    if (PassCache *c = cacheOf(m))
        return *c;
    auto fresh = std::make_unique<PassCache>();
    PassCache &c = *fresh;
    m.setHighlighterCache(std::move(fresh));
    return c;
}

// A line full of ranges: once its marks (8 or more) fill their array, the
// array is sized from the part parsed so far, instead of doubling (every
// doubling moves and touches the whole array again). Never less than doubled,
// so the growth stays geometric; an estimate far too high is trimmed at the
// line end. A long line's array also gets room for the keyword pass, which
// may add about as many marks again: pages reserved are not touched until
// used, while a bigger array later would be fresh memory that faults in page
// by page.
constexpr size_t kRoomyMarks = size_t(1) << 16;

// The capacity for a line of L bytes whose array of `have` marks is full, n
// marks being due up to offset `at`.
size_t grownMarkCapacity(size_t have, size_t n, size_t L, int at, bool roomForKeywords)
{
    const double expected = double(n) * double(L) / double(at);
    const double room = roomForKeywords && expected >= double(kRoomyMarks) ? 2.25 : 1.125;
    const size_t estimate = size_t(expected * room) + 8;
    return std::min(std::max(estimate, 2 * have), size_t(INT32_MAX / 2));
}

void growMarks(MemoText &m, int par, int off)
{
    const std::vector<MemoMark> &mk = m.paragraph(par).marks;
    const size_t n = mk.size();
    if (n < 8 || n != mk.capacity() || off <= 0)
        return;
    const size_t L = size_t(m.paragraphLength(par));
    m.reserveMarks(par, int(grownMarkCapacity(n, n, L, off, true) - n));
}

void trimMarks(MemoText &m, int par)
{
    const std::vector<MemoMark> &mk = m.paragraph(par).marks;
    if (mk.capacity() > (mk.size() >= kRoomyMarks ? 4 : 2) * mk.size() + 16) {
        std::vector<MemoMark> copy(mk.begin(), mk.end());
        m.swapMarks(par, copy);
    }
}

} // namespace

struct TScopeDependantStartStopKeyList::Pass {
    MemoText &memo;
    const TCharSet &D;
    RestoreWalks &walks;

    void touched(int par, int off) { walks.touched(par, off); }
    void touchedMarks(int par, int fromIndex)
    {
        const auto &mk = memo.paragraph(par).marks;
        if (size_t(fromIndex) < mk.size())
            touched(par, int(mk[size_t(fromIndex)].offset));
    }
};

namespace detail {

void keywordMarksChanged(const MemoText *memo, int par, int off)
{
    if (PassCache *c = cacheOf(*memo))
        c->walks.touched(par, off);
}

} // namespace detail

TScopeDependantStartStopKeyList::TScopeDependantStartStopKeyList() = default;
TScopeDependantStartStopKeyList::~TScopeDependantStartStopKeyList() = default;

void TScopeDependantStartStopKeyList::PrepareKeys(const TCharSet &D)
{
    for (TStartStopKey &k : m_keys) {
        bool whole = k.Options & koWholeWordsOnly;
        k.DelimBeforeStart = whole && !k.StartKey.empty() && !D.contains(uint8_t(k.StartKey.front()));
        k.DelimAfterStart = whole && k.KeyType != 4 && !k.StartKey.empty() && !D.contains(uint8_t(k.StartKey.back()));
        k.DelimBeforeStop = whole && !k.StopKey.empty() && !D.contains(uint8_t(k.StopKey.front()));
        k.DelimAfterStop = whole && !k.StopKey.empty() && !D.contains(uint8_t(k.StopKey.back()));
    }
    m_stopSets.assign(m_keys.size(), TCharSet{});
    m_symmetric.assign(m_keys.size(), 0);
    m_repeatStarts = TCharSet{};
    for (size_t ki = 0; ki < m_keys.size(); ++ki) {
        const TStartStopKey &k = m_keys[ki];
        m_symmetric[ki] = k.StartKey == k.StopKey;
        for (char c : k.StopKey)
            if (c != 0)
                m_stopSets[ki].include(uint8_t(c));
        if ((k.KeyType == 5 || (k.KeyType == 0 && k.StopKeyLength > 0)) && k.StartLength == 1) {
            m_repeatStarts.include(uint8_t(k.StartKey[0]));
            if (!(k.Options & koMatchCase) && k.StartKey[0] >= 'A' && k.StartKey[0] <= 'Z')
                m_repeatStarts.include(uint8_t(k.StartKey[0] + 32));
        }
    }
    // Which characters can begin a key, per scope: lets the scan skip text
    // where no key of the current context could start.
    m_scopeTables.clear();
    m_lastKnown = false;
    for (size_t ki = 0; ki < m_keys.size(); ++ki) {
        const TStartStopKey &k = m_keys[ki];
        auto it = std::find_if(m_scopeTables.begin(), m_scopeTables.end(),
                               [&](const ScopeTable &t) { return t.scope == k.Scope; });
        if (it == m_scopeTables.end()) {
            m_scopeTables.push_back({k.Scope, {}, {}, {}});
            it = m_scopeTables.end() - 1;
        }
        if (k.KeyType == 4) {
            uint8_t lo = uint8_t(k.StartKey[0]), hi = uint8_t(k.StopKey[0]);
            for (int c = lo; c <= hi; ++c)
                it->first[size_t(c)] = true;
            continue;
        }
        if (k.StartKey.empty())
            continue;
        uint8_t c = uint8_t(k.StartKey[0]);
        it->first[c] = true;
        if (!(k.Options & koMatchCase) && c >= 'A' && c <= 'Z')
            it->first[size_t(c + 32)] = true;
    }
    // Per byte, the keys whose first character can match it (the scan's own
    // test), so that the scan tries no others.
    for (ScopeTable &t : m_scopeTables) {
        for (int c = 0; c < 256; ++c) {
            t.from[size_t(c)] = uint32_t(t.keys.size());
            if (!t.first[size_t(c)])
                continue;
            for (size_t ki = 0; ki < m_keys.size(); ++ki) {
                const TStartStopKey &k = m_keys[ki];
                if (k.Scope != t.scope)
                    continue;
                const uint8_t f = (k.Options & koMatchCase) ? uint8_t(c) : upAZ(uint8_t(c));
                const bool may = k.KeyType == 4 ? f >= uint8_t(k.StartKey[0]) && f <= uint8_t(k.StopKey[0])
                                                : k.StartKey.empty() || f == uint8_t(k.StartKey[0]);
                if (may)
                    t.keys.push_back(int(ki));
            }
        }
        t.from[256] = uint32_t(t.keys.size());
    }
    Prepared = true;
}

const TScopeDependantStartStopKeyList::ScopeTable *TScopeDependantStartStopKeyList::tableFor(int32_t scope) const
{
    if (m_lastKnown && m_lastScope == scope)
        return m_lastTable;
    m_lastTable = nullptr;
    for (const ScopeTable &t : m_scopeTables)
        if (t.scope == scope) {
            m_lastTable = &t;
            break;
        }
    m_lastScope = scope;
    m_lastKnown = true;
    return m_lastTable;
}

// ---------------------------------------------------------------------------

bool TScopeDependantStartStopKeyList::FindStopKey(Pass &ps, TPlusNavigator &A, TPlusNavigator &C)
{
    MemoText &m = ps.memo;
    C.normalize();
    const int par = A.paragraph();
    const int idxA = A.markIndex();
    // States never move or change: a reference stays good as marks change.
    const THighlightState &s = idxA > 0 ? m.markState(par, idxA - 1) : m.startState(par);
    const std::string_view text = m.paragraphText(par);
    const int L = int(text.size());
    const int top = s.topKey();
    const TStartStopKey *K = (top >= 0 && top < Count()) ? &m_keys[size_t(top)] : nullptr;

    bool found = false;
    bool viaText = false;
    int stopEnd = -1;
    int Mpar = -1, Midx = -1;
    if (K) {
        // Leading edge.
        const int lbNominal = K->StopKeyLength + (K->DelimBeforeStop ? 1 : 0);
        int lb = lbNominal;
        bool lead = K->DelimBeforeStop;
        if (A.offset() < lb) {
            lb = A.offset();
            lead = false;
        }
        int ws = A.offset() - lb;
        // The opening text of the range is never part of its stop.
        if (idxA > 0) {
            Mpar = par;
            Midx = idxA - 1;
            const MemoMark &M = m.paragraph(par).marks[size_t(Midx)];
            int mEnd = std::min(int(M.offset) + m.state(M.state).StartSpan, L);
            if (ws < mEnd) {
                ws = mEnd;
                lead = false;
            }
        }
        // Trailing edge.
        const int la = K->StopKeyLength + (K->DelimAfterStop ? 1 : 0);
        int we = std::min(C.offset(), L) + la;
        bool trail = K->DelimAfterStop;
        if (we > L) {
            we = L;
            trail = false;
        }
        const int W = std::max(0, we - ws);
        const char *w = text.data() + ws;
        const bool matchCase = K->Options & koMatchCase;
        auto at = [&](int q) { return matchCase ? uint8_t(w[q]) : upAZ(uint8_t(w[q])); };

        if (K->KeyType == 0 || K->KeyType == 1) {
            const int n = K->StopKeyLength;
            if (n > 0) {
                const uint8_t first = uint8_t(K->StopKey[0]);
                const int qEnd = W - (trail ? 1 : 0) - n;
                for (int q = lead ? 1 : 0; q <= qEnd; ++q) {
                    if (at(q) != first)
                        continue;
                    int t = 1;
                    while (t < n && at(q + t) == uint8_t(K->StopKey[size_t(t)]))
                        ++t;
                    if (t < n)
                        continue;
                    if (K->DelimBeforeStop && q != 0 && !ps.D.contains(uint8_t(w[q - 1])))
                        continue;
                    if (K->DelimAfterStop && q + n != W && !ps.D.contains(uint8_t(w[q + n])))
                        continue;
                    found = viaText = true;
                    stopEnd = ws + q + n;
                    break;
                }
            }
        } else if (K->KeyType == 4 || K->KeyType == 5) {
            const uint8_t lo = uint8_t(K->StartKey[0]), hi = uint8_t(K->StopKey[0]);
            int q = 0;
            if (K->KeyType == 4)
                while (q < W && at(q) >= lo && at(q) <= hi)
                    ++q;
            else
                while (q < W && m_stopSets[size_t(top)].contains(at(q)))
                    ++q;
            // The line break is a character outside every span and set: a
            // number ends with its line and never runs on into the next one.
            if (q < W || ws + q == L) {
                found = viaText = true;
                stopEnd = ws + q;
            }
        }
        if (!found && K->EndsAtLineEnd && C.offset() >= L)
            found = true;
        if (viaText)
            C.setParOffset(par, stopEnd);
    }

    // Stale marks after A up to and including those at C: the range goes on
    // over them, or a new stop replaces them.
    bool changed = false;
    {
        const int from = idxA;
        int to = m.marksUpperBound(par, std::min(C.offset(), L));
        if (C.paragraph() == par && to > from) {
            ps.touchedMarks(par, from);
            m.deleteMarks(par, from, to);
            changed = true;
        }
    }
    if (found) {
        if (Mpar < 0) {
            // No mark before A in its paragraph: the range opened in an
            // earlier one (a comment over line breaks), at its last mark.
            for (int p = par - 1; p >= 0; --p)
                if (const std::vector<MemoMark> &mk = m.paragraph(p).marks; !mk.empty()) {
                    Mpar = p;
                    Midx = int(mk.size()) - 1;
                    break;
                }
        }
        // The restore state R: *rs with no start span; rId is its id when
        // *rs has none already (the plain state's is 0).
        static const THighlightState kPlain{};
        const THighlightState *rs = &kPlain;
        uint32_t rId = 0;
        if (Mpar >= 0) {
            const bool ranged = K->KeyType == 0 || K->KeyType == 1;
            // Mostly set already: the start mark was made with the key's stop length.
            if (const uint8_t stop = uint8_t(ranged ? K->StopKeyLength : 0); m.markState(Mpar, Midx).StopLength != stop)
                m.setMarkStopLength(Mpar, Midx, stop);
            uint32_t mState = m.markStateId(Mpar, Midx);
            if (Mpar < par)
                ps.touched(Mpar + 1, 0);
            for (int p = Mpar + 1; p <= par; ++p)
                m.setStartStateId(p, mState);
            // The restore state: the state before the range's start mark,
            // stepping back over marks of deeper levels.
            int rp = Mpar, ri = Midx;
            auto stateBefore = [&](int p, int idx) -> const THighlightState & {
                return idx > 0 ? m.markState(p, idx - 1) : m.startState(p);
            };
            const int target = s.level() - 1;
            decltype(&ps.walks.byTarget[0]) walks = nullptr;
            if (target >= -1 && target < kScopeDepth) {
                walks = &ps.walks.byTarget[size_t(target + 1)];
                ps.walks.used = std::max(ps.walks.used, size_t(target + 2));
            }
            RestoreWalk *via = nullptr;
            auto jump = [&] {
                // No walk ends in a later paragraph than lastPar.
                if (!walks || rp > ps.walks.lastPar)
                    return false;
                for (RestoreWalk &w : *walks)
                    if (w.covers(rp, ri) && w.resultPar < m.paragraphCount() &&
                        w.resultIndex < std::max<int>(1, int(m.paragraph(w.resultPar).marks.size()))) {
                        rp = w.resultPar;
                        ri = w.resultIndex;
                        via = &w;
                        return true;
                    }
                return false;
            };
            bool jumped = jump();
            const THighlightState *st = &stateBefore(rp, ri);
            while (!jumped && st->level() > target) {
                if (ri > 0)
                    --ri;
                else {
                    int p = rp - 1;
                    while (p >= 0 && m.paragraph(p).marks.empty())
                        --p;
                    if (p < 0)
                        break;
                    rp = p;
                    ri = int(m.paragraph(p).marks.size()) - 1;
                }
                jumped = jump();
                st = &stateBefore(rp, ri);
            }
            rs = st;
            rId = st->StartSpan == 0 ? (ri > 0 ? m.markStateId(rp, ri - 1) : m.paragraph(rp).startState) : ~0u;
            if (walks) {
                // The walk that this one ended through now reaches back from
                // M; otherwise it takes a place of its own.
                RestoreWalk *w = via;
                if (!w) {
                    // A free place, else the walk that reaches back least far.
                    w = &(*walks)[0];
                    for (RestoreWalk &e : *walks) {
                        if (!e.valid) {
                            w = &e;
                            break;
                        }
                        if (e.resultPar > w->resultPar || (e.resultPar == w->resultPar && e.resultIndex > w->resultIndex))
                            w = &e;
                    }
                }
                *w = {true, rp, ri, Mpar, Midx, int(m.paragraph(Mpar).marks[size_t(Midx)].offset)};
                if (Mpar > ps.walks.lastPar || (Mpar == ps.walks.lastPar && w->endOffset > ps.walks.lastOffset)) {
                    ps.walks.lastPar = Mpar;
                    ps.walks.lastOffset = w->endOffset;
                }
            }
        }
        if (K->KeyType == 1) {
            THighlightState stop = *rs;
            stop.Style = uint8_t(K->Style | hsScoped | hsDynamic);
            stop.Level = int8_t(rs->level() + 1);
            stop.Scopes[stop.Level] = s.Scopes[s.Level];
            stop.Background = K->Background;
            stop.Foreground = K->Foreground;
            stop.Cursor = K->Cursor;
            stop.Context = int16_t(K->Context + 0x4000);
            stop.StartSpan = uint8_t(K->StopKeyLength + (K->DelimBeforeStop ? 1 : 0));
            stop.StopLength = uint8_t(K->StopKeyLength);
            TPlusNavigator X(&m);
            X.setParOffset(par, std::max(0, C.offset() - K->StopKeyLength));
            ps.touched(par, X.offset());
            m.overwriteMark(X, stop);
        }
        ps.touched(C.paragraph(), C.offset());
        if (rId != ~0u) {
            m.overwriteMarkId(C, rId);
        } else {
            THighlightState R = *rs;
            R.StartSpan = 0;
            m.overwriteMark(C, R);
        }
        changed = true;
    }
    if (changed) {
        m.layoutValid = false;
        m.invalidateLivePositions(par, A.offset());
    }
    return found;
}

inline bool TScopeDependantStartStopKeyList::isBodyMark(const MemoText &m, int par, int index) const
{
    const THighlightState &s = m.markState(par, index);
    int k = s.topKey();
    return k >= 0 && k < Count() && m_keys[size_t(k)].KeyType == 1 && s.StartSpan == 0 &&
           s.Context == int16_t(m_keys[size_t(k)].Context + 0x2000);
}

// The first key of the table that matches at w[p], in a window of W bytes
// whose first lb come before A; -1 if none does.
inline int TScopeDependantStartStopKeyList::firstKeyAt(const ScopeTable &table, const char *w, int p, int lb, int W,
                                                      const TCharSet &D) const
{
    const uint8_t c0 = uint8_t(w[p]);
    for (uint32_t x = table.from[c0]; x < table.from[c0 + 1]; ++x) {
        const int ki = table.keys[size_t(x)];
        const TStartStopKey &K = m_keys[size_t(ki)];
        const int n = K.StartLength;
        if (p + n + (K.DelimAfterStart ? 1 : 0) <= lb || p + n > W)
            continue;
        const bool matchCase = K.Options & koMatchCase;
        if (K.KeyType == 4) {
            uint8_t c = matchCase ? uint8_t(w[p]) : upAZ(uint8_t(w[p]));
            if (c < uint8_t(K.StartKey[0]) || c > uint8_t(K.StopKey[0]))
                continue;
        } else {
            int t = 0;
            while (t < n && (matchCase ? uint8_t(w[p + t]) : upAZ(uint8_t(w[p + t]))) == uint8_t(K.StartKey[size_t(t)]))
                ++t;
            if (t < n)
                continue;
        }
        if (K.DelimBeforeStart && p != 0 && !D.contains(uint8_t(w[p - 1])))
            continue;
        if (K.DelimAfterStart && p + n < W && !D.contains(uint8_t(w[p + n])))
            continue;
        return ki;
    }
    return -1;
}

bool TScopeDependantStartStopKeyList::FindStartKey(Pass &ps, TPlusNavigator &A, TPlusNavigator &C)
{
    MemoText &m = ps.memo;
    A.normalize();
    const int par = A.paragraph();
    const MemoParagraph &P = m.paragraph(par);
    // A has passed every mark at its place; the pass has written at most a
    // few marks after it.
    const int nm = int(P.marks.size());
    const MemoMark *const marks = P.marks.data();  // erasing marks never moves the array
    int ia = nm;
    while (ia > 0 && int(marks[ia - 1].offset) > A.offset() && nm - ia < 8)
        --ia;
    if (ia > 0 && int(marks[ia - 1].offset) > A.offset())
        ia = m.marksUpperBound(par, A.offset());
    const THighlightState &s = ia > 0 ? m.markState(par, ia - 1) : m.startState(par);
    const std::string_view text = m.paragraphText(par);
    const int L = int(text.size());
    if (s.level() >= 15 || m_keys.empty() || L == 0)
        return false;
    const int lb = std::min(A.offset(), MaxStartLength + 1);
    const int cOff = std::min(C.offset(), L);
    const int la = std::min(L - cOff, MaxStartLength + 1);
    const int ws = A.offset() - lb;
    const int W = cOff - A.offset() + lb + la;
    const char *w = text.data() + ws;

    // The first mark at or after ws: a few steps back from A's.
    int mi = ia;
    for (int n = 0; mi > 0 && int(marks[mi - 1].offset) >= ws; ++n, --mi)
        if (n == 8) {
            mi = m.marksLowerBound(par, ws);
            break;
        }
    uint32_t ctxId = mi > 0 ? marks[mi - 1].state : P.startState;  // the state ctx is taken from
    int ctx = m.state(ctxId).context();
    const ScopeTable *table = tableFor(ctx);
    int tableCtx = ctx;
    const int pEnd = W - la;

    for (int p = 0; p <= pEnd; ++p) {
        // Follow the context through the marks met up to p.
        if (mi < nm && int(marks[mi].offset) <= ws + p) {
            while (mi < nm && int(marks[mi].offset) <= ws + p) {
                ctxId = marks[mi].state;
                ++mi;
            }
            ctx = m.state(ctxId).context();
            if (ctx != tableCtx) {
                table = tableFor(ctx);
                tableCtx = ctx;
            }
        }
        if (!table) {
            // No key lives in this context: jump to the next mark that can
            // change it (marks of the same state, as in $$$$, cannot).
            while (mi < nm && marks[mi].state == ctxId && int(marks[mi].offset) <= ws + pEnd)
                ++mi;
            if (mi >= nm)
                break;
            p = std::max(p, int(marks[mi].offset) - ws - 1);
            continue;
        }
        if (p >= W || !table->first[uint8_t(w[p])])
            continue;
        const int ki = firstKeyAt(*table, w, p, lb, W, ps.D);
        if (ki < 0)
            continue;
        const TStartStopKey &K = m_keys[size_t(ki)];
        const int n = K.StartLength;
        // The first matching key at the smallest p.
        const int Poff = ws + p;
        // The state after every mark at Poff: mi has passed them all.
        const THighlightState &sp = mi > 0 ? m.markState(par, mi - 1) : m.startState(par);
        const int t = sp.level();
        // A quote that closes the open range is not a new start.
        if (t >= 0 && sp.Scopes[t] == int16_t(ki | kKeyScopeBit) && K.StartLength == K.StopKeyLength &&
            K.StartKey == K.StopKey)
            continue;
        // Marks deeper in the window than at A could leave no room on the
        // scope stack: such a start is not taken.
        if (t + 1 >= kScopeDepth)
            continue;

        if (t + 1 > 0) {
            TPlusNavigator q(&m);
            q.setParOffset(par, Poff);
            if (m.findLastMarkBefore(q, true))
                m.setMarkStopLength(q.paragraph(), q.markIndex(), 0);
        }
        // Marks inside the start text, and one right after it, go.
        ps.touched(par, Poff);
        if (const std::vector<MemoMark> &mk = m.paragraph(par).marks;
            !mk.empty() && int(mk.back().offset) >= Poff + (n > 0 ? 1 : 0)) {
            int a = m.marksUpperBound(par, Poff);
            int b = m.marksLowerBound(par, Poff + n);
            for (int x = b - 1; x >= a; --x)
                if (m.state(mk[size_t(x)].state).Level >= 0)
                    m.deleteMarks(par, x, x + 1);
            int after = m.marksLowerBound(par, Poff + n);
            if (after < int(mk.size()) && int(mk[size_t(after)].offset) == Poff + n &&
                m.state(mk[size_t(after)].state).Level >= 0)
                m.deleteMarks(par, after, after + 1);
        }
        THighlightState st = sp;
        st.Style = uint8_t(K.Style | hsScoped | hsDynamic);
        st.Level = int8_t(t + 1);
        st.Scopes[t + 1] = int16_t(ki | kKeyScopeBit);
        st.Background = K.Background;
        st.Foreground = K.Foreground;
        st.Context = K.Context;
        st.Cursor = K.Cursor;
        st.StartSpan = uint8_t(n + (K.DelimAfterStart ? 1 : 0));
        st.StopLength = uint8_t(K.StopKeyLength);
        TPlusNavigator pos(&m);
        pos.setParOffset(par, Poff);
        // A body mark at P (the nested start text follows the enclosing
        // start text directly, as in asm{...}) stays: overwriting it would
        // lose the body, and the range's restore state would bring back
        // the start text's attributes instead of the body's. The marks at
        // P end at mi (nothing before it has changed since the scan).
        int first = mi;
        while (first > 0 && int(marks[first - 1].offset) == Poff)
            --first;
        if (first == mi || isBodyMark(m, par, first))
            m.insertMark(pos, st);
        else
            m.setMarkState(par, first, st);
        if (K.KeyType == 1) {
            THighlightState body = st;
            body.Style = uint8_t(K.InnerStyle | hsScoped | hsDynamic);
            body.Background = K.InnerBackground;
            body.Foreground = K.InnerForeground;
            body.Context = int16_t(K.Context + 0x2000);
            body.StartSpan = 0;
            TPlusNavigator bp(&m);
            bp.setParOffset(par, Poff + n);
            m.overwriteMark(bp, body);
        }
        m.invalidateLivePositions(par);
        C.setParOffset(par, Poff + n);
        return true;
    }
    return false;
}

// Runs like $$$$, '''''' or {}{}{}: a one-byte start whose range ends at once
// (a set that the next byte is not in, or a stop text right after it), then
// the same start again. Each round stops the range, restores the state before
// the run and opens the same range d bytes on. Once the marks behind A show
// that pattern (the restore walk ending at the mark before the last one), the
// round at A is checked as the pass would run it; a round d bytes on sees the
// same bytes in its windows (checked) and the same states, so it has the same
// effect: the last start mark gets the stop length and the same start mark is
// added.
int TScopeDependantStartStopKeyList::RepeatStarts(Pass &ps, TPlusNavigator &A, const TPlusNavigator &B, int maxRounds)
{
    MemoText &m = ps.memo;
    const int par = A.paragraph();
    int y = A.offset();
    const MemoParagraph &P = m.paragraph(par);
    int nm = int(P.marks.size());
    const int M1 = MaxStartLength + 1;  // how far the start search looks around A
    if (nm < 2 || int(P.marks[size_t(nm - 1)].offset) != y - 1 || y < M1 + 1)
        return 0;
    // The range opened at y - 1 by a one-byte start without delimiters.
    const uint32_t Xid = P.marks[size_t(nm - 1)].state;
    const THighlightState &X = m.state(Xid);
    const int k = X.topKey();
    if (X.level() != 0 || X.StartSpan != 1 || k < 0 || k >= Count())
        return 0;
    const TStartStopKey &K = m_keys[size_t(k)];
    if ((K.KeyType != 0 && K.KeyType != 5) || K.StartLength != 1 || K.DelimBeforeStart || K.DelimAfterStart ||
        K.DelimBeforeStop || K.DelimAfterStop || (K.KeyType == 0 && K.StopKeyLength == 0))
        return 0;
    const int e = K.KeyType == 0 ? K.StopKeyLength : 0;  // the stop text's length
    const int d = e + 1;
    const std::string_view text = m.paragraphText(par);
    const int L = int(text.size());
    const int end = std::min(B.offset(), L);
    if (y + e + M1 >= L || y + e + 1 >= end)
        return 0;
    // The stop at y: the byte is not in the set, or the stop text is there.
    const bool matchCase = K.Options & koMatchCase;
    auto fold = [&](int q) { return matchCase ? uint8_t(text[size_t(q)]) : upAZ(uint8_t(text[size_t(q)])); };
    if (K.KeyType == 5 && m_stopSets[size_t(k)].contains(fold(y)))
        return 0;
    for (int t = 0; t < e; ++t)
        if (fold(y + t) != uint8_t(K.StopKey[size_t(t)]))
            return 0;
    // Every mark from the one before the start search's window on is in the
    // range's context, where no key starts; the one before the last at the
    // range's level, so the restore walk steps over it.
    if (tableFor(X.context()) || m.state(P.marks[size_t(nm - 2)].state).level() < X.level())
        return 0;
    for (int j = nm - 2;; --j) {
        if (j < 0 || m.state(P.marks[size_t(j)].state).context() != X.context())
            return 0;
        if (int(P.marks[size_t(j)].offset) < y - M1)
            break;
    }
    // The last walk for this level ends at that mark and no walk reaches y.
    // The walk steps from the last mark to the one before it (no kept walk
    // takes it further from the last one) and there jumps through the first
    // kept walk for this level that reaches it; no walk reaches y.
    RestoreWalk *via = nullptr;
    for (RestoreWalk &w : ps.walks.byTarget[0]) {
        if (w.covers(par, nm - 1))
            return 0;
        if (!via && w.covers(par, nm - 2) && w.resultPar < m.paragraphCount() &&
            w.resultIndex < std::max<int>(1, int(m.paragraph(w.resultPar).marks.size())))
            via = &w;
    }
    if (!via)
        return 0;
    for (const auto &slot : std::span(ps.walks.byTarget).first(ps.walks.used))
        for (const RestoreWalk &w : slot)
            if (w.valid && (w.endPar > par || (w.endPar == par && w.endOffset >= y)))
                return 0;
    RestoreWalk &walk = *via;
    // The restore state, unscoped; the start search then finds key k first
    // at y + e and opens the same range with the same start state.
    THighlightState R = walk.resultIndex > 0 ? m.markState(walk.resultPar, walk.resultIndex - 1)
                                             : m.startState(walk.resultPar);
    R.StartSpan = 0;
    if (R.level() != -1)
        return 0;
    const ScopeTable *T = tableFor(R.context());
    const int Poff = y + e;
    if (!T || !T->first[uint8_t(text[size_t(Poff)])] ||
        firstKeyAt(*T, text.data() + (y - M1), M1 + e, M1, e + 2 * M1, ps.D) != k)
        return 0;
    THighlightState st = R;
    st.Style = uint8_t(K.Style | hsScoped | hsDynamic);
    st.Level = 0;
    st.Scopes[0] = int16_t(k | kKeyScopeBit);
    st.Background = K.Background;
    st.Foreground = K.Foreground;
    st.Context = K.Context;
    st.Cursor = K.Cursor;
    st.StartSpan = 1;
    st.StopLength = uint8_t(K.StopKeyLength);
    if (!(st == X))
        return 0;

    // How many rounds: the first is the one checked above; a later one sees
    // the last one's windows d bytes on.
    int rounds = 0;
    for (int q = y - M1, yr = y; rounds < maxRounds; ++rounds, yr += d) {
        if (rounds > 0) {
            if (yr + e + M1 >= L || yr + e + 1 >= end)
                break;
            q = std::max(q, yr - M1);
            while (q < yr + e + M1 && text[size_t(q)] == text[size_t(q - d)])
                ++q;
            if (q < yr + e + M1)
                break;
        }
    }
    if (rounds == 0)
        return 0;
    // Each round gives the last start mark its stop length and adds the same
    // start mark after it.
    m.setMarkStopLength(par, nm - 1, uint8_t(e));  // a set's range keeps none
    const uint32_t Zid = P.marks[size_t(nm - 1)].state;
    std::vector<MemoMark> mk;
    m.swapMarks(par, mk);
    if (mk.size() + size_t(rounds) > mk.capacity()) {
        // As growMarks does, without room for keywords: the run has no words.
        mk.reserve(grownMarkCapacity(mk.size(), mk.size() + size_t(rounds), size_t(L), y + rounds * d, false));
    }
    for (int r = 0; r < rounds; ++r)
        mk.push_back(MemoMark{uint32_t(y + e + r * d), r + 1 < rounds ? Zid : Xid});
    m.swapMarks(par, mk);
    walk.endPar = par;
    walk.endIndex = nm + rounds - 2;
    walk.endOffset = y + (rounds - 1) * d - 1;
    if (par > ps.walks.lastPar || (par == ps.walks.lastPar && walk.endOffset > ps.walks.lastOffset)) {
        ps.walks.lastPar = par;
        ps.walks.lastOffset = walk.endOffset;
    }
    y += rounds * d;
    m.layoutValid = false;
    m.invalidateLivePositions(par);
    A.setParOffset(par, y);
    A.normalize();
    return rounds;
}

// ---------------------------------------------------------------------------

void TScopeDependantStartStopKeyList::ScanStartStopKeys(TPlusNavigator &start, TPlusNavigator &end, const TCharSet &D)
{
    scan(start, end, D, false);
}

int TScopeDependantStartStopKeyList::ScanStartStopSpan(TPlusNavigator &start, int endOff, const TCharSet &D)
{
    TPlusNavigator end(start.memo());
    end.setParOffset(start.paragraph(), std::clamp(endOff, start.offset(), start.paragraphLength()));
    return scan(start, end, D, true);
}

int TScopeDependantStartStopKeyList::RestartOffset(const MemoText &m, int par, int off) const
{
    // The first mark at its offset (a body mark ahead of a nested start is
    // not), that opens a range or a keyword: the pass had a round there, with
    // the marks before it as they are.
    const std::vector<MemoMark> &mk = m.paragraph(par).marks;
    for (int i = m.marksUpperBound(par, off) - 1; i >= 0; --i) {
        const MemoMark &x = mk[size_t(i)];
        if (i > 0 && mk[size_t(i - 1)].offset == x.offset)
            continue;
        const THighlightState &s = m.state(x.state);
        const int lv = s.level();
        if (lv < 0 || lv >= kScopeDepth || s.StartSpan == 0)
            continue;
        // A start right where the range before it stopped was found in the
        // round that found the stop: from there the pass would not know that
        // the range before had closed.
        if (i > 0) {
            const MemoMark &p = mk[size_t(i - 1)];
            const int stop = m.state(p.state).StopLength;
            if (stop > 0 && int(p.offset) + stop >= int(x.offset))
                continue;
        }
        if (s.Scopes[lv] >= 0)
            return int(x.offset);
        const int k = s.topKey();
        if (k < Count()) {
            const TStartStopKey &K = m_keys[size_t(k)];
            if (s.Context == K.Context && s.StartSpan == K.StartLength + (K.DelimAfterStart ? 1 : 0))
                return int(x.offset);
        }
    }
    return 0;
}

void TScopeDependantStartStopKeyList::MarksReplaced(const MemoText &memo, int par, int off)
{
    PassCache *c = cacheOf(memo);
    if (c && c->walks.paragraphs == memo.paragraphCount())
        c->walks.touched(par, off);
}

void TScopeDependantStartStopKeyList::ParagraphsChanged(const MemoText &memo, int par, int off, int delta)
{
    // Walks reaching past the place are cut back before it; the ones left
    // lie wholly before it, where no paragraph moved, and stay usable (a split
    // 5 MB line would otherwise be walked back over at its first stop).
    PassCache *c = cacheOf(memo);
    if (!c || c->walks.paragraphs + delta != memo.paragraphCount())
        return;
    RestoreWalks &walks = c->walks;
    walks.touched(par, off);
    walks.paragraphs = memo.paragraphCount();
    if (walks.lastPar > par || (walks.lastPar == par && walks.lastOffset > off)) {
        walks.lastPar = par;
        walks.lastOffset = off;
    }
}

int TScopeDependantStartStopKeyList::scan(TPlusNavigator &start, TPlusNavigator &end, const TCharSet &D, bool span)
{
    if (!start.memo())
        return -1;
    MemoText &m = *start.memo();
    PassCache &cache = cacheFor(m);
    if (cache.running)
        return -1;
    if (!Prepared || m_stopSets.size() != m_keys.size())
        PrepareKeys(D);
    TPlusNavigator A(&m), B(&m), C(&m);
    // Whatever way the pass ends, even by an exception (a failed allocation),
    // the text takes no further passes for running and keeps no scratch
    // positions; a pass cut short also leaves walks that may no longer hold.
    struct Guard {
        MemoText &m;
        PassCache &cache;
        int liveBefore;
        bool finished = false;
        ~Guard()
        {
            m.truncateLivePositions(liveBefore);
            cache.running = false;
            if (!finished)
                cache.walks = RestoreWalks{};
        }
    } guard{m, cache, m.livePositionCount()};
    cache.running = true;
    m.addLivePosition(&A);
    m.addLivePosition(&B);
    m.addLivePosition(&C);
    RestoreWalks &walks = cache.walks;
    Pass ps{m, D, walks};
    if (walks.memo != &m || walks.paragraphs != m.paragraphCount()) {
        walks = RestoreWalks{};
        walks.memo = &m;
        walks.paragraphs = m.paragraphCount();
    }
    walks.touched(start.paragraph(), start.offset());

    const int finalPar = m.paragraphCount() - 1;
    int first = start.paragraph();
    int last = end.paragraph();
    A.assign(start);
    B.assign(start);
    auto topKeyEndsAtLineEnd = [&](const THighlightState &st) {
        int k = st.topKey();
        return k >= 0 && k < Count() && m_keys[size_t(k)].EndsAtLineEnd;
    };
    auto topKeyIsNumber = [&](const THighlightState &st) {
        int k = st.topKey();
        return k >= 0 && k < Count() && (m_keys[size_t(k)].KeyType == 4 || m_keys[size_t(k)].KeyType == 5);
    };
    auto topKeySymmetric = [&](const THighlightState &st) {
        int k = st.topKey();
        return k >= 0 && k < Count() && m_symmetric[size_t(k)];
    };

    // Each cycle either ends the pass or closes a range at a line end (one
    // level less) or runs on to the paragraph end, so a few cycles suffice;
    // the bound only guards against a key set that would never settle.
    int spanEnd = -1;
    for (int cycle = 0; cycle < 4 * kScopeDepth + 8; ++cycle) {
        if (end.atParagraphEnd() && end.paragraph() != finalPar)
            m.comparisonState = m.startState(end.paragraph() + 1);
        for (int i = first; i <= last; ++i) {
            if (i > first)
                A.setParOffset(i, 0);
            // Only a paragraph parsed from its start has an array sized by
            // this pass; one re-parsed at its end keeps the room it has.
            const bool fromStart = A.offset() == 0 || A.paragraph() != i;
            if (i == last)
                B.assign(end);
            else
                B.setParOffset(i, m.paragraphLength(i));
            const int L = m.paragraphLength(i);
            // Every round moves A forward or closes a range; the bound keeps a
            // pathological key set from looping.
            int rounds = 4 * (L + 2) + 4 * kScopeDepth;
            do {
                if (rounds > 2 && A.paragraph() == i && B.paragraph() == i) {
                    const MemoParagraph &P = m.paragraph(i);
                    const int y = A.offset();
                    if (!P.marks.empty() && int(P.marks.back().offset) == y - 1 && y < L &&
                        m_repeatStarts.contains(uint8_t(P.text[size_t(y - 1)])))
                        rounds -= RepeatStarts(ps, A, B, rounds - 2);
                }
                C.assign(B);
                if (FindStopKey(ps, A, C))
                    m.layoutValid = false;
                if (FindStartKey(ps, A, C)) {
                    m.layoutValid = false;
                    const bool atEnd = C.atParagraphEnd();
                    if (atEnd || C.samePlace(B)) {
                        const THighlightState &sc = C.state();
                        if (atEnd && topKeyEndsAtLineEnd(sc))
                            m.comparisonState.Style = 0;  // the range still has to close at the line end
                        else if (C.samePlace(B) && topKeySymmetric(sc) && sc.sameAs(m.comparisonState) &&
                                 B.offset() < m.paragraphLength(B.paragraph()))
                            B.setParOffset(B.paragraph(), B.offset() + 1);
                    }
                }
                A.assign(C);
                A.normalize();
                if (before(B, C))
                    B.assign(C);
                if (A.paragraph() == i)
                    growMarks(m, i, A.offset());
            } while (before(A, B) && --rounds > 0);
            if (span) {
                spanEnd = A.offset();
                break;
            }
            // A number whose start text ends the line (`x := $` or `1`) ends
            // with it too: the rounds stop at the line end before looking for
            // its stop, which would carry it into the next line.
            if (A.offset() >= L && A.paragraph() == i && topKeyIsNumber(A.state())) {
                C.assign(A);
                if (FindStopKey(ps, A, C)) {
                    m.layoutValid = false;
                    A.assign(C);
                    A.normalize();
                    if (before(B, C))
                        B.assign(C);
                }
            }
            if (fromStart)
                trimMarks(m, i);
            m.setFlags(B.paragraph(), pfStartStopParsed);
            if (i < last) {
                ps.touched(i + 1, 0);
                m.setStartStateId(i + 1, A.stateId());
            }
        }
        if (span)
            break;
        m.parsedUpTo = last;
        B.normalize();
        const uint32_t sbId = B.stateId();
        const THighlightState &sb = m.state(sbId);  // states never move
        if (sb.sameAs(m.comparisonState))
            break;
        if (B.atParagraphEnd() && !topKeyEndsAtLineEnd(sb)) {
            int next = B.paragraph() + 1;
            if (B.paragraph() != finalPar) {
                ps.touched(next, 0);
                if (m.flags(next) != 0)  // a paragraph not reached yet has none
                    m.clearFlags(next, pfAllFlags);
                m.setStartStateId(next, sbId);
                m.relayoutUpTo = std::max(m.relayoutUpTo, next);
            }
            break;
        }
        start.assign(B);
        B.setParOffset(B.paragraph(), m.paragraphLength(B.paragraph()));
        B.normalize();
        end.assign(B);
        first = last = B.paragraph();
        if (B.paragraph() != finalPar)
            m.comparisonState = m.startState(B.paragraph() + 1);
    }

    guard.finished = true;
    return spanEnd;
}

} // namespace toolbox
