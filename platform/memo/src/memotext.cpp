#include "toolbox/memo/memotext.h"

#include <algorithm>
#include <cassert>

namespace toolbox {

// ---------------------------------------------------------------------------
// TPlusHighlighter

TPlusHighlighter::~TPlusHighlighter()
{
    // setHighlighter(nullptr) edits m_memos, so work on a copy.
    std::vector<MemoText *> memos = m_memos;
    for (MemoText *m : memos)
        m->setHighlighter(nullptr);
}

void TPlusHighlighter::HighlightKeywords(TPlusNavigator &, TPlusNavigator &) {}
void TPlusHighlighter::HighlightStartStopKeys(TPlusNavigator &, TPlusNavigator &) {}
int TPlusHighlighter::RestartOffset(const MemoText &, int, int) const { return 0; }
int TPlusHighlighter::HighlightStartStopSpan(TPlusNavigator &, int) { return -1; }
void TPlusHighlighter::MarksReplaced(const MemoText &, int, int) {}
void TPlusHighlighter::ParagraphsChanged(const MemoText &, int, int, int) {}

namespace {

// A long line's arrays take megabytes, and fresh memory costs more than the
// edit itself: faulting 20 MB in took some 50 ms here, moving it 1 ms. So the
// arrays of a long line are given room for the edits that follow, are grown
// only when full, and are handed on (see takeSpareMarks) instead of freed.
constexpr size_t kLargeBytes = size_t(2) << 20;

size_t withRoom(size_t n) { return n + n / 8 + 64; }

// A long line's array about to hold n elements gets room for more when it
// has to grow (a short one grows as containers do).
template <class V> void reserveFor(V &v, size_t n, size_t longFrom)
{
    if (v.capacity() < n && n >= longFrom)
        v.reserve(withRoom(n));
}

// Marks after an insertion of n bytes at o move with the text; marks at o
// stay before it.
void shiftForInsert(std::vector<MemoMark> &mk, int o, int n)
{
    auto it = std::upper_bound(mk.begin(), mk.end(), uint32_t(o),
                               [](uint32_t v, const MemoMark &m) { return v < m.offset; });
    for (; it != mk.end(); ++it)
        it->offset += uint32_t(n);
}

// Marks inside the deleted [a, b) go; marks at b close up to a.
void shiftForDelete(std::vector<MemoMark> &mk, int a, int b)
{
    auto lo = std::upper_bound(mk.begin(), mk.end(), uint32_t(a),
                               [](uint32_t v, const MemoMark &m) { return v < m.offset; });
    auto hi = std::lower_bound(lo, mk.end(), uint32_t(b), [](const MemoMark &m, uint32_t v) { return m.offset < v; });
    auto rest = mk.erase(lo, hi);
    for (; rest != mk.end(); ++rest)
        rest->offset -= uint32_t(b - a);
}

} // namespace

// ---------------------------------------------------------------------------
// TPlusNavigator

void TPlusNavigator::setPosition(int64_t pos)
{
    TextPos p = m_memo->fromAbsolute(pos);
    m_par = p.par;
    m_off = p.off;
    m_passed = 0;
}

uint8_t TPlusNavigator::charAt() const
{
    int L = paragraphLength();
    if (m_off < L)
        return uint8_t(m_memo->paragraphText(m_par)[size_t(m_off)]);
    return m_off == L ? 13 : 10;
}

void TPlusNavigator::placeOnMark(int par, int index)
{
    m_par = par;
    m_off = int(m_memo->paragraph(par).marks[size_t(index)].offset);
    m_passed = uint32_t(index - m_memo->marksLowerBound(par, m_off));
}

// ---------------------------------------------------------------------------
// MemoText: text and positions

size_t MemoText::StateHash::operator()(const THighlightState &s) const
{
    uint32_t w[sizeof(THighlightState) / 4];
    std::memcpy(w, &s, sizeof w);
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint32_t x : w)
        h = (h ^ x) * 0x100000001B3ull;
    return size_t(h ^ (h >> 29));
}

MemoText::MemoText()
{
    addState(THighlightState{});
    m_firstBlock = m_stateBlocks.front().get();  // kept for the memo's life
    m_stateIds.emplace(THighlightState{}, 0);
    m_pars.emplace_back();
}

MemoText::~MemoText()
{
    setHighlighter(nullptr);
}

uint32_t MemoText::internState(const THighlightState &s)
{
    // The passes intern the same few states again and again (a range's start
    // and restore states, round after round): the last ones are compared
    // before the table is hashed.
    for (const RecentState &r : m_recent)
        if (r.state == s)
            return r.id;
    uint32_t id;
    auto it = m_stateIds.find(s);
    if (it != m_stateIds.end()) {
        id = it->second;
    } else {
        id = addState(s);
        m_stateIds.emplace(s, id);
    }
    m_recent[m_recentNext] = {s, id};
    m_recentNext = (m_recentNext + 1) % std::size(m_recent);
    return id;
}

uint32_t MemoText::addState(const THighlightState &s)
{
    if (m_stateCount % kStateBlock == 0 && m_stateCount / kStateBlock == m_stateBlocks.size())
        m_stateBlocks.push_back(std::make_unique<THighlightState[]>(kStateBlock));
    m_stateBlocks[m_stateCount / kStateBlock][m_stateCount % kStateBlock] = s;
    return m_stateCount++;
}

void MemoText::dirtyFrom(int par)
{
    m_startsValid = std::max(0, std::min(m_startsValid, par));
}

int64_t MemoText::paragraphStart(int i) const
{
    if (i >= m_startsValid) {
        m_starts.resize(m_pars.size());
        for (int j = m_startsValid; j <= i; ++j)
            m_starts[size_t(j)] = j == 0 ? 0 : m_starts[size_t(j - 1)] + int64_t(m_pars[size_t(j - 1)].text.size()) + 2;
        m_startsValid = i + 1;
    }
    return m_starts[size_t(i)];
}

int64_t MemoText::textLength() const
{
    int n = paragraphCount();
    return paragraphStart(n - 1) + paragraphLength(n - 1);
}

int MemoText::paragraphAt(int64_t pos) const
{
    int n = paragraphCount();
    paragraphStart(n - 1);
    auto it = std::upper_bound(m_starts.begin(), m_starts.begin() + n, pos);
    return std::max(0, int(it - m_starts.begin()) - 1);
}

TextPos MemoText::fromAbsolute(int64_t pos) const
{
    if (pos <= 0)
        return {0, 0};
    int par = paragraphAt(pos);
    int64_t off = pos - paragraphStart(par);
    // The CR LF positions of a break belong to the end of the paragraph.
    return {par, int(std::min<int64_t>(off, paragraphLength(par)))};
}

