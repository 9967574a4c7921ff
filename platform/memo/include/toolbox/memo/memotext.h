#pragma once
// The memo's text model: paragraphs of bytes, attribute marks carrying a
// highlight state between characters, positions, and the values and hooks the
// highlighting engine relies on. No GUI here; the memo widget draws from it.
#include "toolbox/memo/highlightstate.h"
#include "toolbox/textcodec.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace toolbox {

class MemoText;
class TPlusNavigator;

// Paragraph flags.
enum : uint8_t {
    pfStartStopParsed = 0x01,
    pfKeywordsApplied = 0x02,
    pfLaidOut = 0x04,
    pfAllFlags = 0x07,
    // Not parsed, but the marks are those of a parse of this text under the
    // paragraph's previous start state (from `MemoParagraph::reuseFrom` on),
    // with keywords or without: a long paragraph is then parsed again from
    // its start only until its marks agree with these.
    pfReuseMarks = 0x08,
    pfReuseKeywords = 0x10,
};

// A mark stands before the character at `offset` (offset == length: at the
// paragraph end). Several marks may share an offset; the last of them rules.
// `state` is an id into the memo's state table (see MemoText::state()).
struct MemoMark {
    uint32_t offset;
    uint32_t state;
};

struct MemoParagraph {
    std::string text;
    std::vector<MemoMark> marks;  // sorted by offset, stable among equal offsets
    uint32_t startState = 0;      // id; 0 is the plain (all-zero) state
    uint8_t flags = 0;
    uint32_t reuseFrom = 0;       // with pfReuseMarks: the marks before this offset are stale
    int length() const { return int(text.size()); }
};

// The line-end convention a text is saved with.
enum class LineBreak : uint8_t { CrLf, Lf, Cr };

// A place in the text for the views and the edit operations.
struct TextPos {
    int par = 0;
    int off = 0;
    friend bool operator==(const TextPos &, const TextPos &) = default;
    friend auto operator<=>(const TextPos &, const TextPos &) = default;
};

// The highlighter base that the memo knows. It keeps the memos attached to it.
class TPlusHighlighter {
public:
    TPlusHighlighter() = default;
    TPlusHighlighter(const TPlusHighlighter &) = delete;
    TPlusHighlighter &operator=(const TPlusHighlighter &) = delete;
    // Detaches every memo still using the highlighter.
    virtual ~TPlusHighlighter();

    // The keyword pass over [start, end]. Both positions may move forward.
    virtual void HighlightKeywords(TPlusNavigator &start, TPlusNavigator &end);
    // The start/stop pass over [start, end].
    virtual void HighlightStartStopKeys(TPlusNavigator &start, TPlusNavigator &end);

    // Passes over part of a long paragraph. With them the memo re-highlights
    // an edit in a long line from a little before it until the marks agree
    // with the old ones again, instead of the whole line; a highlighter
    // without them (the default) gets whole paragraphs.
    virtual bool SupportsSpans() const { return false; }
    // An offset at or before `off` in paragraph `par` where the start/stop
    // pass can start again with the marks before it kept.
    virtual int RestartOffset(const MemoText &memo, int par, int off) const;
    // The start/stop pass over [start, endOff) of start's paragraph only,
    // with no marks after start; returns the offset where it stopped.
    virtual int HighlightStartStopSpan(TPlusNavigator &start, int endOff);
    // How many characters before and after a place the passes read there.
    virtual int Reach() const { return 0; }
    // The memo replaced the marks of paragraph `par` from `off` on.
    virtual void MarksReplaced(const MemoText &memo, int par, int off);
    // Paragraphs were inserted (delta > 0) or removed (delta < 0) by an edit
    // at (par, off), after a split or before a join: the text and the marks
    // before that place are as they were.
    virtual void ParagraphsChanged(const MemoText &memo, int par, int off, int delta);

    const std::vector<MemoText *> &memos() const { return m_memos; }

private:
    friend class MemoText;
    std::vector<MemoText *> m_memos;
};

