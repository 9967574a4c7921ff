// Incremental highlighting gives what a fresh highlight of the same text gives.
#include "hltest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

using namespace toolbox;
using hltest::describe;

namespace {

const char *const kTokens[] = {
    "begin", "end", "asm", "mov", "and", "AND", "eax", "x", "y1", " ", " ", "  ", ";", ":=", "+", "(", ")",
    "[", "]", "'", "''", "{", "}", "{$", "(*", "*)", "*", "//", "$", "$1F", "1", "42", "0", ",", ".", "\t",
    "if", "then", "nop", "push", "string", "e", "n", "d", "a", "s", "m", "\r\n", "\r\n", "\r", "\n",
    // Runs long enough for the pass to take them in bulk.
    "$$$$$$$$$$$$", "$$$$$$$$$$$$$$$$$$$$$$$$", "''", "{}{}{}{}{}{}{}{}{}{}",
};

std::string randomText(std::mt19937 &rng, int tokens)
{
    std::string s;
    std::uniform_int_distribution<size_t> pick(0, std::size(kTokens) - 1);
    for (int i = 0; i < tokens; ++i)
        s += kTokens[pick(rng)];
    return s;
}

// Every character's state and every paragraph's start state, as text.
std::vector<std::string> snapshot(const MemoText &m)
{
    std::vector<std::string> out;
    for (int p = 0; p < m.paragraphCount(); ++p) {
        std::string line = "start " + describe(m.startState(p)) + "\n";
        for (int i = 0; i < m.paragraphLength(p); ++i)
            line += describe(m.stateAtChar(p, i)) + "\n";
        out.push_back(line);
    }
    return out;
}

std::string dumpMarks(const MemoText &m, int p)
{
    std::string r = "flags " + std::to_string(m.flags(p)) + " start ctx " + std::to_string(m.startState(p).context()) +
                    " marks:";
    for (const MemoMark &mk : m.paragraph(p).marks) {
        const THighlightState &s = m.state(mk.state);
        char buf[64];
        std::snprintf(buf, sizeof buf, " %u:%d/%d/%d/%d", mk.offset, s.context(), s.level(), s.StartSpan, s.StopLength);
        r += buf;
    }
    return r;
}

TextPos randomPos(std::mt19937 &rng, const MemoText &m)
{
    int par = std::uniform_int_distribution<int>(0, m.paragraphCount() - 1)(rng);
    int off = std::uniform_int_distribution<int>(0, m.paragraphLength(par))(rng);
    return {par, off};
}

uint32_t seedFromEnv()
{
    if (const char *s = std::getenv("HIGHLIGHT_SEED"))
        return uint32_t(std::strtoul(s, nullptr, 10));
    return 20261213u;
}

// Lines of keywords and names only (no ranges): 20 to 60 words each, so that
// most lines hold more than 16 keywords.
const char *const kDenseWords[] = {"nil", "xor", "of", "begin", "end", "and", "if", "then", "x", "y1", "nilx", "endif"};
const char *const kDenseSeparators[] = {" ", ",", ", ", "(", ")", ";", " ", "."};

std::string denseText(std::mt19937 &rng, int lines)
{
    std::string s;
    for (int l = 0; l < lines; ++l) {
        if (l)
            s += "\r\n";
        int words = std::uniform_int_distribution<int>(20, 60)(rng);
        for (int w = 0; w < words; ++w) {
            s += kDenseWords[std::uniform_int_distribution<size_t>(0, std::size(kDenseWords) - 1)(rng)];
            s += kDenseSeparators[std::uniform_int_distribution<size_t>(0, std::size(kDenseSeparators) - 1)(rng)];
        }
    }
    return s;
}

// What the rules give for such text: a whole word is a keyword or it is not.
std::string denseClasses(const std::string &text)
{
    static const std::string keywords[] = {"nil", "xor", "of", "begin", "end", "and", "if", "then"};
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\r') {
            out += '|';
            i += 2;
            continue;
        }
        if (!std::isalnum(uint8_t(text[i]))) {
            out += '.';
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && std::isalnum(uint8_t(text[j])))
            ++j;
        bool kw = std::find(std::begin(keywords), std::end(keywords), text.substr(i, j - i)) != std::end(keywords);
        out.append(j - i, kw ? 'K' : '.');
        i = j;
    }
    return out;
}