std::string MemoText::textBetween(TextPos from, TextPos to) const
{
    std::string out;
    if (to < from)
        std::swap(from, to);
    // One allocation for the whole text, however long.
    size_t size = 2 * size_t(to.par - from.par);
    for (int p = from.par; p <= to.par; ++p)
        size += m_pars[size_t(p)].text.size();
    out.reserve(size - size_t(from.off) - (m_pars[size_t(to.par)].text.size() - size_t(to.off)));
    for (int p = from.par; p <= to.par; ++p) {
        const std::string &t = m_pars[size_t(p)].text;
        size_t a = p == from.par ? size_t(from.off) : 0;
        size_t b = p == to.par ? size_t(to.off) : t.size();
        if (a < b)
            out.append(t, a, b - a);
        if (p != to.par)
            out += "\r\n";
    }
    return out;
}

void MemoText::splitLines(std::string_view bytes, std::vector<std::string> &out)
{
    out.clear();
    size_t i = 0, n = bytes.size();
    out.emplace_back();
    while (i < n) {
        // Skip to the next break in one go; most bytes are plain text.
        size_t j = i;
        while (j < n && bytes[j] != '\r' && bytes[j] != '\n')
            ++j;
        // A long line gets room for edits now, while the room costs nothing.
        if (j - i >= 65536)
            out.back().reserve(withRoom(j - i));
        out.back().append(bytes.data() + i, j - i);
        if (j == n)
            break;
        if (bytes[j] == '\r' && j + 1 < n && bytes[j + 1] == '\n')
            ++j;
        out.emplace_back();
        i = j + 1;
    }
}

std::string_view MemoText::breakBytes(LineBreak b)
{
    switch (b) {
    case LineBreak::Lf: return "\n";
    case LineBreak::Cr: return "\r";
    case LineBreak::CrLf: break;
    }
    return "\r\n";
}

void MemoText::loadFromBytes(std::string_view bytes)
{
    const size_t firstBreak = bytes.find_first_of("\r\n");
    if (firstBreak == std::string_view::npos)
        m_lineBreak = LineBreak::CrLf;
    else if (bytes[firstBreak] == '\n')
        m_lineBreak = LineBreak::Lf;
    else
        m_lineBreak = firstBreak + 1 < bytes.size() && bytes[firstBreak + 1] == '\n' ? LineBreak::CrLf : LineBreak::Cr;
    std::vector<std::string> lines;
    splitLines(bytes, lines);
    int oldCount = paragraphCount();
    dropPending();
    std::vector<MemoMark>().swap(m_pending.old);
    m_pars.clear();
    // Room for the paragraphs Enter adds: growing the array of a large file
    // moves every paragraph into fresh memory (30 ms for 100,000 of them).
    m_pars.reserve(lines.size() + lines.size() / 8 + 16);
    m_pars.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        m_pars[i].text = std::move(lines[i]);
    m_stateCount = 1;
    m_stateBlocks.resize(1);
    m_stateIds.clear();
    m_stateIds.emplace(THighlightState{}, 0);
    std::fill(std::begin(m_recent), std::end(m_recent), RecentState{});
    m_lastStop = {};
    m_startsValid = 0;
    comparisonState = THighlightState{};
    parsedUpTo = -1;
    relayoutUpTo = -1;
    layoutValid = false;
    for (TPlusNavigator *nav : m_live)
        nav->setParOffset(0, 0);
    notifyReplaced(0, oldCount, paragraphCount());
}

void MemoText::appendParagraph(std::string text)
{
    const int last = paragraphCount() - 1;
    m_pars.emplace_back().text = std::move(text);
    // Nothing before the end changed: what the highlighter keeps stays good.
    if (m_highlighter)
        m_highlighter->ParagraphsChanged(*this, last, paragraphLength(last), 1);
    notifyReplaced(last + 1, 0, 1);
}

int MemoText::forgetParagraphs(int count)
{
    count = std::clamp(count, 0, paragraphCount() - 1);
    if (count == 0)
        return 0;
    if (m_pending.par >= 0 && m_pending.par < count)
        dropPending();
    // From the last mark back, newest first. The first mark of a text has
    // the plain state before it, the lowest level: every walk ends there at
    // the latest.
    struct Kept {
        uint32_t before, state;
    };
    std::vector<Kept> kept;
    int lowest = kScopeDepth;  // the lowest level before a kept mark
    for (int p = count - 1; p >= 0; --p) {
        const MemoParagraph &P = m_pars[size_t(p)];
        for (size_t j = P.marks.size(); j-- > 0;) {
            const Kept k{j > 0 ? P.marks[j - 1].state : P.startState, P.marks[j].state};
            const int level = stateRef(k.before).level();
            if (kept.empty() || level < lowest) {
                kept.push_back(k);
                lowest = level;
            }
        }
    }
    const int k = int(kept.size());
    std::vector<MemoParagraph> summary(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) {
        MemoParagraph &P = summary[size_t(i)];
        const Kept &x = kept[size_t(k - 1 - i)];
        P.marks.assign(1, MemoMark{0, x.state});
        P.startState = x.before;
        P.flags = pfAllFlags;
    }
    m_pars.erase(m_pars.begin(), m_pars.begin() + count);
    m_pars.insert(m_pars.begin(), std::make_move_iterator(summary.begin()), std::make_move_iterator(summary.end()));
    const int delta = k - count;
    if (m_pending.par >= 0)
        m_pending.par += delta;
    for (TPlusNavigator *nav : m_live)
        nav->m_par = std::max(0, nav->m_par + delta);
    parsedUpTo = std::max(-1, parsedUpTo + delta);
    relayoutUpTo = std::max(-1, relayoutUpTo + delta);
    m_startsValid = 0;
    if (m_highlighter)
        m_highlighter->ParagraphsChanged(*this, 0, 0, delta);
    notifyReplaced(0, count, k);
    return k;
}