// Told about every change of the text, so that a view can drop what it
// computed for the paragraphs concerned. Marks changed by the passes are not
// reported here: the view reads layoutValid()/relayoutUpTo() for those.
class MemoTextListener {
public:
    virtual ~MemoTextListener() = default;
    // Paragraphs [first, first + oldCount) were replaced by `newCount`
    // paragraphs starting at `first` (the texts may also just have changed).
    virtual void paragraphsReplaced(int first, int oldCount, int newCount) = 0;
    // Told first when the change is an insertion or deletion inside one
    // paragraph: `removed` bytes at `off` became `inserted` bytes (the text
    // has changed already); paragraphsReplaced(par, 1, 1) follows.
    virtual void paragraphEdited(int /*par*/, int /*off*/, int /*removed*/, int /*inserted*/) {}
};

class MemoText {
public:
    MemoText();
    ~MemoText();
    MemoText(const MemoText &) = delete;
    MemoText &operator=(const MemoText &) = delete;

    // ---- text ---------------------------------------------------------------
    int paragraphCount() const { return int(m_pars.size()); }
    const MemoParagraph &paragraph(int i) const { return m_pars[size_t(i)]; }
    std::string_view paragraphText(int i) const { return m_pars[size_t(i)].text; }
    int paragraphLength(int i) const { return int(m_pars[size_t(i)].text.size()); }
    // Absolute positions: a paragraph of length L takes L + 2 positions (its
    // characters, CR, LF); the last paragraph's break is not part of the text.
    int64_t paragraphStart(int i) const;
    int64_t textLength() const;
    int paragraphAt(int64_t pos) const;
    int64_t absolute(TextPos p) const { return paragraphStart(p.par) + p.off; }
    TextPos fromAbsolute(int64_t pos) const;
    TextPos endPos() const { return {paragraphCount() - 1, paragraphLength(paragraphCount() - 1)}; }
    // Text of [from, to) with CR LF between paragraphs.
    std::string textBetween(TextPos from, TextPos to) const;

    // Replaces the whole text; CR, LF and CR LF end a paragraph. All marks,
    // flags and start states are reset, so the sweep highlights lazily. The
    // first line end sets lineBreak() (CR LF when there is none).
    void loadFromBytes(std::string_view bytes);
    // Paragraphs joined by lineBreak(), none after the last. Trailing spaces
    // and tabs of each paragraph are dropped when asked.
    std::string saveToBytes(bool discardTrailingSpaces = false) const;
    // Inside, a break is always CR LF (textBetween, deleteText, offsets);
    // this is only what saveToBytes writes.
    LineBreak lineBreak() const { return m_lineBreak; }
    void setLineBreak(LineBreak b) { m_lineBreak = b; }
    // The encoding the paragraphs' bytes are in (they stay in it: a file's
    // untouched bytes are saved as they were read), and whether saveToBytes
    // writes a UTF-8 byte-order mark first. loadFromBytes changes neither.
    TextEncoding encoding() const { return m_encoding; }
    void setEncoding(TextEncoding e) { m_encoding = e; }
    bool byteOrderMark() const { return m_bom; }
    void setByteOrderMark(bool on) { m_bom = on; }
    // Replaces every paragraph's bytes by f(bytes) (same paragraph count),
    // dropping all highlighting; for a change of encoding.
    template <class F> void rewriteParagraphs(F &&f)
    {
        for (MemoParagraph &p : m_pars)
            p.text = f(std::string_view(p.text));
        paragraphsRewritten();
    }
    static std::string_view breakBytes(LineBreak b);

    // ---- a text read a paragraph at a time ----------------------------------
    // For a text too large to hold at once (an export): paragraphs are added
    // at the end as they are read, and those highlighted and written out are
    // forgotten, so that memory holds a few paragraphs and not the text.
    // Adds a paragraph at the end, not highlighted yet.
    void appendParagraph(std::string text);
    // Forgets paragraphs [0, count), which must be highlighted. Of their marks
    // it keeps only those a pass can still reach from later paragraphs: the
    // last one (a range going on) and each mark whose preceding state has a
    // lower level than that of every later mark (where a restore walk may
    // stop). Each kept mark stands alone in an empty paragraph whose start
    // state is the state before it, so that the walks see what they saw
    // before. Returns how many paragraphs now come before the old paragraph
    // `count`.
    int forgetParagraphs(int count);

