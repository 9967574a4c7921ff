/*
 * Unit tests of MemoText covering several areas: load and save with line-end detection, absolute
 * positions that count a break as two, highlight marks and their index bounds, state interning
 * across reloads, range attributes, edits that move marks and live positions, and highlighter hook
 * calls. A last randomized test checks MemoText against a std::string given the same edits. Each
 * test builds its own MemoText with loadFromBytes.
 */
#include "toolbox/memo/memotext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace toolbox;

namespace {

// Adds hsScoped and hsDynamic to the given style, so the state counts as dynamic.
THighlightState styled(uint8_t style, int16_t context)
{
    THighlightState s;
    s.Style = uint8_t(style | hsScoped | hsDynamic);
    s.Context = context;
    return s;
}

// Puts "|" after every paragraph, so "a\r\nb" gives "a|b|" and the empty text gives "|".
std::string texts(const MemoText &m)
{
    std::string out;
    for (int i = 0; i < m.paragraphCount(); ++i)
        out += std::string(m.paragraphText(i)) + "|";
    return out;
}

// Records every hook call as "K p:o-p:o" / "S p:o-p:o".
class RecordingHighlighter : public TPlusHighlighter {
public:
    std::vector<std::string> calls;
    void HighlightKeywords(TPlusNavigator &a, TPlusNavigator &b) override { record("K", a, b); }
    void HighlightStartStopKeys(TPlusNavigator &a, TPlusNavigator &b) override { record("S", a, b); }

private:
    // The entry has the form "K 1:0-1:3": hook letter, then the navigators' paragraph:offset.
    void record(const char *k, TPlusNavigator &a, TPlusNavigator &b)
    {
        calls.push_back(std::string(k) + " " + std::to_string(a.paragraph()) + ":" + std::to_string(a.offset()) + "-" +
                        std::to_string(b.paragraph()) + ":" + std::to_string(b.offset()));
    }
};

} // namespace

TEST(MemoText, LoadSplitsAtEveryLineEndAndSaveJoinsWithCrLf)
{
    MemoText m;
    // The explicit lengths keep the embedded NUL; a lone CR, a lone LF and CR LF each end a
    // paragraph.
    m.loadFromBytes(std::string("a\r\nb\rc\nd\r\n\r\n", 12) + std::string("x\0y", 3));
    EXPECT_EQ(texts(m), "a|b|c|d||" + std::string("x\0y", 3) + "|");
    EXPECT_EQ(m.saveToBytes(), std::string("a\r\nb\r\nc\r\nd\r\n\r\nx\0y", 17));
    m.loadFromBytes("a \t\r\nb  ");
    // saveToBytes(true) drops trailing spaces and tabs from each line.
    EXPECT_EQ(m.saveToBytes(true), "a\r\nb");
    m.loadFromBytes("");
    EXPECT_EQ(m.paragraphCount(), 1);
    EXPECT_EQ(m.saveToBytes(), "");
}

// A text is saved with the line end it was read with (its first one), so an
// LF file stays an LF file; without any, CR LF. Edits insert breaks as CR LF
// inside, which the save writes in the text's convention.
TEST(MemoText, SaveKeepsTheLineEndOfTheFirstBreak)
{
    // A mixed file takes its first break, so "\r\n\n" saves both breaks as CR LF.
    const struct {
        const char *in;
        LineBreak detected;
        const char *saved;
    } cases[] = {
        {"a\nb\n", LineBreak::Lf, "a\nb\n"},
        {"a\rb", LineBreak::Cr, "a\rb"},
        {"a\r\nb\r\n", LineBreak::CrLf, "a\r\nb\r\n"},
        {"a\nb\r\nc\rd", LineBreak::Lf, "a\nb\nc\nd"},
        {"\r\n\n", LineBreak::CrLf, "\r\n\r\n"},
        {"ab", LineBreak::CrLf, "ab"},
    };
    for (const auto &c : cases) {
        MemoText m;
        m.loadFromBytes(c.in);
        EXPECT_EQ(m.lineBreak(), c.detected) << c.in;
        EXPECT_EQ(m.saveToBytes(), c.saved);
    }
    MemoText m;
    m.loadFromBytes("one\ntwo  \nthree");
    // A CR LF inserted by an edit is written as LF in an LF text.
    m.insertText({1, 3}, "\r\nnew");
    EXPECT_EQ(m.saveToBytes(true), "one\ntwo\nnew\nthree");
    m.loadFromBytes("x");
    // A text without breaks counts as CR LF, so the inserted LF saves as CR LF.
    m.insertText({0, 1}, "\ny");
    EXPECT_EQ(m.saveToBytes(), "x\r\ny");
}