// spanBudget > 0: every paragraph is re-highlighted in spans after an edit
// inside it, with that budget, however short it is.
void runRandomEdits(uint32_t seed, int edits, bool editorDesign, int compareEvery, bool dense = false,
                    int spanBudget = 0)
{
    std::mt19937 rng(seed);
    TOOPHighlighter h, fresh;
    if (editorDesign) {
        h.LoadEditorDesign();
        fresh.LoadEditorDesign();
    }
    MemoText m;
    m.setHighlighter(&h);
    if (spanBudget > 0) {
        m.spanFromLength = 0;
        m.spanBudget = spanBudget;
    }
    std::string text = dense ? denseText(rng, 12) : randomText(rng, spanBudget > 0 ? 1200 : 120);
    if (spanBudget > 0 && !dense) {
        // Lines of a few hundred characters: most breaks become spaces.
        for (char &c : text)
            if ((c == '\r' || c == '\n') && rng() % 8)
                c = ' ';
    }
    m.loadFromBytes(text);
    if (dense) {
        m.prepareAll();
        const std::string text = m.saveToBytes();
        ASSERT_EQ(hltest::classes(m), denseClasses(text)) << "seed " << seed << ", text " << text;
    }
    MemoText ref;
    ref.setHighlighter(&fresh);
    std::string lastEdit = "load";
    std::vector<std::string> prevText(1000);
    for (int step = 0; step < edits; ++step) {
        int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        TextPos at = randomPos(rng, m);
        if (kind <= 4) {  // typing
            std::string t = kTokens[std::uniform_int_distribution<size_t>(0, std::size(kTokens) - 1)(rng)];
            m.insertText(at, t);
            lastEdit = "type '" + t + "' at " + std::to_string(at.par) + ":" + std::to_string(at.off);
        } else if (kind <= 6) {  // deleting a few characters, maybe across a break
            int64_t a = m.absolute(at);
            int64_t b = std::min(m.textLength(), a + std::uniform_int_distribution<int>(1, 6)(rng));
            m.deleteText(m.fromAbsolute(a), m.fromAbsolute(b));
            lastEdit = "delete at " + std::to_string(at.par) + ":" + std::to_string(at.off);
        } else if (kind == 7) {  // pasting several lines
            std::string t = randomText(rng, 12) + "\r\n" + randomText(rng, 8);
            m.insertText(at, t);
            lastEdit = "paste at " + std::to_string(at.par) + ":" + std::to_string(at.off);
        } else if (kind == 8) {  // joining lines
            if (m.paragraphCount() > 1) {
                int p = std::uniform_int_distribution<int>(0, m.paragraphCount() - 2)(rng);
                m.joinParagraphs(p);
                lastEdit = "join " + std::to_string(p);
            }
        } else {  // a larger cut
            TextPos b = randomPos(rng, m);
            m.deleteText(at, b);
            lastEdit = "cut";
        }
        if (std::getenv("HIGHLIGHT_TRACE") && step >= std::atoi(std::getenv("HIGHLIGHT_TRACE"))) {
            std::printf("step %d: %s\n", step, lastEdit.c_str());
            for (int p = 0; p < m.paragraphCount(); ++p)
                std::printf("  %d '%s' %s\n", p, std::string(m.paragraphText(p)).c_str(), dumpMarks(m, p).c_str());
        }
        // A view shows a few paragraphs near the edit; the rest stays lazy.
        // Sometimes several edits come before the next paint.
        if (std::uniform_int_distribution<int>(0, 9)(rng) >= 3) {
            int first = std::max(0, at.par - 2);
            for (int p = first; p < std::min(m.paragraphCount(), first + 5); ++p)
                m.prepareParagraph(p);
        }
        if (step % compareEvery != 0)
            continue;
        m.prepareAll();
        ref.loadFromBytes(m.saveToBytes());
        ref.prepareAll();
        ASSERT_EQ(m.paragraphCount(), ref.paragraphCount());
        auto got = snapshot(m), want = snapshot(ref);
        auto keep = [&] {
            for (int p = 0; p < m.paragraphCount() && p < 1000; ++p)
                prevText[size_t(p)] = std::string(m.paragraphText(p)) + " " + dumpMarks(m, p);
        };
        for (size_t p = 0; p < got.size(); ++p)
            ASSERT_EQ(got[p], want[p]) << "seed " << seed << ", step " << step << " (" << lastEdit << "), paragraph "
                                       << p << ": '" << m.paragraphText(int(p)) << "'\n got  " << dumpMarks(m, int(p))
                                       << "\n want " << dumpMarks(ref, int(p)) << "\n prev " << prevText[p];
        keep();
    }
}

} // namespace

