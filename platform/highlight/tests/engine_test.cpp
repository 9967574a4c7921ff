// The engine with small key sets of its own: lists, errors and pass rules.
#include "hltest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace toolbox;

namespace {

const TCharSet kDelims{9, ' ', '(', ')', ';', ',', '.', '<', '>'};

// A highlighter over lists the test fills.
class TestHighlighter : public TPlusHighlighter {
public:
    TScopeDependantKeywordList words;
    TScopeDependantStartStopKeyList keys;
    void HighlightKeywords(TPlusNavigator &a, TPlusNavigator &b) override { ScanKeywords(words, a, b, kDelims); }
    void HighlightStartStopKeys(TPlusNavigator &a, TPlusNavigator &b) override
    {
        keys.ScanStartStopKeys(a, b, kDelims);
    }
};

// Context of every character of paragraph 0.
std::string contexts(const MemoText &m, int par = 0)
{
    std::string out;
    for (int i = 0; i < m.paragraphLength(par); ++i) {
        int c = m.stateAtChar(par, i).context();
        out += c == 0 ? '.' : c < 10 ? char('0' + c) : '*';
    }
    return out;
}

} // namespace

TEST(HighlightKeyList, InvalidCharacterSpanKeyIsRefused)
{
    TScopeDependantStartStopKeyList keys;
    keys.AddStartStopKey("0", "9", 2, 0, 5, 0, 0, 0, false, 0, 0, 0, 4, 0);
    try {
        keys.AddStartStopKey("00", "9", 2, 0, 5, 0, 0, 0, false, 0, 0, 0, 4, 0);
        FAIL() << "no error";
    } catch (const EStartStopKeyError &e) {
        EXPECT_STREQ(e.what(), "Invalid start-stop key");
    }
    EXPECT_THROW(keys.AddStartStopKey("0", "", 2, 0, 5, 0, 0, 0, false, 0, 0, 0, 4, 0), EStartStopKeyError);
    EXPECT_EQ(keys.Count(), 1);
    try {
        keys.Key(1);
        FAIL() << "no error";
    } catch (const EListError &e) {
        EXPECT_STREQ(e.what(), "List index out of bounds");
    }
    EXPECT_THROW(keys.Key(-1), EListError);
    // Lengths and case.
    keys.AddStartStopKey("rem", "", 0, 0, 3, 0, 0, 0, true, 0, 0, 0, 0, 0);
    EXPECT_EQ(keys.Key(1).StartKey, "REM");
    EXPECT_EQ(keys.MaxStartLength, 3);
    EXPECT_EQ(keys.MaxStopLength, 2);  // the line break acts as a two-character stop
    EXPECT_FALSE(keys.Prepared);
    keys.AddStartStopKey("Ab", "cD", koMatchCase, 0, 3, 0, 0, 0, false, 0, 0, 0, 0, 0);
    EXPECT_EQ(keys.Key(2).StopKey, "cD");
}

TEST(HighlightKeywordList, CachesFormatsAndAssign)
{
    TScopeDependantKeywordList list;
    list.AddKeyword("Begin", 2, fsBold, 1, 0, 0, 0);
    list.AddKeyword("x", 0, 0, 2, 0, 0, 0);
    EXPECT_EQ(list.UpperWord(0), "BEGIN");
    EXPECT_EQ(list.MaxKeywordLength, 5);
    EXPECT_EQ(list.GetKeywordFormat(1).Context, 2);
    TStringList plain;
    plain.Strings = {"a", "b", "c"};
    list.Assign(plain);
    EXPECT_EQ(list.Count(), 2);
    TKeywordList copy;
    copy.Assign(list);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.GetKeywordFormat(0).Style, fsBold);
    copy.Delete(0);
    EXPECT_EQ(copy.MaxKeywordLength, 1);
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_THROW(copy.GetKeywordFormat(0), EListError);
}