TEST(MemoText, AbsolutePositionsCountABreakAsTwo)
{
    MemoText m;
    m.loadFromBytes("abc\r\n\r\nde");
    // Paragraph 1 starts at 3 + 2 = 5 and paragraph 2 at 5 + 0 + 2 = 7, giving a length of 9.
    EXPECT_EQ(m.paragraphStart(1), 5);
    EXPECT_EQ(m.paragraphStart(2), 7);
    EXPECT_EQ(m.textLength(), 9);
    // Absolute 4 lies inside the first break and maps to the end of paragraph 0.
    EXPECT_EQ(m.fromAbsolute(4), (TextPos{0, 3}));
    EXPECT_EQ(m.fromAbsolute(8), (TextPos{2, 1}));
    TPlusNavigator n(&m);
    n.setPosition(3);
    // Position 3 is the break's CR, which reads as 13.
    EXPECT_EQ(n.charAt(), 13);
    n.setPosition(7);
    EXPECT_EQ(n.charAt(), 'd');
    EXPECT_EQ(m.copyText(n, 2), "de");
    n.setPosition(2);
    // Copying across breaks yields their CR LF bytes and may stop between the CR and the LF.
    EXPECT_EQ(m.copyText(n, 4), "c\r\n\r");
}

TEST(MemoText, FreshPositionsReportTheStateBeforeMarksAndNormalisedAfter)
{
    MemoText m;
    m.loadFromBytes("hello world");
    TPlusNavigator n(&m);
    n.setParOffset(0, 5);
    m.insertMark(n, styled(fsBold, 1));
    m.insertMark(n, styled(fsItalic, 2));
    // After two inserts at the same offset, the navigator stands after the newer mark.
    EXPECT_EQ(n.state().Context, 2);  // after inserting it reports the new mark
    n.setParOffset(0, 5);
    // A fresh position at 5 stands before the marks there; normalize moves it past all of them.
    EXPECT_EQ(n.state().Style, 0);
    n.normalize();
    EXPECT_EQ(n.state().Context, 2);
    EXPECT_EQ(m.stateAtChar(0, 5).Context, 2);
    EXPECT_EQ(m.stateAtChar(0, 4).Style, 0);

    TPlusNavigator f(&m);
    f.setParOffset(0, 9);
    ASSERT_TRUE(m.findLastMarkBefore(f, false));
    EXPECT_EQ(f.offset(), 5);
    // findLastMarkBefore stands on the last mark at 5 but reports the state before that mark.
    EXPECT_EQ(f.state().Context, 1);  // placed on the last mark, before it
    m.overwriteMark(n, styled(0, 7));
    EXPECT_EQ(m.markState(0, 0).Context, 7);
    EXPECT_TRUE(m.deleteMark(n));
    EXPECT_EQ(m.paragraph(0).marks.size(), 1u);
}