std::string MemoText::saveToBytes(bool discardTrailingSpaces) const
{
    std::string out;
    const std::string_view brk = breakBytes(m_lineBreak);
    int64_t total = 3;
    for (const MemoParagraph &p : m_pars)
        total += int64_t(p.text.size()) + int64_t(brk.size());
    out.reserve(size_t(total));
    if (m_bom && m_encoding == TextEncoding::Utf8)
        out.append(kUtf8Bom);
    for (size_t i = 0; i < m_pars.size(); ++i) {
        std::string_view t = m_pars[i].text;
        if (discardTrailingSpaces)
            while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
                t.remove_suffix(1);
        out.append(t);
        if (i + 1 < m_pars.size())
            out += brk;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Editing. The raw operations keep marks and live positions consistent; the
// public ones add the hooks.

void MemoText::shiftLivePositions(int par, int off, int delta)
{
    for (TPlusNavigator *nav : m_live)
        if (nav->m_par == par && nav->m_off > off)
            nav->m_off = std::max(off, nav->m_off + delta);
}

void MemoText::splitRaw(int par, int off)
{
    // A pending re-parse of the paragraph (brought on past off, see
    // settleForSplit) goes on in the tail: its marks from where the re-parse
    // stood are a reference for the tail's own parse.
    const int carried = m_pending.par == par ? foldPending(par) : -1;
    MemoParagraph tail;
    {
        MemoParagraph &p = m_pars[size_t(par)];
        off = std::clamp(off, 0, p.length());
        const size_t tailLength = p.text.size() - size_t(off);
        reserveFor(tail.text, tailLength, size_t(spanFromLength));
        tail.text.append(p.text, size_t(off));
        // The tail starts in the state its first character had, and its
        // marks are those of the parse of the whole line.
        tail.flags = reuseFlags(p.flags);
        if (!(p.flags & pfStartStopParsed))
            tail.reuseFrom = uint32_t(std::max(0, int(p.reuseFrom) - off));
        if (carried >= 0)
            tail.reuseFrom = uint32_t(std::max(0, carried - off) + 1);
        tail.startState = p.startState;
        int hi = marksUpperBound(par, off);
        if (hi > 0)
            tail.startState = p.marks[size_t(hi - 1)].state;
        // The larger part keeps the array (a long line is split without
        // copying most of its marks into new memory); the other one gets
        // the spare array if there is one, with room for edits.
        const size_t headCount = size_t(hi), tailCount = p.marks.size() - size_t(hi);
        if (tailCount > headCount) {
            std::vector<MemoMark> head = takeSpareMarks(headCount);
            head.assign(p.marks.begin(), p.marks.begin() + hi);
            tail.marks.swap(p.marks);
            tail.marks.erase(tail.marks.begin(), tail.marks.begin() + hi);
            p.marks.swap(head);
            for (MemoMark &m : tail.marks)
                m.offset -= uint32_t(off);
        } else {
            tail.marks = takeSpareMarks(tailCount);
            tail.marks.resize(tailCount);
            for (size_t k = 0; k < tailCount; ++k)
                tail.marks[k] = {p.marks[headCount + k].offset - uint32_t(off), p.marks[headCount + k].state};
            p.marks.resize(headCount);
        }
        p.text.resize(size_t(off));
    }
    m_pars.insert(m_pars.begin() + par + 1, std::move(tail));
    for (TPlusNavigator *nav : m_live) {
        if (nav->m_par > par)
            ++nav->m_par;
        else if (nav->m_par == par && nav->m_off > off) {
            nav->m_par = par + 1;
            nav->m_off -= off;
            nav->m_passed = 0;
        }
    }
    dirtyFrom(par + 1);
    if (parsedUpTo > par)
        parsedUpTo = par;
}

std::vector<MemoMark> MemoText::takeSpareMarks(size_t count)
{
    std::vector<MemoMark> v;
    if (count * sizeof(MemoMark) < kLargeBytes) {
        v.reserve(count);
        return v;
    }
    if (m_pending.par < 0 && m_pending.old.capacity() >= count) {
        v.swap(m_pending.old);
        v.clear();
        return v;
    }
    v.reserve(withRoom(count));
    return v;
}

void MemoText::keepSpareMarks(std::vector<MemoMark> &v)
{
    if (m_pending.par < 0 && v.capacity() > m_pending.old.capacity() && v.capacity() * sizeof(MemoMark) >= kLargeBytes)
        m_pending.old.swap(v);
}

bool MemoText::joinRaw(int par)
{
    MemoParagraph &p = m_pars[size_t(par)];
    MemoParagraph &q = m_pars[size_t(par + 1)];
    // Both parsed alike: the joined marks are a parse but where they meet.
    const uint8_t both = pfStartStopParsed | pfKeywordsApplied;
    const bool parsed = (p.flags & pfStartStopParsed) && (q.flags & pfStartStopParsed) &&
                        (p.flags & both) == (q.flags & both);
    uint32_t L = uint32_t(p.text.size());
    // Into whichever text or array has the room (a long line split by Enter
    // and joined again finds it in one of them), else into a larger one.
    const size_t textTotal = p.text.size() + q.text.size();
    if (p.text.capacity() < textTotal && q.text.capacity() >= textTotal) {
        q.text.insert(0, p.text);
        p.text.swap(q.text);
    } else {
        reserveFor(p.text, textTotal, size_t(spanFromLength));
        p.text += q.text;
    }
    // The joined part keeps its looks until the passes run: its start state
    // becomes a mark where it begins.
    const bool startMark = q.startState != (p.marks.empty() ? p.startState : p.marks.back().state);
    for (MemoMark &m : q.marks)
        m.offset += L;
    const size_t total = p.marks.size() + q.marks.size() + (startMark ? 1 : 0);
    if (p.marks.capacity() < total && q.marks.capacity() >= total) {
        // The other's marks in front, in one move.
        const size_t front = total - q.marks.size();
        q.marks.insert(q.marks.begin(), front, MemoMark{L, q.startState});
        std::copy(p.marks.begin(), p.marks.end(), q.marks.begin());
        p.marks.swap(q.marks);
    } else {
        reserveFor(p.marks, total, kLargeBytes / sizeof(MemoMark));
        if (startMark)
            p.marks.push_back({L, q.startState});
        p.marks.insert(p.marks.end(), q.marks.begin(), q.marks.end());
    }
    keepSpareMarks(q.marks);
    m_pars.erase(m_pars.begin() + par + 1);
    for (TPlusNavigator *nav : m_live) {
        if (nav->m_par == par + 1) {
            nav->m_par = par;
            nav->m_off += int(L);
        } else if (nav->m_par > par + 1)
            --nav->m_par;
    }
    dirtyFrom(par + 1);
    return parsed;
}

TextPos MemoText::insertText(TextPos at, std::string_view bytes)
{
    std::vector<std::string> lines;
    splitLines(bytes, lines);
    int par = at.par;
    int off = std::clamp(at.off, 0, paragraphLength(par));
    int lastLen = int(lines.back().size());
    if (lines.size() == 1)
        settlePending(par, true);
    else
        settleForSplit(par, off);
    auto insertInto = [&](int p, int o, const std::string &s) {
        if (s.empty())
            return;
        MemoParagraph &mp = m_pars[size_t(p)];
        reserveFor(mp.text, mp.text.size() + s.size(), size_t(spanFromLength));
        mp.text.insert(size_t(o), s);
        int n = int(s.size());
        shiftForInsert(mp.marks, o, n);
        if (m_pending.par == p) {
            shiftForInsert(m_pending.old, o, n);
            m_pending.shift(o, n);
        }
        shiftLivePositions(p, o, n);
    };
    if (lines.size() == 1) {
        insertInto(par, off, lines[0]);
        dirtyFrom(par + 1);
        for (MemoTextListener *l : m_listeners)
            l->paragraphEdited(par, off, 0, lastLen);
        notifyReplaced(par, 1, 1);
        afterEdit(par, off, off + lastLen, true);
        return {par, off + lastLen};
    }
    splitRaw(par, off);
    insertInto(par, off, lines.front());
    int k = int(lines.size());
    // Middle lines become new paragraphs that the sweep will parse.
    std::vector<MemoParagraph> middle(size_t(k - 2));
    uint32_t tailStart = m_pars[size_t(par + 1)].startState;
    for (int i = 1; i < k - 1; ++i) {
        middle[size_t(i - 1)].text = std::move(lines[size_t(i)]);
        middle[size_t(i - 1)].startState = tailStart;
    }
    if (!middle.empty()) {
        m_pars.insert(m_pars.begin() + par + 1, std::make_move_iterator(middle.begin()),
                      std::make_move_iterator(middle.end()));
        for (TPlusNavigator *nav : m_live)
            if (nav->m_par > par)
                nav->m_par += k - 2;
    }
    int lastPar = par + k - 1;
    insertInto(lastPar, 0, lines.back());
    // Marks at the tail's start stand before the inserted text's last line,
    // which the tail's old marks know nothing of.
    {
        MemoParagraph &mp = m_pars[size_t(lastPar)];
        for (MemoMark &m : mp.marks) {
            if (m.offset != 0)
                break;
            m.offset = uint32_t(lastLen);
        }
        mp.reuseFrom += uint32_t(lastLen);
    }
    dirtyFrom(par + 1);
    if (parsedUpTo > par)
        parsedUpTo = par;
    if (m_highlighter)
        m_highlighter->ParagraphsChanged(*this, par, off, k - 1);
    notifyReplaced(par, 1, k);
    afterEdit(par, off, paragraphLength(par), true);
    return {lastPar, lastLen};
}

std::string MemoText::deleteText(TextPos from, TextPos to)
{
    if (to < from)
        std::swap(from, to);
    from.off = std::clamp(from.off, 0, paragraphLength(from.par));
    to.off = std::clamp(to.off, 0, paragraphLength(to.par));
    std::string removed = textBetween(from, to);
    if (from == to)
        return removed;
    // A pending re-parse of the last paragraph goes on in the joined one.
    int carried = -1;
    if (from.par < to.par && m_pending.par == to.par)
        carried = foldPending(to.par);
    else
        settlePending(from.par, from.par == to.par);
    if (from.par == to.par) {
        MemoParagraph &mp = m_pars[size_t(from.par)];
        int a = from.off, b = to.off, n = b - a;
        mp.text.erase(size_t(a), size_t(n));
        // Marks inside the deleted text go; marks at its end close up to a.
        shiftForDelete(mp.marks, a, b);
        if (m_pending.par == from.par) {
            shiftForDelete(m_pending.old, a, b);
            m_pending.shift(a, -n);
        }
        shiftLivePositions(from.par, a, -n);
        dirtyFrom(from.par + 1);
        for (MemoTextListener *l : m_listeners)
            l->paragraphEdited(from.par, a, n, 0);
        notifyReplaced(from.par, 1, 1);
        afterEdit(from.par, a, a, true);
        return removed;
    }
    // Across paragraphs: cut the first one at from, drop the whole ones, and
    // join the rest of the last one.
    {
        MemoParagraph &last = m_pars[size_t(to.par)];
        last.text.erase(0, size_t(to.off));
        uint32_t keepState = last.startState;
        int lo = marksLowerBound(to.par, to.off);
        if (lo > 0)
            keepState = last.marks[size_t(lo - 1)].state;
        // In place: the rest of a long line keeps its array.
        last.marks.erase(last.marks.begin(), last.marks.begin() + lo);
        if (to.off > 0)
            for (MemoMark &m : last.marks)
                m.offset -= uint32_t(to.off);
        last.startState = keepState;
        MemoParagraph &first = m_pars[size_t(from.par)];
        first.text.resize(size_t(from.off));
        first.marks.resize(size_t(marksUpperBound(from.par, from.off)));
    }
    int removedPars = to.par - from.par - 1;
    for (TPlusNavigator *nav : m_live) {
        if (nav->m_par == from.par && nav->m_off > from.off)
            nav->m_off = from.off;
        else if (nav->m_par > from.par && nav->m_par < to.par) {
            nav->m_par = from.par + 1;
            nav->m_off = 0;
        } else if (nav->m_par == to.par)
            nav->m_off = std::max(0, nav->m_off - to.off);
        if (nav->m_par >= to.par)
            nav->m_par -= removedPars;
    }
    m_pars.erase(m_pars.begin() + from.par + 1, m_pars.begin() + to.par);
    dirtyFrom(from.par + 1);
    const bool parsed = joinRaw(from.par);
    if (parsedUpTo > from.par)
        parsedUpTo = from.par;
    if (m_highlighter)
        m_highlighter->ParagraphsChanged(*this, from.par, from.off, from.par - to.par);
    notifyReplaced(from.par, to.par - from.par + 1, 1);
    // The marks of what was pending are a reference only from where it stood.
    const int stale = carried >= 0 ? std::max(0, carried - to.off) : 0;
    afterEdit(from.par, from.off, from.off + stale, parsed);
    return removed;
}

void MemoText::replaceParagraph(int i, std::string_view text)
{
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        deleteText({i, 0}, {i, paragraphLength(i)});
        insertText({i, 0}, text);
        return;
    }
    settlePending(i, false);
    MemoParagraph &mp = m_pars[size_t(i)];
    mp.text.assign(text);
    mp.marks.clear();
    for (TPlusNavigator *nav : m_live)
        if (nav->m_par == i)
            nav->m_off = std::min(nav->m_off, mp.length());
    dirtyFrom(i + 1);
    notifyReplaced(i, 1, 1);
    afterEdit(i, 0, mp.length());
}

void MemoText::splitParagraph(TextPos at)
{
    settleForSplit(at.par, std::clamp(at.off, 0, paragraphLength(at.par)));
    splitRaw(at.par, at.off);
    if (m_highlighter)
        m_highlighter->ParagraphsChanged(*this, at.par, paragraphLength(at.par), 1);
    notifyReplaced(at.par, 1, 2);
    afterEdit(at.par, paragraphLength(at.par), paragraphLength(at.par), true);
}

void MemoText::joinParagraphs(int i)
{
    if (i < 0 || i + 1 >= paragraphCount())
        return;
    int carried = -1;
    if (m_pending.par == i + 1)
        carried = foldPending(i + 1);
    else
        settlePending(i, false);
    int L = paragraphLength(i);
    const bool parsed = joinRaw(i);
    if (m_highlighter)
        m_highlighter->ParagraphsChanged(*this, i, L, -1);
    notifyReplaced(i, 2, 1);
    afterEdit(i, L, L + std::max(0, carried), parsed);
}

void MemoText::afterEdit(int par, int from, int to, bool inParagraph)
{
    layoutValid = false;
    if (!m_highlighter)
        return;
    if (inParagraph && reparseEdit(par, from, to))
        return;
    // The marks are no reference for a parse any more.
    m_pars[size_t(par)].flags &= uint8_t(~(pfReuseMarks | pfReuseKeywords));
    // The changed range is widened to its whole paragraph: the passes then
    // rebuild every mark of it from its start state, so no stale mark of the
    // old text survives an edit.
    TPlusNavigator start(this), end(this);
    // Paragraphs above still waiting for the sweep are parsed first: the pass
    // must start from a current start state, and it moves the parsed-up-to
    // index to this paragraph, past any that would still be waiting. (A view
    // has swept up to the paragraphs it shows, so this is usually no work.)
    if (par > parsedUpTo + 1 && (m_pars[size_t(par)].flags & pfStartStopParsed))
        sweepStartStop(par - 1);
    completeAbove(par);
    if (m_pars[size_t(par)].flags & pfStartStopParsed) {
        reparse(par);
    } else if (parsedUpTo >= par) {
        parsedUpTo = par - 1;
    }
    if (m_applyKeyWords && (m_pars[size_t(par)].flags & pfKeywordsApplied)) {
        start.setParOffset(par, 0);
        end.setParOffset(par, paragraphLength(par));
        m_highlighter->HighlightKeywords(start, end);
        setFlags(par, pfKeywordsApplied);
    }
}

// ---------------------------------------------------------------------------
// Re-highlighting part of a long paragraph. An edit in a line of megabytes
// must not cost a pass over the whole line: the start/stop pass starts again
// a little before the edit (where the highlighter says it can) and runs on in
// spans, the keyword pass following it, until a stretch of the new marks
// equals the old marks there; from then on the old marks stand. A change that
// reaches far (a quote or brace that turns the rest of the line into a string
// or comment) stops after spanBudget characters and goes on when a view draws
// further, or when anything needs the whole paragraph.

namespace {
int spanWindow(const TPlusHighlighter *h) { return std::max(8, 2 * h->Reach() + 2); }
} // namespace

void MemoText::dropPending()
{
    // The old marks stay as they are: the array is the spare now, written
    // as far as its size.
    m_pending.par = -1;
}

void MemoText::settlePending(int par, bool inParagraph)
{
    if (m_pending.par >= 0 && (m_pending.par != par || !inParagraph))
        completeParagraph(m_pending.par);
}

// Before paragraph par is split at off: a pending re-parse of another one
// is completed, one of par itself only brought on past off (splitRaw hands
// the rest to the tail): the rest of a line that a quote turned into a
// string is not re-coloured while the user waits for Enter.
void MemoText::settleForSplit(int par, int off)
{
    if (m_pending.par >= 0 && m_pending.par != par)
        completeParagraph(m_pending.par);
    else if (m_pending.par == par)
        completeParagraph(par, off);
}

// Ends the pending re-parse of paragraph par, putting its old marks back
// after the new ones: the paragraph's marks are then current before the
// returned offset (where it stood; keywords as far as they were applied),
// and a parse of the old text from there: whoever calls it re-parses that
// part, taking the old marks only as a reference.
int MemoText::foldPending(int par)
{
    Pending &pd = m_pending;
    std::vector<MemoMark> &mk = m_pars[size_t(par)].marks;
    mk.resize(size_t(searchMarks(mk, uint32_t(pd.pos), false)));
    const auto rest = pd.old.begin() + searchMarks(pd.old, uint32_t(pd.pos), false);
    reserveFor(mk, mk.size() + size_t(pd.old.end() - rest), kLargeBytes / sizeof(MemoMark));
    mk.insert(mk.end(), rest, pd.old.end());
    const int at = pd.pos;
    dropPending();
    invalidateLivePositions(par, 0);
    return at;
}

// The sweep leaves the last paragraph it parses pending; the state it ends
// with is par's start state, and a span started on par would drop it.
void MemoText::completeAbove(int par)
{
    if (m_pending.par >= 0 && m_pending.par < par)
        completeParagraph(m_pending.par);
}

void MemoText::completeParagraph(int par, int off)
{
    if (m_pending.par != par)
        return;
    if (!m_highlighter) {
        dropPending();
        return;
    }
    const int W = spanWindow(m_highlighter);
    continueSpan(off >= INT32_MAX - 4 * W ? INT32_MAX : off + W);
}

bool MemoText::spansFor(const MemoParagraph &p) const
{
    return m_highlighter && m_highlighter->SupportsSpans() && p.length() >= spanFromLength;
}

uint8_t MemoText::reuseFlags(uint8_t f)
{
    if (f & pfStartStopParsed)
        return uint8_t(pfReuseMarks | ((f & pfKeywordsApplied) ? pfReuseKeywords : 0));
    return uint8_t(f & (pfReuseMarks | pfReuseKeywords));
}

void MemoText::clearFlags(int par, uint8_t f)
{
    MemoParagraph &p = m_pars[size_t(par)];
    // (A paragraph re-parsed in part holds only part of its marks.)
    if ((f & pfStartStopParsed) && (p.flags & pfStartStopParsed) && spansFor(p) && m_pending.par != par) {
        p.flags = uint8_t(p.flags | reuseFlags(p.flags));
        p.reuseFrom = 0;
    }
    p.flags &= uint8_t(~f);
}

// A new span re-parse of paragraph par from r, its old marks from r on kept
// aside; they may be taken back at or after `floor`.
void MemoText::startSpan(int par, int r, int floor, bool keywords)
{
    std::vector<MemoMark> &mk = m_pars[size_t(par)].marks;
    Pending &pd = m_pending;
    const int ir = marksLowerBound(par, r);
    pd.par = par;
    pd.keywords = keywords;
    pd.from = pd.pos = pd.kwTo = r;
    pd.floor = floor;
    pd.hasPrev = ir > 0;
    pd.sameStart = true;
    if (ir > 0)
        pd.oldPrev = mk[size_t(ir - 1)];
    if (ir == 0) {
        // All of them: the arrays change places instead.
        pd.old.swap(mk);
        mk.clear();
        return;
    }
    const size_t count = mk.size() - size_t(ir);
    reserveFor(pd.old, count, kLargeBytes / sizeof(MemoMark));
    pd.old.assign(mk.begin() + ir, mk.end());
    mk.resize(size_t(ir));
}

bool MemoText::reparseEdit(int par, int from, int to)
{
    TPlusHighlighter *h = m_highlighter;
    MemoParagraph &P = m_pars[size_t(par)];
    if (!spansFor(P) || !(P.flags & pfStartStopParsed))
        return false;
    // The start state must be current (see afterEdit); the sweep may find
    // that it changed, and the paragraph then waits for it as a whole.
    if (par > parsedUpTo + 1)
        sweepStartStop(par - 1);
    completeAbove(par);
    if (!(P.flags & pfStartStopParsed)) {
        if (m_pending.par == par)
            dropPending();
        return false;
    }
    const int W = spanWindow(h);
    const int r = std::clamp(h->RestartOffset(*this, par, std::max(0, from - W)), 0, std::max(0, from - W));
    std::vector<MemoMark> &mk = P.marks;
    Pending &pd = m_pending;
    const int ir = marksLowerBound(par, r);
    if (pd.par != par) {
        startSpan(par, r, to + W, m_applyKeyWords && (P.flags & pfKeywordsApplied));
    } else {
        pd.floor = std::max(pd.floor, to + W);
        if (r < pd.from) {
            // The kept marks of [r, from) are old marks now as well.
            const int iFrom = marksLowerBound(par, pd.from);
            pd.old.insert(pd.old.begin(), mk.begin() + ir, mk.begin() + std::max(ir, iFrom));
            pd.hasPrev = ir > 0;
            if (ir > 0)
                pd.oldPrev = mk[size_t(ir - 1)];
            pd.from = r;
        }
        if (r < pd.pos) {
            mk.resize(size_t(ir));
            pd.pos = r;
            pd.kwTo = std::min(pd.kwTo, r);
        }
    }
    h->MarksReplaced(*this, par, r);
    invalidateLivePositions(par, r);
    parsedUpTo = std::max(parsedUpTo, par);
    layoutValid = false;
    continueSpan(to + spanBudget);
    return true;
}

void MemoText::continueSpan(int until)
{
    Pending &pd = m_pending;
    TPlusHighlighter *h = m_highlighter;
    if (pd.par < 0 || !h)
        return;
    const int par = pd.par;
    const int L = paragraphLength(par);
    const int W = spanWindow(h);
    TPlusNavigator a(this), b(this);
    int chunk = 1024;
    layoutValid = false;
    while (pd.par >= 0) {
        if (pd.pos >= until && pd.kwTo >= until)
            return;
        const int target = std::max(pd.pos + chunk, pd.floor + 3 * W);
        int reached = -1;
        if (int64_t(target) + 3 * W < L) {
            a.setParOffset(par, pd.pos);
            a.normalize();
            reached = h->HighlightStartStopSpan(a, target);
        }
        if (reached < 0) {
            // The rest of the line: the whole pass, which also ends ranges at
            // the line end and carries the state on to the next paragraph.
            dropPending();
            a.setParOffset(par, pd.pos);
            a.normalize();
            b.setParOffset(par, L);
            h->HighlightStartStopKeys(a, b);
            setFlags(par, pfStartStopParsed);
            if (pd.keywords) {
                a.setParOffset(par, pd.kwTo);
                b.setParOffset(par, L);
                h->HighlightKeywords(a, b);
            }
            return;
        }
        pd.pos = std::max(reached, target);
        const int kwEnd = pd.pos - W;
        if (pd.keywords && kwEnd > pd.kwTo) {
            a.setParOffset(par, pd.kwTo);
            b.setParOffset(par, kwEnd);
            h->HighlightKeywords(a, b);
        }
        pd.kwTo = std::max(pd.kwTo, kwEnd);
        const int at = pd.kwTo - W;
        if (at >= pd.floor && joinOldMarks(at)) {
            dropPending();
            return;
        }
        chunk = std::min(chunk * 2, 1 << 16);
    }
}

// Whether the new marks equal the old ones in the window (at - W, at], and
// the states in effect where it begins; if so the old marks from there on
// are taken back. StopLength of the mark before the window and of its last
// mark is left out of the comparison (what comes after them sets it) and
// taken from the old marks.
bool MemoText::joinOldMarks(int at)
{
    Pending &pd = m_pending;
    const int par = pd.par;
    std::vector<MemoMark> &mk = m_pars[size_t(par)].marks;
    const int lo = at - spanWindow(m_highlighter);
    auto after = [](const std::vector<MemoMark> &v, int off) {
        return int(std::upper_bound(v.begin(), v.end(), uint32_t(off),
                                    [](uint32_t o, const MemoMark &m) { return o < m.offset; }) -
                   v.begin());
    };
    const int i1 = after(mk, lo), i2 = after(mk, at);
    const int j1 = after(pd.old, lo), j2 = after(pd.old, at);
    if (i2 - i1 != j2 - j1)
        return false;
    auto sameButStop = [&](uint32_t x, uint32_t y) {
        if (x == y)
            return true;
        THighlightState s = state(x), t = state(y);
        s.StopLength = t.StopLength = 0;
        return s == t;
    };
    const int n = i2 - i1;
    for (int k = 0; k < n; ++k) {
        const MemoMark &x = mk[size_t(i1 + k)], &y = pd.old[size_t(j1 + k)];
        if (x.offset != y.offset || (k + 1 < n ? x.state != y.state : !sameButStop(x.state, y.state)))
            return false;
    }
    const MemoMark *newPre = i1 > 0 ? &mk[size_t(i1 - 1)] : nullptr;
    const MemoMark *oldPre = j1 > 0 ? &pd.old[size_t(j1 - 1)] : pd.hasPrev ? &pd.oldPrev : nullptr;
    if (!newPre != !oldPre)
        return false;
    // No mark before the window: the start states are in effect there.
    if (!newPre && !pd.sameStart)
        return false;
    if (newPre && (newPre->offset != oldPre->offset || !sameButStop(newPre->state, oldPre->state)))
        return false;
    const MemoMark pre = oldPre ? *oldPre : MemoMark{};
    std::vector<MemoMark> &old = pd.old;
    // The new marks go in front of the old ones in the old array (which then
    // becomes the paragraph's), or the old ones after the new: whichever
    // costs less. Writing past an array's size may fault fresh pages in,
    // which costs far more than moving marks; past its capacity it takes a
    // new array.
    const size_t rest = old.size() - size_t(j1), total = size_t(i1) + rest;
    auto cost = [&](const std::vector<MemoMark> &v, size_t moved) {
        constexpr size_t kFresh = 32;
        size_t c = moved + kFresh * (total > v.size() ? total - v.size() : 0);
        return total > v.capacity() ? c + kFresh * total : c;
    };
    const bool useOld = cost(old, size_t(i1) + (i1 != j1 ? rest : 0)) <= cost(mk, rest);
    const bool oldFits = old.capacity() >= total, newFits = mk.capacity() >= total;
    if (useOld) {
        if (!oldFits)
            reserveFor(old, total, kLargeBytes / sizeof(MemoMark));
        if (i1 < j1)
            old.erase(old.begin(), old.begin() + (j1 - i1));
        else if (i1 > j1)
            old.insert(old.begin(), size_t(i1 - j1), MemoMark{});
        std::copy(mk.begin(), mk.begin() + i1, old.begin());
        if (newPre)
            old[size_t(i1 - 1)] = pre;
        mk.swap(old);
    } else {
        if (!newFits)
            reserveFor(mk, total, kLargeBytes / sizeof(MemoMark));
        mk.resize(size_t(i1));
        if (newPre)
            mk.back() = pre;
        mk.insert(mk.end(), old.begin() + j1, old.end());
    }
    m_highlighter->MarksReplaced(*this, par, int(pre.offset));
    invalidateLivePositions(par, int(pre.offset));
    return true;
}

// ---------------------------------------------------------------------------
// Hooks and the lazy sweep

void MemoText::setHighlighter(TPlusHighlighter *h)
{
    if (h == m_highlighter)
        return;
    if (m_highlighter) {
        auto &v = m_highlighter->m_memos;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    m_highlighter = h;
    if (h)
        h->m_memos.push_back(this);
    resetHighlighting();
}

void MemoText::resetHighlighting()
{
    m_highlighterCache.reset();
    dropPending();
    std::vector<MemoMark>().swap(m_pending.old);
    for (MemoParagraph &p : m_pars) {
        p.marks.clear();
        p.marks.shrink_to_fit();
        p.startState = 0;
        p.flags = 0;
    }
    comparisonState = THighlightState{};
    parsedUpTo = -1;
    relayoutUpTo = -1;
    layoutValid = false;
}

void MemoText::sweepStartStop(int P)
{
    P = std::min(P, paragraphCount() - 1);
    // Later paragraphs start with the state a pending paragraph ends with.
    if (m_pending.par >= 0 && P > m_pending.par)
        completeParagraph(m_pending.par);
    if (!m_highlighter || P <= parsedUpTo)
        return;
    for (int i = std::max(0, parsedUpTo + 1); i <= P; ++i) {
        if (!(m_pars[size_t(i)].flags & pfStartStopParsed))
            reparse(i);
        // The next paragraph starts with the state this one ends with.
        if (i < P && m_pending.par == i)
            completeParagraph(i);
    }
    parsedUpTo = P;
}

void MemoText::reparse(int par)
{
    // The paragraph is parsed afresh from its start state: the marks of its
    // old text or of its old start state would only be stale (the keyword
    // pass, which runs after this one, puts its marks back).
    if (m_pending.par == par)
        dropPending();
    MemoParagraph &P = m_pars[size_t(par)];
    if ((P.flags & pfReuseMarks) && spansFor(P)) {
        // Parsed before under another start state: again from the start,
        // until the marks agree with those of that parse.
        const bool kw = m_applyKeyWords && (P.flags & pfReuseKeywords);
        const int from = int(std::min<uint32_t>(P.reuseFrom, uint32_t(P.length())));
        P.flags = uint8_t((P.flags & ~(pfReuseMarks | pfReuseKeywords)) | pfStartStopParsed | (kw ? pfKeywordsApplied : 0));
        P.reuseFrom = 0;
        m_highlighter->MarksReplaced(*this, par, 0);
        startSpan(par, 0, from + spanWindow(m_highlighter), kw);
        m_pending.sameStart = false;
        continueSpan(from + spanBudget);
        return;
    }
    P.flags &= uint8_t(~(pfReuseMarks | pfReuseKeywords));
    m_pars[size_t(par)].marks.clear();
    TPlusNavigator start(this), end(this);
    start.setParOffset(par, 0);
    end.setParOffset(par, paragraphLength(par));
    m_highlighter->HighlightStartStopKeys(start, end);
    setFlags(par, pfStartStopParsed);
}

void MemoText::prepareParagraph(int P, int upTo)
{
    if (P < 0 || P >= paragraphCount())
        return;
    sweepStartStop(P);
    if (m_pending.par == P)
        completeParagraph(P, upTo);
    if (!(m_pars[size_t(P)].flags & pfKeywordsApplied) && m_highlighter && m_applyKeyWords) {
        TPlusNavigator start(this), end(this);
        start.setParOffset(P, 0);
        end.setParOffset(P, paragraphLength(P));
        m_highlighter->HighlightKeywords(start, end);
    }
    setFlags(P, pfKeywordsApplied | pfLaidOut);
}

bool MemoText::makeRoomForEdits(int P)
{
    if (P < 0 || P >= paragraphCount())
        return false;
    MemoParagraph &p = m_pars[size_t(P)];
    if (p.length() < std::max(spanFromLength, 65536) || !m_highlighter || !m_highlighter->SupportsSpans() ||
        !(p.flags & pfStartStopParsed))
        return false;
    // (The marks need no room of their own: an edit that adds some moves
    // them into the spare array, which has it.)
    const size_t n = p.marks.size();
    if (p.text.capacity() < p.text.size() + 1024)
        p.text.reserve(withRoom(p.text.size()) + 4096);
    if (m_pending.par >= 0)
        return false;
    // The spare array is written 128 KB at a time (its size tells how far),
    // so that its pages are in when an edit needs them and no call takes
    // long.
    std::vector<MemoMark> &spare = m_pending.old;
    if (spare.capacity() < n) {
        std::vector<MemoMark>().swap(spare);
        spare.reserve(withRoom(n));
    }
    constexpr size_t kStep = (size_t(128) << 10) / sizeof(MemoMark);
    if (spare.size() < spare.capacity())
        spare.resize(std::min(spare.capacity(), spare.size() + kStep));
    return spare.size() < spare.capacity();
}

void MemoText::prepareAll()
{
    for (int i = 0; i < paragraphCount(); ++i)
        prepareParagraph(i);
}

const THighlightState &MemoText::stateAtChar(int par, int off) const
{
    int hi = marksUpperBound(par, off);
    const MemoParagraph &p = m_pars[size_t(par)];
    return stateRef(hi > 0 ? p.marks[size_t(hi - 1)].state : p.startState);
}

// ---------------------------------------------------------------------------
// Marks

// The passes work forward, at or just before the last marks of a line: those
// are looked at first, and a long line's array is searched only further back.
int MemoText::searchMarks(const std::vector<MemoMark> &mk, uint32_t off, bool after)
{
    // The first index whose offset is >= bound (the last one below it + 1).
    const uint32_t bound = after ? off + 1 : off;
    size_t i = mk.size();
    for (int n = 0; n < 8 && i > 0; ++n, --i)
        if (mk[i - 1].offset < bound)
            return int(i);
    if (i == 0)
        return 0;
    return int(std::partition_point(mk.begin(), mk.begin() + std::ptrdiff_t(i),
                                    [&](const MemoMark &m) { return m.offset < bound; }) -
               mk.begin());
}

bool MemoText::findLastMarkBefore(TPlusNavigator &nav, bool acrossParagraphs) const
{
    int idx = nav.markIndex();
    if (idx > 0) {
        nav.placeOnMark(nav.m_par, idx - 1);
        return true;
    }
    if (!acrossParagraphs)
        return false;
    for (int p = nav.m_par - 1; p >= 0; --p) {
        const auto &mk = m_pars[size_t(p)].marks;
        if (!mk.empty()) {
            nav.placeOnMark(p, int(mk.size()) - 1);
            return true;
        }
    }
    return false;
}

bool MemoText::markAt(const TPlusNavigator &nav) const
{
    int lo = marksLowerBound(nav.m_par, nav.m_off);
    const auto &mk = m_pars[size_t(nav.m_par)].marks;
    return size_t(lo) < mk.size() && int(mk[size_t(lo)].offset) == nav.m_off;
}

void MemoText::insertMark(TPlusNavigator &nav, const THighlightState &s) { insertMarkId(nav, internState(s)); }

void MemoText::insertMarkId(TPlusNavigator &nav, uint32_t id)
{
    auto &mk = m_pars[size_t(nav.m_par)].marks;
    int hi = marksUpperBound(nav.m_par, nav.m_off);
    mk.insert(mk.begin() + hi, MemoMark{uint32_t(nav.m_off), id});
    nav.m_passed = TPlusNavigator::kAllMarks;
}

void MemoText::overwriteMarkId(TPlusNavigator &nav, uint32_t id)
{
    auto &mk = m_pars[size_t(nav.m_par)].marks;
    if (mk.empty() || mk.back().offset < uint32_t(nav.m_off)) {
        mk.push_back(MemoMark{uint32_t(nav.m_off), id});  // a pass moving forward
        nav.m_passed = TPlusNavigator::kAllMarks;
        return;
    }
    int lo = marksLowerBound(nav.m_par, nav.m_off);
    if (size_t(lo) < mk.size() && int(mk[size_t(lo)].offset) == nav.m_off)
        mk[size_t(lo)].state = id;
    else
        insertMarkId(nav, id);
}

bool MemoText::deleteMark(const TPlusNavigator &nav)
{
    auto &mk = m_pars[size_t(nav.m_par)].marks;
    int idx = nav.markIndex();
    if (size_t(idx) >= mk.size() || int(mk[size_t(idx)].offset) != nav.m_off) {
        idx = marksLowerBound(nav.m_par, nav.m_off);
        if (size_t(idx) >= mk.size() || int(mk[size_t(idx)].offset) != nav.m_off)
            return false;
    }
    mk.erase(mk.begin() + idx);
    return true;
}

void MemoText::deleteMarks(int par, int from, int to)
{
    auto &mk = m_pars[size_t(par)].marks;
    if (from < to)
        mk.erase(mk.begin() + from, mk.begin() + to);
}

void MemoText::setMarkStopLength(int par, int index, uint8_t stopLength)
{
    MemoMark &m = m_pars[size_t(par)].marks[size_t(index)];
    if (stateRef(m.state).StopLength == stopLength)
        return;
    // A line of numbers or strings asks the same change round after round.
    if (m.state == m_lastStop.from && stopLength == m_lastStop.length) {
        m.state = m_lastStop.to;
        return;
    }
    THighlightState s = stateRef(m.state);
    s.StopLength = stopLength;
    m_lastStop = {m.state, internState(s), stopLength};
    m.state = m_lastStop.to;
}

void MemoText::setMarkState(int par, int index, const THighlightState &s)
{
    m_pars[size_t(par)].marks[size_t(index)].state = internState(s);
}

void MemoText::reserveMarks(int par, int n)
{
    auto &mk = m_pars[size_t(par)].marks;
    mk.reserve(mk.size() + size_t(n));
}

void MemoText::applyRangeAttributes(const TPlusNavigator &a, const TPlusNavigator &b, const THighlightState &st)
{
    THighlightState s = st;
    s.Style |= hsDynamic;
    uint32_t id = internState(s);
    // The state just before b, taken before anything changes.
    TPlusNavigator fb(this);
    fb.setParOffset(b.m_par, b.m_off);
    THighlightState before = fb.state();
    before.StartSpan = 0;
    uint32_t beforeId = internState(before);
    bool endOfText = b.m_par == paragraphCount() - 1 && b.m_off >= paragraphLength(b.m_par);

    for (int p = a.m_par; p <= b.m_par; ++p) {
        auto &mk = m_pars[size_t(p)].marks;
        int from = p == a.m_par ? marksLowerBound(p, a.m_off) : 0;
        int to = p == b.m_par ? marksLowerBound(p, b.m_off) : int(mk.size());
        mk.erase(mk.begin() + from, mk.begin() + std::max(from, to));
        if (p > a.m_par)
            m_pars[size_t(p)].startState = id;
    }
    {
        auto &mk = m_pars[size_t(a.m_par)].marks;
        int at = marksLowerBound(a.m_par, a.m_off);
        mk.insert(mk.begin() + at, MemoMark{uint32_t(a.m_off), id});
    }
    if (!endOfText) {
        auto &mk = m_pars[size_t(b.m_par)].marks;
        int at = marksLowerBound(b.m_par, b.m_off);
        mk.insert(mk.begin() + at, MemoMark{uint32_t(b.m_off), beforeId});
    }
}

std::string MemoText::copyText(const TPlusNavigator &nav, int n) const
{
    std::string out;
    int p = nav.m_par, o = nav.m_off;
    while (n > 0 && p < paragraphCount()) {
        const std::string &t = m_pars[size_t(p)].text;
        if (o < int(t.size())) {
            int k = std::min(n, int(t.size()) - o);
            out.append(t, size_t(o), size_t(k));
            n -= k;
            o += k;
            continue;
        }
        if (p + 1 >= paragraphCount())
            break;
        if (o == int(t.size())) {
            out += '\r';
            --n;
            ++o;
        } else {
            out += '\n';
            --n;
            ++p;
            o = 0;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Live positions and listeners

void MemoText::removeLivePosition(TPlusNavigator *nav)
{
    auto it = std::find(m_live.rbegin(), m_live.rend(), nav);
    if (it != m_live.rend())
        m_live.erase(std::next(it).base());
}

void MemoText::addListener(MemoTextListener *l) { m_listeners.push_back(l); }

void MemoText::removeListener(MemoTextListener *l)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

void MemoText::paragraphsRewritten()
{
    m_startsValid = 0;
    for (TPlusNavigator *nav : m_live)
        nav->setParOffset(0, 0);
    resetHighlighting();
    notifyReplaced(0, paragraphCount(), paragraphCount());
}

void MemoText::notifyReplaced(int first, int oldCount, int newCount)
{
    for (MemoTextListener *l : m_listeners)
        l->paragraphsReplaced(first, oldCount, newCount);
}

} // namespace toolbox