TEST(HighlightIncremental, RandomEditsMatchAFreshHighlight)
{
    uint32_t seed = seedFromEnv();
    std::printf("HIGHLIGHT_SEED=%u\n", seed);
    for (int round = 0; round < 4; ++round)
        runRandomEdits(seed + uint32_t(round), 1500, round % 2 == 1, round < 2 ? 3 : 11);
}

TEST(HighlightIncremental, KeywordDenseLinesEveryKeywordAndEditsMatchAFreshHighlight)
{
    uint32_t seed = seedFromEnv();
    std::printf("HIGHLIGHT_SEED=%u\n", seed);
    for (int round = 0; round < 4; ++round)
        runRandomEdits(seed + 100 + uint32_t(round), 400, round % 2 == 1, 2, true);
}

// Edits re-highlighted from a little before them in spans (with a short
// budget, so that a re-parse is often left pending and views bring it on).
TEST(HighlightIncremental, SpanReparseMatchesAFreshHighlight)
{
    uint32_t seed = seedFromEnv();
    std::printf("HIGHLIGHT_SEED=%u\n", seed);
    for (int round = 0; round < 4; ++round)
        runRandomEdits(seed + 200 + uint32_t(round), 1500, round % 2 == 1, 3, false, round < 2 ? 5 : 60);
    for (int round = 0; round < 2; ++round)
        runRandomEdits(seed + 300 + uint32_t(round), 400, round % 2 == 1, 2, true, 7);
}

// The classes of paragraph p from `from` to `to`, one state per run.
std::string runsOf(const MemoText &m, int p, int from, int to)
{
    std::string out;
    int prevTo = -1;
    std::string prev;
    m.forEachRun(p, [&](int a, int b, const THighlightState &s) {
        a = std::max(a, from);
        b = std::min(b, to);
        if (a >= b)
            return;
        std::string d = describe(s);
        if (a == prevTo && d == prev) {
            prevTo = b;
            return;
        }
        if (prevTo >= 0)
            out += std::to_string(prevTo) + " " + prev + "\n";
        out += std::to_string(a) + "-";
        prev = d;
        prevTo = b;
    });
    if (prevTo >= 0)
        out += std::to_string(prevTo) + " " + prev + "\n";
    return out;
}