    // ---- editing (each runs the highlighting hooks afterwards) -------------
    // Inserts bytes (CR, LF, CR LF start new paragraphs); returns the end of
    // the inserted text. Marks at `at` stay before the inserted text.
    TextPos insertText(TextPos at, std::string_view bytes);
    // Deletes [from, to) and returns the deleted bytes (breaks as CR LF).
    std::string deleteText(TextPos from, TextPos to);
    void replaceParagraph(int i, std::string_view text);
    void splitParagraph(TextPos at);
    // Joins paragraph i with paragraph i + 1.
    void joinParagraphs(int i);

    // ---- highlighting hooks ------------------------------------------------
    void setHighlighter(TPlusHighlighter *h);
    TPlusHighlighter *highlighter() const { return m_highlighter; }
    bool applyKeyWords() const { return m_applyKeyWords; }
    void setApplyKeyWords(bool on) { m_applyKeyWords = on; }

    // The lazy sweep: brings the start/stop pass up to date to paragraph P.
    void sweepStartStop(int P);
    // What the view calls before laying out or drawing paragraph P: the sweep,
    // then the keyword pass if still due; sets keywords-applied and laid-out.
    // A view that draws only up to offset `upTo` of P says so: a long line
    // re-parsed after an edit is then brought up to date only that far.
    void prepareParagraph(int P, int upTo = INT32_MAX);
    // Prepares every paragraph (a whole-text highlight, e.g. for export).
    void prepareAll();
    // Drops all marks and flags so that the text is highlighted afresh (after
    // the highlighter's classes changed, or a highlighter was attached).
    void resetHighlighting();
    // What a highlighter keeps between its passes over this text (caches that
    // follow the marks). The text holds it, so it dies with the text, two texts
    // never share one and nothing of it is global; it is dropped with the marks.
    struct HighlighterCache {
        virtual ~HighlighterCache() = default;
    };
    HighlighterCache *highlighterCache() const { return m_highlighterCache.get(); }
    // Logically not part of the text, hence const: the passes' hooks see a const text.
    void setHighlighterCache(std::unique_ptr<HighlighterCache> c) const { m_highlighterCache = std::move(c); }

    // The state in effect at character `off` of paragraph `par` (the last mark
    // at or before it, else the paragraph's start state).
    const THighlightState &stateAtChar(int par, int off) const;
    // Runs of equal mark state in a paragraph: calls f(from, to, state) for
    // consecutive character ranges; covers [0, L) (nothing for L == 0).
    template <class F> void forEachRun(int par, F &&f) const;
    // The same with state ids: f(from, to, id); for views that cache per id.
    template <class F> void forEachRunId(int par, F &&f) const;

    // ---- states -------------------------------------------------------------
    const THighlightState &state(uint32_t id) const { return stateRef(id); }
    uint32_t internState(const THighlightState &s);

    // ---- engine services: marks --------------------------------------------
    // Index of the first mark at offset >= off / > off in paragraph par.
    int marksLowerBound(int par, int off) const
    {
        const auto &mk = m_pars[size_t(par)].marks;
        return mk.empty() || mk.back().offset < uint32_t(off) ? int(mk.size()) : searchMarks(mk, uint32_t(off), false);
    }
    int marksUpperBound(int par, int off) const
    {
        const auto &mk = m_pars[size_t(par)].marks;
        return mk.empty() || mk.back().offset <= uint32_t(off) ? int(mk.size()) : searchMarks(mk, uint32_t(off), true);
    }
    // Finds the last mark before `nav`. With `acrossParagraphs` the search goes
    // back to the start of the text. On success `nav` is placed on the mark
    // (reporting the state just before it).
    bool findLastMarkBefore(TPlusNavigator &nav, bool acrossParagraphs) const;
    bool markAt(const TPlusNavigator &nav) const;
    // Inserts after the marks already at nav; nav then reports the new state.
    void insertMark(TPlusNavigator &nav, const THighlightState &s);
    // Overwrites the first mark at nav, or inserts one if none stands there.
    void overwriteMark(TPlusNavigator &nav, const THighlightState &s) { overwriteMarkId(nav, internState(s)); }
    void overwriteMarkId(TPlusNavigator &nav, uint32_t id);  // id from internState() or a mark
    // Deletes the first mark at nav; false if none.
    bool deleteMark(const TPlusNavigator &nav);
    // Deletes marks [from, to) of a paragraph by index.
    void deleteMarks(int par, int from, int to);
    void setMarkStopLength(int par, int index, uint8_t stopLength);
    void setMarkState(int par, int index, const THighlightState &s);
    uint32_t markStateId(int par, int index) const { return m_pars[size_t(par)].marks[size_t(index)].state; }
    const THighlightState &markState(int par, int index) const { return stateRef(markStateId(par, index)); }
    // Applies `s` as a dynamic state to [a, b) (see the engine's contract).
    void applyRangeAttributes(const TPlusNavigator &a, const TPlusNavigator &b, const THighlightState &s);
    // Reserves room for n more marks in a paragraph.
    void reserveMarks(int par, int n);
    // Exchanges a paragraph's marks with `marks` (ids from internState(), sorted
    // by offset): a pass that rebuilds a long line's marks in one merge.
    void swapMarks(int par, std::vector<MemoMark> &marks) { m_pars[size_t(par)].marks.swap(marks); }
    // Replaces a paragraph's marks from index `from` on with `marks`.
    void spliceMarks(int par, int from, const std::vector<MemoMark> &marks)
    {
        std::vector<MemoMark> &mk = m_pars[size_t(par)].marks;
        mk.resize(size_t(from));
        mk.insert(mk.end(), marks.begin(), marks.end());
    }