TEST(HighlightKeywordPass, ScopesPriorityAndWholeWords)
{
    TestHighlighter h;
    // Type-1 range "<<" ... ">>" with context 3: its body has context 0x2003.
    h.keys.AddStartStopKey("<<", ">>", 0, 0, 3, 0, 0, 0, false, 0, 0, 0, 1, 0);
    h.words.AddKeyword("ab", 2, fsBold, 1, 0, 0, 0);    // scope 0
    h.words.AddKeyword("abc", 0, fsBold, 2, 0, 0, 0);   // scope 0, not whole words
    h.words.AddKeyword("cd", 0, fsBold, 4, 0, 0, 0);    // scope 0: loses to "abc"? no overlap rule
    h.words.AddKeyword("ab", 2, fsBold, 6, 0, 0, 0);    // scope 3: inside the body
    h.words.AddKeyword("zz", 2, fsBold, 0, 0, 0, 0);    // context 0: never highlighted
    h.words.KeyScopes = {0, 0, 0, 3, 0};
    MemoText m;
    m.setHighlighter(&h);
    m.loadFromBytes("ab abcd x+ab zz <<ab>> ab");
    m.prepareAll();
    // "abcd": "ab" is not a whole word there; "abc" takes it and "cd" can no
    // longer match inside it. "x+ab": + is no delimiter.
    const std::string got = contexts(m);
    EXPECT_EQ(got.substr(0, 2), "11");
    EXPECT_EQ(got.substr(3, 4), "222.");  // abc, then d stays plain (cd cannot match inside)
    EXPECT_EQ(got.substr(8, 4), "....");  // x+ab
    EXPECT_EQ(got.substr(13, 2), "..");   // zz
    EXPECT_EQ(m.stateAtChar(0, 18).context(), 6);  // ab inside the body: scope 3 keyword
    EXPECT_EQ(m.stateAtChar(0, 20).context(), 0x4003);
    EXPECT_EQ(got.substr(23, 2), "11");
}

TEST(HighlightKeywordPass, KeywordEndingAtTheRangeStartIsReexamined)
{
    TestHighlighter h;
    h.words.AddKeyword("end", 2, fsBold, 1, 0, 0, 0);
    h.words.KeyScopes = {0};
    MemoText m;
    m.loadFromBytes("x end");
    m.setHighlighter(&h);
    TPlusNavigator a(&m), b(&m);
    a.setParOffset(0, 5);
    b.setParOffset(0, 5);
    ScanKeywords(h.words, a, b, kDelims);
    EXPECT_EQ(contexts(m), "..111");
    // Moved forward past the keyword they lay before.
    EXPECT_EQ(a.offset(), 5);
    // A keyword ending before the range start is not looked at.
    m.loadFromBytes("end  x");
    a.setParOffset(0, 5);
    b.setParOffset(0, 6);
    ScanKeywords(h.words, a, b, kDelims);
    EXPECT_EQ(contexts(m), "......");
}

// More than 16 occurrences in the range: the later keyword in the list still
// gets its occurrences that lie before those of the earlier one, and the
// range start still keeps out what ends before it.
TEST(HighlightKeywordPass, EveryKeywordOfALongLineInsideTheRange)
{
    TestHighlighter h;
    h.words.AddKeyword("a", 2, fsBold, 1, 0, 0, 0);
    h.words.AddKeyword("b", 2, fsBold, 2, 0, 0, 0);
    h.words.KeyScopes = {0, 0};
    MemoText m;
    m.loadFromBytes("b b b a a a a a a a a a a a a a a a a a a a a");
    m.setHighlighter(&h);
    TPlusNavigator a(&m), b(&m);
    a.setParOffset(0, 3);  // the first b ends before the range
    b.setParOffset(0, m.paragraphLength(0));
    ScanKeywords(h.words, a, b, kDelims);
    EXPECT_EQ(contexts(m), "..2.2.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1");
    EXPECT_EQ(a.offset(), m.paragraphLength(0));
    EXPECT_EQ(b.offset(), m.paragraphLength(0));
}

// The word tables follow the delimiters of each call: one list used with two
// sets in turn reads "a-b" as a word under one and as three under the other.
// A keyword made of delimiters is still found on a line of delimiters only.
TEST(HighlightKeywordPass, WordsFollowTheDelimitersOfEachCall)
{
    TScopeDependantKeywordList words;
    words.AddKeyword("a-b", koWholeWordsOnly, fsBold, 1, 0, 0, 0);
    words.AddKeyword(";;", 0, fsBold, 2, 0, 0, 0);
    words.KeyScopes = {0, 0};
    TCharSet withDash = kDelims;
    withDash.include('-');
    const struct {
        const TCharSet *delimiters;
        const char *first;
    } cases[] = {{&kDelims, "111......"}, {&withDash, "111...111"}, {&kDelims, "111......"}};
    for (const auto &c : cases) {
        MemoText m;
        m.loadFromBytes("a-b x-a-b\r\n;;;");
        TPlusNavigator a(&m), b(&m);
        a.setParOffset(0, 0);
        b.setParOffset(1, 3);
        ScanKeywords(words, a, b, *c.delimiters);
        EXPECT_EQ(contexts(m, 0), c.first);
        EXPECT_EQ(contexts(m, 1), "22.");
    }
}