// Lines of 20 to 200 KB made of one unit over and over, edited near a caret
// that wanders: what a view has brought up to date (prepareParagraph up to
// the end of what it shows) agrees with a fresh highlight at once, and the
// whole line once it is completed.
TEST(HighlightIncremental, EditsInsideVeryLongLinesMatchAFreshHighlight)
{
    uint32_t seed = seedFromEnv();
    std::printf("HIGHLIGHT_SEED=%u\n", seed);
    std::mt19937 rng(seed + 400);
    const char *const units[] = {"x := 1 + $FF; begin end; ", "''", "{}", "$", "asm mov eax, 1 {c} end; (* x *) ",
                                 "'a'#13'b' // c", "a := 'x'; "};
    const char *const typed[] = {"x", "{", "}", "'", "$", "(*", "*)", "end", "asm", " ", "1", "//", "begin", "\r\n"};
    TOOPHighlighter h, fresh;
    h.LoadEditorDesign();
    fresh.LoadEditorDesign();
    for (const char *unit : units) {
        const size_t size = std::uniform_int_distribution<size_t>(20'000, 200'000)(rng);
        std::string text;
        while (text.size() < size)
            text += unit;
        // Sometimes a short line before and after.
        if (rng() % 2)
            text = "begin x := 1;\r\n" + text + "\r\nend.";
        MemoText m;
        m.setHighlighter(&h);
        m.spanBudget = std::uniform_int_distribution<int>(200, 4000)(rng);
        m.loadFromBytes(text);
        m.prepareAll();
        const int par = m.paragraphCount() > 1 ? 1 : 0;
        int caret = m.paragraphLength(par) / 2;
        std::string lastEdits;
        for (int step = 0; step < 60; ++step) {
            caret = std::clamp(caret + std::uniform_int_distribution<int>(-300, 300)(rng), 0, m.paragraphLength(par));
            std::string what;
            if (rng() % 3) {
                const char *t = typed[rng() % std::size(typed)];
                m.insertText({par, caret}, t);
                what = std::string("type '") + t + "'";
            } else if (rng() % 4 || par + 1 >= m.paragraphCount()) {
                const int n = std::uniform_int_distribution<int>(1, 4)(rng);
                m.deleteText({par, caret}, {par, std::min(m.paragraphLength(par), caret + n)});
                what = "delete " + std::to_string(n);
            } else {
                // The line break after the line: the next line joins it.
                caret = m.paragraphLength(par);
                m.deleteText({par, caret}, {par + 1, 0});
                what = "join";
            }
            lastEdits += what + " at " + std::to_string(caret) + "; ";
            // The view shows up to a little past the caret, and sometimes the
            // start of the next line (after a break typed, the rest of the
            // line: its re-parse may then be pending when the break goes).
            const int shown = std::min(m.paragraphLength(par), caret + std::uniform_int_distribution<int>(0, 3000)(rng));
            m.prepareParagraph(par, shown);
            int shownNext = -1;
            if (par + 1 < m.paragraphCount() && rng() % 2) {
                shownNext = std::min(m.paragraphLength(par + 1), std::uniform_int_distribution<int>(0, 3000)(rng));
                m.prepareParagraph(par + 1, shownNext);
            }
            if (step % 6 != 5)
                continue;
            MemoText ref;
            ref.setHighlighter(&fresh);
            ref.loadFromBytes(m.saveToBytes());
            ref.prepareAll();
            ASSERT_EQ(runsOf(m, par, 0, shown), runsOf(ref, par, 0, shown))
                << "unit '" << unit << "', seed " << seed << ", step " << step << ", shown to " << shown << ": "
                << lastEdits;
            if (shownNext >= 0) {
                ASSERT_EQ(runsOf(m, par + 1, 0, shownNext), runsOf(ref, par + 1, 0, shownNext))
                    << "unit '" << unit << "', seed " << seed << ", step " << step << ", next line shown to "
                    << shownNext << ": " << lastEdits;
            }
            if (step % 12 == 11) {
                m.prepareAll();
                ASSERT_EQ(m.pendingParagraph(), -1);
                for (int p = 0; p < m.paragraphCount(); ++p)
                    ASSERT_EQ(runsOf(m, p, 0, m.paragraphLength(p)), runsOf(ref, p, 0, ref.paragraphLength(p)))
                        << "unit '" << unit << "', seed " << seed << ", step " << step << ", paragraph " << p << ": "
                        << lastEdits;
                for (int p = 0; p < m.paragraphCount(); ++p)
                    ASSERT_EQ(describe(m.startState(p)), describe(ref.startState(p))) << "paragraph " << p;
                lastEdits.clear();
            }
        }
    }
}