    // ---- engine services: paragraph states, flags, text --------------------
    const THighlightState &startState(int par) const { return stateRef(m_pars[size_t(par)].startState); }
    void setStartState(int par, const THighlightState &s) { m_pars[size_t(par)].startState = internState(s); }
    void setStartStateId(int par, uint32_t id) { m_pars[size_t(par)].startState = id; }  // id from internState() or a mark
    uint8_t flags(int par) const { return m_pars[size_t(par)].flags; }
    void setFlags(int par, uint8_t f) { m_pars[size_t(par)].flags |= f; }
    // Clearing start/stop parsed from a parsed paragraph keeps its marks as a
    // reference for the next parse (pfReuseMarks).
    void clearFlags(int par, uint8_t f);
    // n plain characters from nav (marks left out; CR LF at the paragraph end).
    std::string copyText(const TPlusNavigator &nav, int n) const;

    // ---- engine services: live positions -----------------------------------
    // Inline: a pass registers its positions once per paragraph it parses.
    void addLivePosition(TPlusNavigator *nav) { m_live.push_back(nav); }
    void removeLivePosition(TPlusNavigator *nav);
    int livePositionCount() const { return int(m_live.size()); }
    void truncateLivePositions(int count)
    {
        if (count >= 0 && size_t(count) < m_live.size())
            m_live.resize(size_t(count));
    }
    // Live positions in `par` at or after `fromOff` drop their cached offsets.
    void invalidateLivePositions(int par, int fromOff = 0);

    // ---- re-highlighting part of a long paragraph ----------------------------
    // Paragraphs at least this long are re-highlighted from a little before an
    // edit inside them until the marks agree with the old ones again (with a
    // highlighter that supports spans); shorter ones as a whole.
    int spanFromLength = 4096;
    // Such a re-parse that has not met the old marks yet stops after this many
    // characters beyond the edit; the rest of the paragraph keeps its old
    // marks until it is needed (completeParagraph(), prepareParagraph()).
    int spanBudget = 4096;
    // The paragraph whose marks are current only up to an offset, or -1.
    int pendingParagraph() const { return m_pending.par; }
    int pendingOffset() const { return m_pending.par >= 0 ? m_pending.pos : -1; }
    // Brings the pending re-parse of paragraph par on to at least `off`
    // (to the paragraph's end by default).
    void completeParagraph(int par, int off = INT32_MAX);
    // Makes room for edits in a long highlighted paragraph (spare room in its
    // text and marks, the pages of the spare array that a re-highlight in
    // part and a split use), so that the first keystroke there does not pay
    // for it; a view calls it when idle after showing the paragraph. Each
    // call does a bounded part; true when there is more to do.
    bool makeRoomForEdits(int par);

    // ---- values kept for the engine ----------------------------------------
    THighlightState comparisonState;
    int parsedUpTo = -1;
    int relayoutUpTo = -1;
    bool layoutValid = false;