TEST(HighlightStartStopPass, ScopeStackNeverOverflows)
{
    TestHighlighter h;
    h.keys.AddStartStopKey("(", ")", 0, 0, 9, 0, 0, 0, false, 0, 0, 0, 0, 0);
    h.keys.AddStartStopKey("(", ")", 0, 0, 9, 0, 0, 0, false, 0, 0, 0, 0, 9);
    MemoText m;
    m.setHighlighter(&h);
    m.loadFromBytes(std::string(20, '(') + "x" + std::string(20, ')') + "y");
    m.prepareAll();
    int maxLevel = -1;
    for (int i = 0; i < m.paragraphLength(0); ++i)
        maxLevel = std::max(maxLevel, m.stateAtChar(0, i).level());
    EXPECT_EQ(maxLevel, 15);
    EXPECT_EQ(m.stateAtChar(0, 15).level(), 15);
    EXPECT_EQ(m.stateAtChar(0, 19).level(), 15);  // the 17th start is not marked
    // The closing parentheses unwind level by level, then the text is plain.
    EXPECT_EQ(m.stateAtChar(0, 21).level(), 15);
    EXPECT_EQ(m.stateAtChar(0, 36).level(), 0);
    EXPECT_EQ(m.stateAtChar(0, 37).level(), -1);
    EXPECT_EQ(m.stateAtChar(0, 41).level(), -1);
}

TEST(HighlightStartStopPass, RangeLeftOpenFlagsTheNextParagraphAndClosingRestores)
{
    TestHighlighter h;
    h.keys.AddStartStopKey("{", "}", 0, 0, 3, 0, 0, 0, false, 0, 0, 0, 0, 0);
    MemoText m;
    m.setHighlighter(&h);
    m.loadFromBytes("a {\r\nb\r\nc\r\nd");
    m.prepareAll();
    EXPECT_EQ(contexts(m, 3), "3");
    m.relayoutUpTo = -1;  // as a view does once it has laid out again
    m.insertText({1, 1}, "}");
    // The pass stops at the end of paragraph 1 and flags paragraph 2 only.
    EXPECT_EQ(m.startState(2).level(), -1);
    EXPECT_EQ(m.flags(2), 0);
    EXPECT_EQ(m.flags(3) & pfStartStopParsed, pfStartStopParsed);
    EXPECT_EQ(m.relayoutUpTo, 2);
    m.prepareParagraph(3);
    EXPECT_EQ(contexts(m, 1), "33");
    EXPECT_EQ(contexts(m, 2), ".");
    EXPECT_EQ(contexts(m, 3), ".");
    EXPECT_EQ(m.startState(3).level(), -1);
}

TEST(HighlightStartStopPass, NestedRangeInsideBodyRestoresTheBody)
{
    TestHighlighter h;
    h.keys.AddStartStopKey("<<", ">>", 0, 0, 5, 0, 0, 0, false, 0, 0, 0, 1, 0);
    h.keys.AddStartStopKey("[", "]", 0, 0, 3, 0, 0, 0, false, 0, 0, 0, 0, 0x2005);
    MemoText m;
    m.setHighlighter(&h);
    m.loadFromBytes("<<a[>>]b>>c");
    m.prepareAll();
    // The stop text inside the nested range does not close the outer one.
    EXPECT_EQ(m.stateAtChar(0, 2).context(), 0x2005);
    EXPECT_EQ(m.stateAtChar(0, 4).context(), 3);
    EXPECT_EQ(m.stateAtChar(0, 7).context(), 0x2005);
    EXPECT_EQ(m.stateAtChar(0, 7).level(), 0);
    EXPECT_EQ(m.stateAtChar(0, 8).context(), 0x4005);
    EXPECT_EQ(m.stateAtChar(0, 10).context(), 0);
}

TEST(HighlightStartStopPass, CharacterSpanAndCharacterSetKeys)
{
    TestHighlighter h;
    h.keys.AddStartStopKey("0", "9", 2, 0, 5, 0, 0, 0, false, 0, 0, 0, 4, 0);
    h.keys.AddStartStopKey("#", "0123456789", 0, 0, 6, 0, 0, 0, false, 0, 0, 0, 5, 0);
    MemoText m;
    m.setHighlighter(&h);
    m.loadFromBytes("x 123;#45a #;");
    m.prepareAll();
    EXPECT_EQ(contexts(m), "..555.666..6.");
}

