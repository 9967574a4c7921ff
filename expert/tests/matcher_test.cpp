// The matcher against its state machine: the edge cases of the restart rules,
// the expression language, the line cut and the whole-word test. Every case
// runs through both the skipping scan and the byte-by-byte reference scan.
#include "trovix/bufsrch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <random>

using namespace trovix;

namespace {

struct Outcome {
    std::vector<std::string> Entries; // "number:text"
    int32_t Lines = 0;
    int32_t Matches = 0;
    int32_t Files = 0;
    bool operator==(const Outcome &) const = default;
};

// A text held in memory, read as a file is: in pieces, and again where a
// line is longer than a piece.
class StringSource : public TTextSource {
public:
    explicit StringSource(const std::string &text) : Text(text) {}
    int64_t Size() override { return static_cast<int64_t>(Text.size()); }
    size_t ReadAt(int64_t offset, char *to, size_t n) override
    {
        EXPECT_LE(offset + static_cast<int64_t>(n), Size());
        const size_t got = std::min(n, Text.size() - static_cast<size_t>(offset));
        std::memcpy(to, Text.data() + offset, got);
        return got;
    }

private:
    const std::string &Text;
};

// pieces: 0 for the whole text in one buffer, else the capacity of the piece
// buffer the text is scanned in.
Outcome Scan(const std::string &text, const std::string &pattern, uint8_t options, bool reference,
             size_t pieces = 0)
{
    TSearchInfo info;
    info.SearchText = pattern;
    info.Options = options;
    TSearchResults results;
    TSearchMatcher m(info, results);
    m.Prepare();
    m.CurrentFile = "src/unit1.pas";
    std::vector<char> piece(pieces + 1, '#'); // one byte past the buffer that must stay
    StringSource source(text);
    if (pieces) {
        m.ScanPieces(source, piece.data(), pieces);
        EXPECT_EQ(piece[pieces], '#');
    } else {
        m.SetBuffer(text.c_str(), text.size());
        if (reference)
            (options & soExpressions) ? m.ScanExpressionReference() : m.ScanPlainReference();
        else
            m.Scan();
    }
    Outcome o;
    for (const auto &r : results)
        o.Entries.push_back(std::to_string(r.Number) + ":" + r.Text);
    o.Lines = m.LineCounter;
    o.Matches = info.MatchCount;
    o.Files = info.FileCount;
    return o;
}

// Both scans must agree; returns the entries.
std::vector<std::string> Found(const std::string &text, const std::string &pattern, uint8_t options = 0)
{
    const Outcome fast = Scan(text, pattern, options, false);
    const Outcome ref = Scan(text, pattern, options, true);
    EXPECT_EQ(fast, ref) << "pattern " << pattern;
    return fast.Entries;
}

std::vector<std::string> Hit(const std::string &line, int number = 1)
{
    return {"0:SRC/UNIT1.PAS", std::to_string(number) + ":" + line};
}
const std::vector<std::string> None;

std::string CompileError(const std::string &pattern, uint8_t options = soExpressions)
{
    TSearchInfo info;
    info.SearchText = pattern;
    info.Options = options;
    TSearchResults results;
    TSearchMatcher m(info, results);
    try {
        m.Prepare();
    } catch (const EInvalidExpression &e) {
        return e.what();
    }
    return "(valid)";
}

constexpr uint8_t X = soExpressions;
constexpr uint8_t CS = soCaseSensitive;

} // namespace

TEST(TrovixMatcher, PlainRestartsAtTheMismatchingByte)
{
    EXPECT_EQ(Found("aaab", "aab", CS), None); // restarts at the third a, never the second
    EXPECT_EQ(Found("xaab", "aab", CS), Hit("xaab"));
    EXPECT_EQ(Found("ababac", "abac", CS), None); // holds abac, but the scan is past its start
    EXPECT_EQ(Found("ababac\nabac", "abac", CS), Hit("abac", 2));
    EXPECT_EQ(Found("abaabab", "abab", CS), Hit("abaabab"));
}