// The bounds look at a line's last marks before searching: many marks on
// one offset, at the end and before it, must still give the exact index.
TEST(MemoText, MarkBoundsAmongManyMarksSharingOffsets)
{
    // Lower bound is the first mark at or after the offset, upper bound the first one past it; for
    // example, at 0:28 this gives 16 + 18 = 34 and 35.
    MemoText m;
    m.loadFromBytes(std::string(40, 'x') + "\r\n" + std::string(40, 'y'));
    TPlusNavigator n(&m);
    auto marks = [&](int par, int off, int count) {
        for (int i = 0; i < count; ++i) {
            n.setParOffset(par, off);
            m.insertMark(n, styled(fsBold, int16_t(off)));
        }
    };
    // Paragraph 0: 3 marks at 0, 12 at 5, 1 at 7, one at each of 10..29.
    marks(0, 0, 3);
    marks(0, 5, 12);
    marks(0, 7, 1);
    for (int off = 10; off < 30; ++off)
        marks(0, off, 1);
    // Paragraph 1: 1 mark at 2, 12 at 30 (the end).
    marks(1, 2, 1);
    marks(1, 30, 12);
    struct Case {
        int par, off, lower, upper;
    } cases[] = {
        {0, 0, 0, 3},    {0, 1, 3, 3},    {0, 5, 3, 15},   {0, 6, 15, 15},  {0, 7, 15, 16},  {0, 8, 16, 16},
        {0, 10, 16, 17}, {0, 28, 34, 35}, {0, 29, 35, 36}, {0, 30, 36, 36}, {1, 0, 0, 0},    {1, 2, 0, 1},
        {1, 29, 1, 1},   {1, 30, 1, 13},  {1, 31, 13, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.par) + ":" + std::to_string(c.off));
        EXPECT_EQ(m.marksLowerBound(c.par, c.off), c.lower);
        EXPECT_EQ(m.marksUpperBound(c.par, c.off), c.upper);
        // A fresh position stands at the lower bound and normalize moves it to the upper one.
        n.setParOffset(c.par, c.off);
        EXPECT_EQ(n.markIndex(), c.lower);
        n.normalize();
        EXPECT_EQ(n.markIndex(), c.upper);
    }
}

// State ids start afresh with each load; nothing remembered from the old
// table may answer for the new one.
TEST(MemoText, StateIdsStayTrueAcrossReloads)
{
    // Interning the same state twice within one load must return the same id.
    const THighlightState a = styled(fsBold, 3), b = styled(fsItalic, 4);
    MemoText m;
    TPlusNavigator n(&m);
    // A mark of state s at 1 given stop length 5 reads back as s with it.
    auto markWithStop = [&](const THighlightState &s) {
        n.setParOffset(0, 1);
        m.insertMark(n, s);
        // Changing a mark's stop length must give a state that reads back with StopLength 5, in
        // both the first and the reloaded table.
        m.setMarkStopLength(0, 0, 5);
        THighlightState s5 = s;
        s5.StopLength = 5;
        EXPECT_EQ(m.markState(0, 0), s5);
    };
    m.loadFromBytes("abc");
    const uint32_t ia = m.internState(a);
    EXPECT_EQ(m.internState(a), ia);
    markWithStop(a);

    m.loadFromBytes("abc");
    const uint32_t ib = m.internState(b);
    EXPECT_EQ(m.state(ib), b);
    EXPECT_EQ(m.state(m.internState(a)), a);
    // After the reload, a gets a new id different from b's, even if an id from before the reload
    // could collide.
    EXPECT_NE(m.internState(a), ib);
    markWithStop(b);
}

TEST(MemoText, RangeAttributesReplaceMarksInsideAndRestoreAtTheEnd)
{
    MemoText m;
    m.loadFromBytes("abcdefgh");
    TPlusNavigator a(&m), b(&m);
    a.setParOffset(0, 3);
    m.insertMark(a, styled(0, 9));  // in effect from 3 on
    a.setParOffset(0, 2);
    b.setParOffset(0, 5);
    THighlightState kw = styled(fsBold, 1);
    kw.StartSpan = 3;
    // Marks inside [2, 5) give way to kw at 2, and a mark at 5 restores the state in effect
    // before, which is Context 9 without StartSpan.
    m.applyRangeAttributes(a, b, kw);
    ASSERT_EQ(m.paragraph(0).marks.size(), 2u);
    EXPECT_EQ(m.paragraph(0).marks[0].offset, 2u);
    EXPECT_EQ(m.markState(0, 0).Context, 1);
    EXPECT_EQ(m.paragraph(0).marks[1].offset, 5u);
    EXPECT_EQ(m.markState(0, 1).Context, 9);
    EXPECT_EQ(m.markState(0, 1).StartSpan, 0);
    // At the end of the text no restore mark is put.
    a.setParOffset(0, 6);
    b.setParOffset(0, 8);
    m.applyRangeAttributes(a, b, kw);
    EXPECT_EQ(m.paragraph(0).marks.size(), 3u);
}