    // ---- listeners ------------------------------------------------------------
    void addListener(MemoTextListener *l);
    void removeListener(MemoTextListener *l);

private:
    friend class TPlusHighlighter;
    void dirtyFrom(int par);
    void notifyReplaced(int first, int oldCount, int newCount);
    // After rewriteParagraphs: positions to the start, highlighting dropped.
    void paragraphsRewritten();
    // The hooks after an edit whose changed range starts in `par`.
    void afterEdit(int par, int from, int to, bool inParagraph = false);
    // The span re-parse of an edit [from, to) inside paragraph par; false when
    // the paragraph is re-parsed as a whole instead.
    bool reparseEdit(int par, int from, int to);
    bool spansFor(const MemoParagraph &p) const;
    void startSpan(int par, int r, int floor, bool keywords);
    static uint8_t reuseFlags(uint8_t flags);
    // Runs the pending span re-parse on until `until` (or until the old marks
    // are met again, or to the paragraph end).
    void continueSpan(int until);
    bool joinOldMarks(int at);
    void dropPending();
    void reparse(int par);
    void insertMarkId(TPlusNavigator &nav, uint32_t id);
    // The first mark at an offset >= off (> off when `after`).
    static int searchMarks(const std::vector<MemoMark> &mk, uint32_t off, bool after);
    void shiftLivePositions(int par, int off, int delta);
    // A large array of marks no longer needed is kept for the next one
    // (the pending re-parse's buffer doubles as that spare when idle).
    std::vector<MemoMark> takeSpareMarks(size_t count);
    void keepSpareMarks(std::vector<MemoMark> &v);
    void splitRaw(int par, int off);
    // True when both paragraphs were parsed alike.
    bool joinRaw(int par);
    static void splitLines(std::string_view bytes, std::vector<std::string> &out);

    std::vector<MemoParagraph> m_pars;
    mutable std::vector<int64_t> m_starts;  // prefix sums, valid below m_startsValid
    mutable int m_startsValid = 0;
    // States by id, in blocks: references stay valid as states are added.
    static constexpr uint32_t kStateBlock = 256;
    std::vector<std::unique_ptr<THighlightState[]>> m_stateBlocks;
    uint32_t m_stateCount = 0;
    // The first block (a text's few hundred states mostly fit in it) is read
    // with one load less: the passes look states up several times per round.
    THighlightState *m_firstBlock = nullptr;
    const THighlightState &stateRef(uint32_t id) const
    {
        return id < kStateBlock ? m_firstBlock[id] : m_stateBlocks[id / kStateBlock][id % kStateBlock];
    }
    uint32_t addState(const THighlightState &s);
    struct RecentState {
        THighlightState state;
        uint32_t id = 0;
    };
    RecentState m_recent[4] = {};  // last states interned (all plain, id 0, at first)
    uint32_t m_recentNext = 0;
    struct StopChange {
        uint32_t from = UINT32_MAX, to = 0;
        uint8_t length = 0;
    } m_lastStop;  // setMarkStopLength's last change
    struct StateHash {
        size_t operator()(const THighlightState &s) const;
    };
    std::unordered_map<THighlightState, uint32_t, StateHash> m_stateIds;
    // A span re-parse under way: paragraph par holds new marks up to pos (the
    // start/stop pass) and kwTo (keywords); `old` holds the paragraph's old
    // marks from `from` on, `oldPrev` the last mark before `from` as it was.
    // The old marks may be taken back only at or after `floor`. With no
    // re-parse under way `old` is the spare array (takeSpareMarks), written
    // (its pages in) as far as its size.
    struct Pending {
        int par = -1;
        int from = 0, pos = 0, kwTo = 0, floor = 0;
        bool keywords = false;
        bool hasPrev = false;
        // Whether the old marks were made from the start state the paragraph
        // has now (not so when it is parsed again for a new start state).
        bool sameStart = true;
        MemoMark oldPrev{};
        std::vector<MemoMark> old;
        // Offsets after an insertion (n > 0) or deletion (n < 0) at o.
        void shift(int o, int n)
        {
            auto move = [&](int &v) {
                if (v > o)
                    v = std::max(o, v + n);
            };
            move(from);
            move(pos);
            move(kwTo);
            move(floor);
        }
    };
    // Before an edit of paragraph par: a pending re-parse elsewhere, or one
    // that the edit does not keep to its paragraph, is completed first.
    void settlePending(int par, bool inParagraph);
    void settleForSplit(int par, int off);
    int foldPending(int par);
    void completeAbove(int par);
    Pending m_pending;
    std::vector<TPlusNavigator *> m_live;
    std::vector<MemoTextListener *> m_listeners;
    TPlusHighlighter *m_highlighter = nullptr;
    mutable std::unique_ptr<HighlighterCache> m_highlighterCache;
    bool m_applyKeyWords = true;
    LineBreak m_lineBreak = LineBreak::CrLf;
    TextEncoding m_encoding = TextEncoding::Windows1252;
    bool m_bom = false;
};