TEST(TrovixMatcher, ExpressionEdgeCases)
{
    struct Case {
        const char *pattern;
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        {"a[0-9]", "aa1", None}, // the class mismatch consumes the second a
        {"a[0-9]", "xa1", Hit("xa1")},
        {"ab*c", "abccc", Hit("abccc")},
        {"ab*c", "abx", Hit("abx")},         // zero c before any byte but a line feed
        {"ab*c", "ab\nz", None},             // the line feed resets before the star
        {"ab*c", "ab\r\nz", Hit("ab")},      // a carriage return is just a byte
        {"x$", "ax\r\nb", Hit("ax")},
        {"x$", "ax\nb", None},
        {"ab?", "zzab", Hit("zzab")},        // the terminating NUL counts as any byte
        {"ab?", "ab\nq", None},
        {"^b", "ab\nbc", Hit("bc", 2)},
        {"^b", "abc", None},
        {"ab+c", "xabccd", Hit("xabccd")},
        {"ab+c", "abd", None},
        {"a+?c", "abc", Hit("abc")},
        {"a+?c", "ac", None},
        {"a*?c", "aXYc", Hit("aXYc")},
        {"a*?c", "a\nc", None},
        {"a\\[b", "a[b", Hit("a[b")},
        {"[~a-z]1", "a1 b1 C1", Hit("a1 b1 C1")},
        {"[~a-z]1", "a1 b1", None},
        {"[]x]y", "]y", Hit("]y")},
        {"[-x]y", "-y", Hit("-y")},
        {"[a-c-e]", "d", Hit("d")},
        {"a\tb", "a\tb", None},             // byte 9 is class 9, which is empty
        {"[0-9][a]\t", "1a\tq", None},       // still class 9 after two classes
        {"ab\\", "ab\\", None},               // a trailing "\" has nothing to match
        {"ab*", "abbb", None},                // a trailing "*" has no operand either
        {"a*?*bc", "ax\naxbc", Hit("axbc", 2)}, // used to loop for ever on "ax"
        {"a*?+bc", "axc\naxbc", Hit("axbc", 2)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Found(c.text, c.pattern, X | CS), c.expected) << c.pattern << " in " << c.text;
}

TEST(TrovixMatcher, InvalidExpressions)
{
    struct Case {
        const char *pattern;
        uint8_t options;
        std::string message;
    } cases[] = {
        {"*a", X | CS, "Invalid expression: *a"},
        {"+a", X | CS, "Invalid expression: +a"},
        {"a$b", X | CS, "Invalid expression: a$b"},
        {"^", X | CS, "Invalid expression: ^"},
        {"a^", X | CS, "Invalid expression: a^"},
        {"ab[cd", X | CS, "Invalid expression: ab[cd"},
        {"[a-", X | CS, "Invalid expression: [a-"},
        {"[0-9]x[y", X | CS, "Invalid expression: \x01x[y"}, // compiled classes show as their codes
        {"[z-a]", X | CS, "Invalid expression: Invalid range: [z-a]"},
        {"[a-~]", X | CS, "Invalid expression: Invalid range: [a-~]"},
        {"[a-]]", X | CS, "Invalid expression: Invalid range: [a-]]"},
        {"[_-a]", X, "Invalid expression: Invalid range: [_-A]"}, // upper-cased first
        {"[_-a]", X | CS, "(valid)"},
        {"*a", X, "Invalid expression: *A"},
        {"a$", X | CS, "(valid)"},
        {"a^b", X | CS, "(valid)"},
        // Only 15 class codes exist; a sixteenth class is refused.
        {"[a][a][a][a][a][a][a][a][a][a][a][a][a][a][a]", X | CS, "(valid)"},
        {"[a][a][a][a][a][a][a][a][a][a][a][a][a][a][a][a]", X | CS,
         "Invalid expression: \x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f[a]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompileError(c.pattern, c.options), c.message) << c.pattern;
    EXPECT_EQ(Found("`", "[_-a]", X | CS), Hit("`"));
}

TEST(TrovixMatcher, CaseFoldingUsesWindows1252)
{
    EXPECT_EQ(Found("  Begin  ", "BEGIN"), Hit("  Begin"));
    EXPECT_EQ(Found("Begin", "BEGIN", CS), None);
    EXPECT_EQ(Found("caf\xc9", "caf\xe9"), Hit("caf\xc9"));
    EXPECT_EQ(Found("\xff", "\x9f"), Hit("\xff"));
    EXPECT_EQ(Found("x1 Q", "[a-z]1", X), Hit("x1 Q"));
    EXPECT_EQ(Found("X1", "[a-z]1", X | CS), None);
}

TEST(TrovixMatcher, WholeWords)
{
    const uint8_t W = soWholeWords;
    EXPECT_EQ(Found("x foo(y)", "foo", W), Hit("x foo(y)"));
    EXPECT_EQ(Found("foobar", "foo", W), None);
    EXPECT_EQ(Found("_foo", "foo", W), None);
    EXPECT_EQ(Found("foo", "foo", W), Hit("foo")); // buffer start and end are boundaries
    EXPECT_EQ(Found("foofoo foo", "foo", W), Hit("foofoo foo"));
    EXPECT_EQ(Found("a b", "a b", W), None); // a blank is no word character
    EXPECT_EQ(Found("xab1 ab2", "ab[0-9]", X | W), Hit("xab1 ab2"));
    // A lazy match that completes after a reset has no start: not a whole word.
    EXPECT_EQ(Found("abxb1", "a*?b[0-9]", X | CS), Hit("abxb1"));
    EXPECT_EQ(Found("abxb1", "a*?b[0-9]", X | CS | W), None);
}

TEST(TrovixMatcher, LineTextIsCut255BytesAfterTheMatchStart)
{
    std::string line(1000, 'x');
    line.replace(9, 3, "key"); // the match starts at byte 10
    const auto found = Found("first\n" + line + "\nkey again\n", "key", soLineNumbers);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1], "2:2 " + line.substr(0, 264));
    EXPECT_EQ(found[2], "3:3 key again"); // the line counter survives the cut
}

TEST(TrovixMatcher, LineEntries)
{
    EXPECT_EQ(Found("1\n2\n3\n4\n  five\t \r\n6", "five", soLineNumbers), Hit("5   five", 5));
    // NULs dropped, trailing blanks cut
    EXPECT_EQ(Found(std::string("a\0b key \0", 9), "key"), Hit("ab key"));
    // One entry per line, however many matches it holds.
    EXPECT_EQ(Found("key key\nkey", "key"), (std::vector<std::string>{"0:SRC/UNIT1.PAS", "1:key key", "2:key"}));
}

TEST(TrovixMatcher, FilenamesOnlyAndLineCounts)
{
    const std::string text = "a\nkey\nb\nkey\nc";
    const Outcome plain = Scan(text, "key", soFilenamesOnly, false);
    EXPECT_EQ(plain.Entries, std::vector<std::string>{"0:SRC/UNIT1.PAS"});
    EXPECT_EQ(plain.Lines, 2); // the plain scan ends at the first match
    EXPECT_EQ(plain, Scan(text, "key", soFilenamesOnly, true));
    const Outcome expr = Scan(text, "k[e]y", soFilenamesOnly | X, false);
    EXPECT_EQ(expr.Entries, std::vector<std::string>{"0:SRC/UNIT1.PAS"});
    EXPECT_EQ(expr.Lines, 5); // an expression scan always runs to the end
    EXPECT_EQ(expr, Scan(text, "k[e]y", soFilenamesOnly | X, true));
    const Outcome none = Scan(text, "zzz", 0, false);
    EXPECT_EQ(none.Lines, 5);
    EXPECT_EQ(none.Files, 0);
    const Outcome both = Scan(text, "key", 0, false);
    EXPECT_EQ(both.Matches, 2);
    EXPECT_EQ(both.Files, 1);
}

TEST(TrovixMatcher, StopRequestRecordsNothingMore)
{
    TSearchInfo info;
    info.SearchText = "key";
    TSearchResults results;
    TSearchMatcher m(info, results);
    std::atomic<bool> stop{true};
    m.StopFlag = &stop;
    m.Prepare();
    const std::string text = "key\nkey\n";
    m.SetBuffer(text.c_str(), text.size());
    m.Scan();
    EXPECT_TRUE(results.empty());
}

// Random texts and patterns over a small alphabet, where the restart rules,
// overlapping candidates and line ends meet often. Run with a seed to replay.
TEST(TrovixMatcher, SkippingScanAgreesWithTheStateMachine)
{
    // A fixed seed keeps the run repeatable; TROVIX_FUZZ_SEED tries others.
    const char *given = std::getenv("TROVIX_FUZZ_SEED");
    const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : 20261212u;
    std::cout << "seed " << seed << std::endl;
    std::mt19937 rng(seed);
    const std::string textChars("aabAB_ \n\r1x\0", 12);
    const std::string patChars = "aabAB_ 1x[]-~^$?*+\\";
    auto pick = [&](const std::string &from) { return from[rng() % from.size()]; };
    int compiled = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i)
            text += pick(textChars);
        if (rng() % 8 == 0)
            text += std::string(300, 'a') + "ab"; // long lines for the cut
        if (rng() % 8 == 0) {
            // long buffers, so the vector paths of the skipping run too
            const std::string unit = text;
            for (int r = static_cast<int>(rng() % 40); r > 0; --r)
                text += unit;
        }
        const bool expr = rng() % 2;
        std::string pattern;
        const int m = 1 + static_cast<int>(rng() % 5);
        for (int i = 0; i < m; ++i)
            pattern += pick(expr ? patChars : textChars);
        const uint8_t options = static_cast<uint8_t>((rng() & (soFilenamesOnly | soCaseSensitive | soWholeWords |
                                                               soLineNumbers)) |
                                                     (expr ? soExpressions : 0));
        // Pieces from the smallest on, so that most lines, and the long
        // ones always, cross a piece border or are longer than a piece.
        const size_t pieces = 2 + rng() % 40;
        Outcome fast, ref, inPieces;
        try {
            fast = Scan(text, pattern, options, false);
            ref = Scan(text, pattern, options, true);
            inPieces = Scan(text, pattern, options, false, pieces);
        } catch (const EInvalidExpression &) {
            continue;
        }
        ++compiled;
        ASSERT_EQ(fast, ref) << "seed " << seed << " round " << round << " pattern [" << pattern << "] options "
                             << int(options) << " text [" << text << "]";
        ASSERT_EQ(inPieces, ref) << "seed " << seed << " round " << round << " pattern [" << pattern
                                 << "] options " << int(options) << " pieces of " << pieces << " text [" << text
                                 << "]";
    }
    EXPECT_GT(compiled, 10000);
}