TEST(MemoText, EditsMoveMarksAndLivePositions)
{
    MemoText m;
    m.loadFromBytes("abcdef\r\nxyz");
    TPlusNavigator n(&m);
    n.setParOffset(0, 4);
    m.insertMark(n, styled(0, 3));
    TPlusNavigator live(&m);
    live.setParOffset(1, 2);
    m.addLivePosition(&live);

    m.insertText({0, 1}, "12");
    // Two bytes inserted before offset 4 move the mark to 6.
    EXPECT_EQ(m.paragraph(0).marks[0].offset, 6u);
    m.insertText({0, 2}, "A\r\nB\r\nC");
    EXPECT_EQ(texts(m), "a1A|B|C2bcdef|xyz|");
    // The tail "2bcdef" follows C, so the mark at 6 lands at 6 - 2 + 1 = 5 in paragraph 2, and the
    // live position moves down two paragraphs.
    EXPECT_EQ(m.paragraph(2).marks[0].offset, 5u);
    EXPECT_EQ(live.paragraph(), 3);
    EXPECT_EQ(m.deleteText({0, 2}, {2, 1}), "A\r\nB\r\nC");
    EXPECT_EQ(texts(m), "a12bcdef|xyz|");
    EXPECT_EQ(m.paragraph(0).marks[0].offset, 6u);
    EXPECT_EQ(live.paragraph(), 1);
    m.joinParagraphs(0);
    EXPECT_EQ(texts(m), "a12bcdefxyz|");
    // Joining puts the live position at 8 + 2 = 10 in paragraph 0.
    EXPECT_EQ(live.textPos(), (TextPos{0, 10}));
    m.splitParagraph({0, 3});
    EXPECT_EQ(texts(m), "a12|bcdefxyz|");
    // The split's mark lands at 3 in paragraph 1, so that paragraph starts in state 0.
    EXPECT_EQ(m.startState(1).Context, 0);
    EXPECT_EQ(m.paragraph(1).marks[0].offset, 3u);
    m.replaceParagraph(1, "q");
    EXPECT_EQ(texts(m), "a12|q|");
    // Unregisters live before it goes out of scope.
    m.removeLivePosition(&live);
}

TEST(MemoText, HooksRunOnFlaggedParagraphsAndTheSweepIsLazy)
{
    MemoText m;
    RecordingHighlighter h;
    m.setHighlighter(&h);
    m.loadFromBytes("one\r\ntwo\r\nthree\r\nfour");
    m.prepareParagraph(1);
    // Preparing paragraph 1 sweeps the start/stop pass over paragraphs 0 and 1, then runs keywords
    // on 1 only, leaving paragraph 0 with pfStartStopParsed alone.
    EXPECT_EQ(h.calls, (std::vector<std::string>{"S 0:0-0:3", "S 1:0-1:3", "K 1:0-1:3"}));
    EXPECT_EQ(m.parsedUpTo, 1);
    EXPECT_EQ(m.flags(1), pfAllFlags);
    EXPECT_EQ(m.flags(0), pfStartStopParsed);
    h.calls.clear();
    // Edits in paragraph 0: parsed, so the start/stop pass; keywords not applied yet.
    m.insertText({0, 1}, "x");
    EXPECT_EQ(h.calls, (std::vector<std::string>{"S 0:0-0:4"}));
    h.calls.clear();
    m.insertText({1, 3}, "!");
    EXPECT_EQ(h.calls, (std::vector<std::string>{"S 1:0-1:4", "K 1:0-1:4"}));
    h.calls.clear();
    m.setApplyKeyWords(false);
    m.insertText({1, 0}, "a\r\nb");
    // With keywords off, splitting paragraph 1 reruns only the start/stop pass on the new
    // paragraph 1, "a".
    EXPECT_EQ(h.calls, (std::vector<std::string>{"S 1:0-1:1"}));
    h.calls.clear();
    m.prepareParagraph(3);
    // The lazy sweep resumes after parsedUpTo and covers paragraphs 2 and 3 with start/stop only.
    EXPECT_EQ(h.calls, (std::vector<std::string>{"S 2:0-2:5", "S 3:0-3:5"}));
    {
        RecordingHighlighter other;
        m.setHighlighter(&other);
        // Setting another highlighter detaches h, and once other is destroyed the memo has none.
        EXPECT_EQ(h.memos().size(), 0u);
    }
    EXPECT_EQ(m.highlighter(), nullptr);
}