TEST(HighlightIncremental, TypingTheStopTextRestoresTheFollowingLines)
{
    TOOPHighlighter h;
    MemoText m;
    m.setHighlighter(&h);
    m.loadFromBytes("x := 1;\r\n{ note\r\nbegin\r\nend;");
    m.prepareAll();
    EXPECT_EQ(hltest::classes(m), ".....N.|CCCCCC|CCCCC|CCCC");
    m.insertText({1, 6}, " }");
    m.prepareAll();
    EXPECT_EQ(hltest::classes(m), ".....N.|CCCCCCCC|KKKKK|KKK.");
    m.deleteText({1, 6}, {1, 8});
    m.prepareAll();
    EXPECT_EQ(hltest::classes(m), ".....N.|CCCCCC|CCCCC|CCCC");
    // A quote typed and closed on one line.
    m.insertText({0, 5}, "'");
    m.prepareAll();
    EXPECT_EQ(hltest::classes(m), ".....SSS|CCCCCC|CCCCC|CCCC");
    m.insertText({0, 7}, "'");
    m.prepareAll();
    EXPECT_EQ(hltest::classes(m), ".....SSS.|CCCCCC|CCCCC|CCCC");
}

// Any bytes at all (a binary file opened by mistake): the passes finish, and
// edits still agree with a fresh highlight.
TEST(HighlightIncremental, RandomBytesSmoke)
{
    uint32_t seed = seedFromEnv();
    std::printf("HIGHLIGHT_SEED=%u\n", seed);
    std::mt19937 rng(seed);
    const std::string special = "'{}$(*)/ \t\r\n0123456789abcdefASMENDasmend";
    auto randomBytes = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += rng() % 3 ? special[rng() % special.size()] : char(rng() & 0xFF);
        return s;
    };
    TOOPHighlighter h, fresh;
    for (int round = 0; round < 20; ++round) {
        MemoText m, ref;
        m.setHighlighter(&h);
        ref.setHighlighter(&fresh);
        m.loadFromBytes(randomBytes(3000));
        m.prepareAll();
        for (int e = 0; e < 30; ++e) {
            TextPos at = randomPos(rng, m);
            if (rng() % 2)
                m.insertText(at, randomBytes(1 + int(rng() % 8)));
            else
                m.deleteText(at, m.fromAbsolute(std::min(m.textLength(), m.absolute(at) + 1 + int(rng() % 8))));
            m.prepareParagraph(at.par);
        }
        m.prepareAll();
        ref.loadFromBytes(m.saveToBytes());
        ref.prepareAll();
        ASSERT_EQ(snapshot(m), snapshot(ref)) << "seed " << seed << ", round " << round;
    }
}

// Long lines re-highlighted in spans, each case against a fresh highlight:
// a line with no marks at all whose start state changes (its old marks agree
// at once, yet its end state is new), and an edit re-parsed from a range
// that opens just where the range before it stops.
TEST(HighlightIncremental, SpanEditsAtRangeEdgesMatchAFreshHighlight)
{
    struct Case {
        const char *text;
        TextPos from, to;
        const char *insert;
    };
    const std::string body(3000, 'b');
    const std::string directive = "{$ a\r\n" + body + "\r\nx} y := 1;";
    const std::string asmEnd = "x := 1; asm mov eax, 1 end{$ d} " + body + " begin\r\n" + body;
    const Case cases[] = {
        {directive.c_str(), {0, 1}, {0, 2}, ""},     // the directive becomes a comment
        {asmEnd.c_str(), {0, 300}, {0, 300}, "z"},  // typed after the directive
    };
    for (const Case &c : cases) {
        TOOPHighlighter h, fresh;
        h.LoadEditorDesign();
        fresh.LoadEditorDesign();
        MemoText m;
        m.setHighlighter(&h);
        m.spanFromLength = 0;
        m.spanBudget = 60;
        m.loadFromBytes(c.text);
        m.prepareAll();
        m.deleteText(c.from, c.to);
        m.insertText(c.from, c.insert);
        m.prepareAll();
        MemoText ref;
        ref.setHighlighter(&fresh);
        ref.loadFromBytes(m.saveToBytes());
        ref.prepareAll();
        EXPECT_EQ(snapshot(m), snapshot(ref)) << "case " << (&c - cases);
    }
}