// The read-me files that setup ships list expression examples: each finds
// exactly the lines of a small unit that the examples' notes promise.
TEST(Matcher, ReadMeExamplesFindWhatTheySay)
{
    const std::string unit = "unit Demo;\r\n"             // 1
                             "  Count:=0;\r\n"             // 2
                             "  Count   := 1;\r\n"         // 3
                             "  if A then   begin\r\n"     // 4
                             "  FreeAndNil(List);\r\n"     // 5
                             "  C := #13#10;\r\n"          // 6
                             "  Mask := $FF00;\r\n"        // 7
                             "  (* old *)\r\n"             // 8
                             "  GetText; Getnext;\r\n"     // 9
                             "end;\r\n";                   // 10
    const std::map<std::string, std::vector<int>> expected = {
        {"^unit", {1}},       {"end;$", {10}},        {"Get?ext", {9}},    {"Count* :=", {2, 3}},
        {"then+ begin", {4}}, {"Free*?Nil", {5}},     {"#[0-9]", {6}},     {"\\$[0-9A-F]", {7}},
        {"(\\*", {8}},        {"[~ ]:=", {2}},
    };
    for (const char *file : {"trovix2read.txt", "trovix3read.txt"}) {
        std::ifstream in(std::string(TOOLBOX_SOURCE_DIR) + "/setup/" + file);
        ASSERT_TRUE(in) << file;
        std::string line;
        while (std::getline(in, line) && line.rfind("Examples", 0) != 0) {
        }
        std::vector<std::string> patterns;
        std::getline(in, line); // the blank line under the heading
        while (std::getline(in, line) && !line.empty())
            if (line.size() > 4)
                patterns.push_back(line.substr(4, line.find("  ", 4) - 4));
        std::vector<std::string> listed;
        for (const auto &e : expected)
            listed.push_back(e.first);
        std::sort(patterns.begin(), patterns.end());
        EXPECT_EQ(patterns, listed) << file;
    }
    for (const auto &[pattern, lines] : expected) {
        std::vector<int> got;
        for (const std::string &entry : Found(unit, pattern, soExpressions))
            if (const int n = std::atoi(entry.c_str()); n != 0)
                got.push_back(n);
        EXPECT_EQ(got, lines) << pattern;
    }
}