// Random edits against a plain string with the same edits: texts, removed
// bytes and absolute positions stay in step. Prints its seed.
TEST(MemoText, RandomEditsKeepTextAndPositionsInStep)
{
    // The MEMO_SEED environment variable overrides the seed, which is printed so that a failing
    // run can be replayed.
    uint32_t seed = 20261212;
    if (const char *s = std::getenv("MEMO_SEED"))
        seed = uint32_t(std::strtoul(s, nullptr, 10));
    std::printf("MEMO_SEED=%u\n", seed);
    std::mt19937 rng(seed);
    const char *pieces[] = {"a", "bc", " ", "\r\n", "x\r\ny", "\r\n\r\n", "long line text", "\t", "z"};
    MemoText m;
    std::string ref = "start\r\nof\r\ntext";
    m.loadFromBytes(ref);
    auto toAbs = [&](TextPos p) { return size_t(m.absolute(p)); };
    for (int step = 0; step < 3000; ++step) {
        int64_t len = m.textLength();
        // Breaks count two in both, so the lengths must match exactly.
        ASSERT_EQ(size_t(len), ref.size()) << "step " << step;
        int64_t a = std::uniform_int_distribution<int64_t>(0, len)(rng);
        TextPos pa = m.fromAbsolute(a);
        // Kinds 0 and 1 insert a piece, 2 deletes between two points in either order, 3 splits and
        // 4 joins when there is more than one paragraph.
        int kind = int(rng() % 5);
        if (kind <= 1) {
            std::string t = pieces[rng() % std::size(pieces)];
            size_t at = toAbs(pa);
            TextPos end = m.insertText(pa, t);
            ref.insert(at, t);
            // insertText returns the position just after the inserted bytes.
            ASSERT_EQ(toAbs(end), at + t.size());
        } else if (kind == 2) {
            int64_t b = std::uniform_int_distribution<int64_t>(0, len)(rng);
            TextPos pb = m.fromAbsolute(b);
            size_t x = toAbs(std::min(pa, pb)), y = toAbs(std::max(pa, pb));
            ASSERT_EQ(m.deleteText(pa, pb), ref.substr(x, y - x));
            ref.erase(x, y - x);
        } else if (kind == 3) {
            size_t at = toAbs(pa);
            m.splitParagraph(pa);
            ref.insert(at, "\r\n");
        } else if (m.paragraphCount() > 1) {
            int p = int(rng() % unsigned(m.paragraphCount() - 1));
            // The join removes paragraph p's CR LF, which in ref starts at the end of p.
            size_t at = size_t(m.paragraphStart(p) + m.paragraphLength(p));
            m.joinParagraphs(p);
            ref.erase(at, 2);
        }
        // ref starts with CR LF breaks and only ever gains CR LF, so the saved bytes must equal
        // it.
        ASSERT_EQ(m.saveToBytes(), ref) << "seed " << seed << ", step " << step;
    }
}