// A break typed in a long line whose rest is still being re-coloured after a
// quote or brace (the part after the break takes that re-parse along), and
// the Backspace that joins the line again while the part after the break is
// still pending: what a view shows matches a fresh highlight at once, and
// the whole text once it is completed.
TEST(HighlightIncremental, BreakAndJoinWhileTheRestIsPendingMatchAFreshHighlight)
{
    struct Case {
        const char *unit;
        const char *typed;
    };
    const Case cases[] = {{"''", "'"},
                          {"x := 1 + $FF; begin end; ", "{"},
                          {"{}", "'"},
                          {"$", "{"},
                          {"asm mov eax, 1 {c} end; (* x *) ", "(*"},
                          {"a := 'x'; ", "'"}};
    // Breaks typed while the rest of the line was pending, and joins made
    // while the second part was.
    int pendingBreaks = 0, pendingJoins = 0;
    for (const Case &c : cases) {
        for (const bool join : {false, true}) {
            SCOPED_TRACE(std::string("unit '") + c.unit + "', typed '" + c.typed + "'" + (join ? ", joined" : ""));
            TOOPHighlighter h, fresh;
            h.LoadEditorDesign();
            fresh.LoadEditorDesign();
            std::string text;
            while (text.size() < 30000)
                text += c.unit;
            MemoText m;
            m.setHighlighter(&h);
            m.spanBudget = 300;
            m.loadFromBytes(text);
            m.prepareAll();
            const int mid = m.paragraphLength(0) / 2;
            m.insertText({0, mid}, c.typed);
            m.prepareParagraph(0, mid + 500);
            pendingBreaks += m.pendingParagraph() == 0;
            auto fresher = [&] {
                auto ref = std::make_unique<MemoText>();
                ref->setHighlighter(&fresh);
                ref->loadFromBytes(m.saveToBytes());
                ref->prepareAll();
                return ref;
            };
            // Enter a little after what was typed; the view shows the end of
            // the first part and the start of the second.
            const int at = mid + int(std::strlen(c.typed)) + 7;
            m.insertText({0, at}, "\r\n");
            m.prepareParagraph(0);
            m.prepareParagraph(1, 400);
            auto ref = fresher();
            ASSERT_EQ(runsOf(m, 0, 0, at), runsOf(*ref, 0, 0, at));
            ASSERT_EQ(runsOf(m, 1, 0, 400), runsOf(*ref, 1, 0, 400));
            ASSERT_EQ(describe(m.startState(1)), describe(ref->startState(1)));
            if (join) {
                // The Backspace that joins the line again.
                pendingJoins += m.pendingParagraph() == 1;
                m.deleteText({0, at}, {1, 0});
                m.prepareParagraph(0, at + 400);
                ref = fresher();
                ASSERT_EQ(runsOf(m, 0, 0, at + 400), runsOf(*ref, 0, 0, at + 400));
            }
            m.prepareAll();
            EXPECT_EQ(snapshot(m), snapshot(*ref));
        }
    }
    EXPECT_GE(pendingBreaks, 8);
    EXPECT_GE(pendingJoins, 3);
}