// A run of set starts that the set does not continue: every start is a range
// of its own, stopped at once (stop length 0 on each mark), and the state
// before the run comes back after it, also where the run ends the line. The
// same for a run of ranges closed right after their start, as in {}{}{}.
TEST(HighlightStartStopPass, RunsOfRangesThatStopAtOnce)
{
    TestHighlighter h;
    h.keys.AddStartStopKey("#", "0123456789", 0, 0, 6, 0, 0, 0, false, 0, 0, 0, 5, 0);
    h.keys.AddStartStopKey("{", "}", 0, 0, 3, 0, 0, 0, false, 0, 0, 0, 0, 0);
    const std::string run(20, '#');
    MemoText m;
    m.setHighlighter(&h);
    std::string pairs;
    for (int i = 0; i < 20; ++i)
        pairs += "{}";
    m.loadFromBytes("x " + run + "12 {" + run + "} y\r\n" + run + "\r\n" + pairs + " z");
    m.prepareAll();
    auto marks = [&](int par) {
        std::string r;
        for (const MemoMark &mk : m.paragraph(par).marks) {
            const THighlightState &s = m.state(mk.state);
            r += std::to_string(mk.offset) + ":" + std::to_string(s.context()) + "/" + std::to_string(s.level()) +
                 "/" + std::to_string(s.StartSpan) + "/" + std::to_string(s.StopLength) + " ";
        }
        return r;
    };
    std::string want0, want1, want2;
    for (int i = 0; i < 20; ++i) {
        want0 += std::to_string(2 + i) + ":6/0/1/0 ";
        want1 += std::to_string(i) + ":6/0/1/0 ";
        want2 += std::to_string(2 * i) + ":3/0/1/1 ";
    }
    want0 += "24:0/-1/0/0 25:3/0/1/1 47:0/-1/0/0 ";  // a range keeps its stop length
    want1 += "20:0/-1/0/0 ";
    want2 += "40:0/-1/0/0 ";
    EXPECT_EQ(marks(0), want0);
    EXPECT_EQ(marks(1), want1);
    EXPECT_EQ(marks(2), want2);
    EXPECT_EQ(contexts(m, 2), std::string(40, '3') + "..");
    EXPECT_EQ(contexts(m, 0), ".." + std::string(22, '6') + "." + std::string(22, '3') + "..");
}

namespace {

// The look and scopes of every character, paragraph by paragraph.
std::vector<std::string> statesOf(const MemoText &m, int par)
{
    std::vector<std::string> out;
    for (int i = 0; i < m.paragraphLength(par); ++i)
        out.push_back(hltest::describe(m.stateAtChar(par, i)));
    return out;
}

} // namespace

// A text highlighted a paragraph at a time, forgetting every paragraph once
// it is done, ends as the whole text does: the marks kept of the forgotten
// ones are those a restore walk stops at, however deep the ranges nest over
// line ends.
TEST(HighlightStartStopPass, ForgottenParagraphsKeepWhatLaterPassesReach)
{
    TestHighlighter h;
    h.keys.AddStartStopKey("[", "]", 0, 0, 1, 0, 0, 0, false, 0, 0, 0, 0, 0);
    h.keys.AddStartStopKey("<", ">", 0, 0, 2, 0, 0, 0, false, 0, 0, 0, 0, 1);
    h.keys.AddStartStopKey("{", "}", 0, 0, 3, 0, 0, 0, false, 0, 0, 0, 0, 2);
    h.keys.AddStartStopKey("'", "'", 0, 0, 4, 0, 0, 0, true, 0, 0, 0, 0, 3);
    unsigned seed = 7;
    if (const char *env = std::getenv("HIGHLIGHT_SEED"))
        seed = unsigned(std::strtoul(env, nullptr, 10));
    std::printf("HIGHLIGHT_SEED=%u\n", seed);
    std::mt19937 rng(seed);
    std::vector<std::string> texts{"[a\r\n<b\r\n{c\r\n}d\r\n>e\r\n]f", "[<{\r\n}>\r\n<{'x\r\n}\r\n>]x"};
    const char *const tokens[] = {"[", "]", "<", ">", "{", "}", "'", "x", "\r\n", "\r\n"};
    for (int t = 0; t < 300; ++t) {
        std::string text;
        for (int i = int(rng() % 40); i > 0; --i)
            text += tokens[rng() % std::size(tokens)];
        texts.push_back(text);
    }
    for (const std::string &text : texts) {
        MemoText whole;
        whole.setHighlighter(&h);
        whole.loadFromBytes(text);
        whole.prepareAll();
        MemoText part;
        part.setHighlighter(&h);
        part.loadFromBytes(text);
        for (int p = 0, kept = 0; p < whole.paragraphCount(); ++p) {
            part.prepareParagraph(kept);
            EXPECT_EQ(statesOf(part, kept), statesOf(whole, p)) << "paragraph " << p << " of " << text;
            kept = part.forgetParagraphs(kept + 1);
        }
    }
}