// A position in a memo: a paragraph, an offset in it and how many of the marks
// standing at that offset it has passed. A freshly set position reports the
// state just before the marks at it; a normalised one has passed them all.
class TPlusNavigator {
public:
    explicit TPlusNavigator(MemoText *memo = nullptr) : m_memo(memo) {}

    void bind(MemoText *memo) { m_memo = memo; m_par = 0; m_off = 0; m_passed = 0; }
    MemoText *memo() const { return m_memo; }

    void setPosition(int64_t pos);
    void setParOffset(int par, int off) { m_par = par; m_off = off; m_passed = 0; }
    int64_t position() const { return m_memo->paragraphStart(m_par) + m_off; }
    int paragraph() const { return m_par; }
    int offset() const { return m_off; }
    int paragraphLength() const { return m_memo->paragraphLength(m_par); }
    int64_t paragraphStart() const { return m_memo->paragraphStart(m_par); }
    int paragraphCount() const { return m_memo->paragraphCount(); }
    bool atParagraphEnd() const { return m_off >= paragraphLength(); }
    TextPos textPos() const { return {m_par, m_off}; }

    void assign(const TPlusNavigator &o) { m_memo = o.m_memo; m_par = o.m_par; m_off = o.m_off; m_passed = o.m_passed; }
    void normalize() { m_passed = kAllMarks; }
    bool normalized() const { return m_passed == kAllMarks; }

    // Index of the first mark of the paragraph that the position has not passed.
    int markIndex() const
    {
        int lo = m_memo->marksLowerBound(m_par, m_off);
        if (m_passed == 0)
            return lo;
        int hi = m_memo->marksUpperBound(m_par, m_off);
        return lo + int(std::min<uint32_t>(m_passed, uint32_t(hi - lo)));
    }
    uint32_t stateId() const
    {
        int idx = markIndex();
        return idx > 0 ? m_memo->markStateId(m_par, idx - 1) : m_memo->paragraph(m_par).startState;
    }
    const THighlightState &state() const { return m_memo->state(stateId()); }
    // The character at the position: CR at the paragraph end, LF after it.
    uint8_t charAt() const;

    // Places the position on mark `index` of paragraph `par` (before it).
    void placeOnMark(int par, int index);
    // After marks changed; offsets are recomputed on demand, so nothing is kept.
    void dropCachedOffsets() {}

    friend bool operator<(const TPlusNavigator &a, const TPlusNavigator &b)
    {
        return a.m_par != b.m_par ? a.m_par < b.m_par : a.m_off < b.m_off;
    }
    bool samePlace(const TPlusNavigator &o) const { return m_par == o.m_par && m_off == o.m_off; }

private:
    friend class MemoText;
    static constexpr uint32_t kAllMarks = 0xFFFFFFFFu;
    MemoText *m_memo;
    int m_par = 0;
    int m_off = 0;
    uint32_t m_passed = 0;
};

inline void MemoText::invalidateLivePositions(int par, int fromOff)
{
    for (TPlusNavigator *nav : m_live)
        if (nav->m_par == par && nav->m_off >= fromOff)
            nav->dropCachedOffsets();
}

template <class F> void MemoText::forEachRun(int par, F &&f) const
{
    forEachRunId(par, [&](int from, int to, uint32_t id) { f(from, to, stateRef(id)); });
}

template <class F> void MemoText::forEachRunId(int par, F &&f) const
{
    const MemoParagraph &p = m_pars[size_t(par)];
    int L = p.length();
    if (L == 0)
        return;
    uint32_t cur = p.startState;
    int from = 0;
    for (const MemoMark &m : p.marks) {
        int at = int(m.offset);
        if (at >= L)
            break;
        if (at > from) {
            f(from, at, cur);
            from = at;
        }
        cur = m.state;
    }
    f(from, L, cur);
}

} // namespace toolbox
