#include "exporter.h"
#include "outputfile.h"
#include "sourcereader.h"
#include "toolbox/highlight/oophilit.h"
#include "toolbox/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace toolbox;

namespace {

std::string bodyOf(const std::string &html)
{
    size_t a = html.find("<pre class=\"tessaro\">"), b = html.find("</pre>");
    return html.substr(a + 21, b - a - 21);
}

struct Highlighted {
    TOOPHighlighter h;
    MemoText m;
    Highlighted(const std::string &text, bool editorDesign = true)
    {
        if (editorDesign)
            h.LoadEditorDesign();
        m.setHighlighter(&h);
        m.loadFromBytes(text);
        m.prepareAll();
    }
    std::string html(bool fragment = false) { return exportHtml(m, pascalHtmlOptions(h, "a<b>.pas", fragment)); }
};

const char kPreStyle[] =
    "font-family:'Courier New','Liberation Mono',monospace;tab-size:8;background:#FFFFFF;color:#000000;";

} // namespace

TEST(TessaroExport, HtmlPageWithScopedStylesAndNamedClasses)
{
    Highlighted x("if a<b then s := 'x&y'; {c} // d\r\n\x01\xe9\x81\x8d\x8f\x90\x9d $1F\r\n");
    const std::string html = x.html();
    EXPECT_NE(html.find("<title>a&lt;b&gt;.pas</title>"), std::string::npos);
    // One rule for the pre and one per class, all under pre.tessaro: nothing
    // else of a host page changes. The rules come first, before the text
    // that uses them is known: all nine classes, as the highlighter has them.
    const std::string style = html.substr(html.find("<style>\n") + 8, html.find("</style>") - html.find("<style>\n") - 8);
    EXPECT_EQ(style, std::string("pre.tessaro { ") + kPreStyle + " }\n"
                     "pre.tessaro .tx-keyword { font-weight:bold;color:#008080; }\n"
                     "pre.tessaro .tx-asm-keyword { font-weight:bold; }\n"
                     "pre.tessaro .tx-asm { color:#800080; }\n"
                     "pre.tessaro .tx-string { font-style:italic;color:#808000; }\n"
                     "pre.tessaro .tx-comment-line { font-style:italic;color:#000080; }\n"
                     "pre.tessaro .tx-comment-brace { font-style:italic;color:#000080; }\n"
                     "pre.tessaro .tx-comment-paren { font-style:italic;color:#000080; }\n"
                     "pre.tessaro .tx-directive { font-style:italic;color:#800000; }\n"
                     "pre.tessaro .tx-number { color:#FF0000; }\n");
    // The last line of the text (empty after the final line break) adds no
    // line; undefined bytes become U+FFFD, never C1 controls.
    EXPECT_EQ(bodyOf(html), "<span class=\"tx-keyword\">if</span> a&lt;b <span class=\"tx-keyword\">then</span> s := "
                            "<span class=\"tx-string\">'x&amp;y'</span>; <span class=\"tx-comment-brace\">{c}</span> "
                            "<span class=\"tx-comment-line\">// d</span>\n"
                            "\xe2\x90\x81\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd "
                            "<span class=\"tx-number\">$1F</span>\n");
    EXPECT_EQ(html.substr(html.size() - 31), "</span>\n</pre>\n</body>\n</html>\n");
}

TEST(TessaroExport, ClassNamesDoNotDependOnWhatComesFirst)
{
    Highlighted a("'s' begin (* c *)", false), b("(* c *) begin 's'", false);
    for (Highlighted *x : {&a, &b}) {
        const std::string html = x->html();
        EXPECT_NE(html.find("<span class=\"tx-string\">'s'</span>"), std::string::npos) << html;
        EXPECT_NE(html.find("<span class=\"tx-keyword\">begin</span>"), std::string::npos) << html;
        EXPECT_NE(html.find("<span class=\"tx-comment-paren\">(* c *)</span>"), std::string::npos) << html;
        EXPECT_NE(html.find("pre.tessaro .tx-string { font-style:italic;color:#000000;background-color:#C0C0C0; }"),
                  std::string::npos);
    }
}

TEST(TessaroExport, FragmentIsThePreWithInlineStyles)
{
    Highlighted x("x := 1; end\r\n");
    EXPECT_EQ(x.html(true), std::string("<pre class=\"tessaro\" style=\"") + kPreStyle +
                                "\">x := <span class=\"tx-number\" style=\"color:#FF0000;\">1</span>; "
                                "<span class=\"tx-keyword\" style=\"font-weight:bold;color:#008080;\">end</span>\n"
                                "</pre>\n");
}

TEST(TessaroExport, AnsiTerminalPaletteAndTrueColour)
{
    // The editor's colours through the terminal's palette: navy comments are
    // the terminal's blue, teal keywords its cyan, olive strings its yellow.
    Highlighted e("{c} end 's'\r\nx");
    EXPECT_EQ(exportAnsi(e.m), "\x1b[0;3;34m{c}\x1b[0m \x1b[0;1;36mend\x1b[0m \x1b[0;3;33m's'\x1b[0m\nx");
    // Built-in classes: strings black on silver; keywords bold in the text colour.
    Highlighted b("x := 'a';\r\nend", false);
    EXPECT_EQ(exportAnsi(b.m), "x := \x1b[0;3;30;47m'a'\x1b[0m;\n\x1b[0;1mend\x1b[0m");
    EXPECT_EQ(exportAnsi(b.m, AnsiColours::TrueColour), "x := \x1b[0;3;38;2;0;0;0;48;2;192;192;192m'a'\x1b[0m;\n"
                                                        "\x1b[0;1mend\x1b[0m");
    Highlighted c("\x81\x9d\r\n");
    EXPECT_EQ(exportAnsi(c.m), "\xef\xbf\xbd\xef\xbf\xbd\n");
}

// Neighbouring stretches that look alike make one span (a line of '' or {}
// would otherwise take twenty times its size); a line closes its own span.
// A text drawn otherwise than its class carries its own style.
TEST(TessaroExport, StretchesThatLookAlikeShareASpan)
{
    Highlighted x("'it''s' {a}{b}(*c*) $1$2 x{\r\n}{} begin end\r\n");
    EXPECT_EQ(bodyOf(x.html()), "<span class=\"tx-string\">'it''s'</span> "
                                "<span class=\"tx-comment-brace\">{a}{b}</span><span class=\"tx-comment-paren\">(*c*)</span> "
                                "<span class=\"tx-number\">$1$2</span> x<span class=\"tx-comment-brace\">{</span>\n"
                                "<span class=\"tx-comment-brace\">}{}</span> <span class=\"tx-keyword\">begin</span> "
                                "<span class=\"tx-keyword\">end</span>\n");
    EXPECT_EQ(exportAnsi(x.m), "\x1b[0;3;33m'it''s'\x1b[0m \x1b[0;3;34m{a}{b}(*c*)\x1b[0m \x1b[0;91m$1$2\x1b[0m "
                               "x\x1b[0;3;34m{\x1b[0m\n\x1b[0;3;34m}{}\x1b[0m \x1b[0;1;36mbegin\x1b[0m \x1b[0;1;36mend\x1b[0m\n");
    TKeywordFormat f = x.h.Keywords().GetKeywordFormat(3);  // begin, now not bold
    f.Style = 0;
    x.h.Keywords().SetKeywordFormat(3, f);
    x.m.resetHighlighting();
    x.m.prepareAll();
    EXPECT_NE(x.html().find("<span class=\"tx-keyword\" style=\"color:#008080;\">begin</span> "
                            "<span class=\"tx-keyword\">end</span>"),
              std::string::npos);
}

namespace {

// The text highlighted a paragraph at a time from pieces of `piece` bytes,
// forgetting every `batch` paragraphs; the most paragraphs held at once.
std::string streamed(const std::string &text, size_t piece, int batch, int *held = nullptr)
{
    TOOPHighlighter h;
    h.LoadEditorDesign();
    MemoText m;
    m.setHighlighter(&h);
    std::string out;
    HtmlWriter w(pascalHtmlOptions(h, "t", false), [&](std::string_view s) { out += s; });
    w.begin();
    size_t at = 0;
    int most = 0;
    highlightStream(
        m,
        [&] {
            std::string_view s = std::string_view(text).substr(std::min(at, text.size()), piece);
            at += s.size();
            return s;
        },
        [&](const MemoText &memo, int p) {
            most = std::max(most, memo.paragraphCount());
            w.paragraph(memo, p, false);
        },
        [](size_t) {}, {batch, size_t(1) << 20});
    w.end();
    if (held)
        *held = most;
    return out;
}

std::string whole(const std::string &text)
{
    Highlighted x(text);
    return exportHtml(x.m, pascalHtmlOptions(x.h, "t", false));
}

} // namespace

// Highlighting a paragraph at a time, forgetting the paragraphs written,
// gives what highlighting the whole text gives: ranges over line ends and
// their restore states far back, line ends of every kind, also split
// between two pieces.
TEST(TessaroExport, StreamedEqualsWhole)
{
    const std::string texts[] = {
        "",
        "\r\n",
        "begin\r\n  x := 'a''b'; { c\r\n d } y := $1F;\r\nend.",
        "asm\r\n mov eax, 1 { end\r\n } 'end' // end\r\n xor eax, eax\r\nend; and\r\n",
        "{\r\n}{\r\n}{\r\n}{\r\n}\r\nbegin",
        "(* a\r\n\r\n\r\n (* b *) c\r\nd *) end",
        "asm (* x\r\n*) end {$I x}\r\n'open\r\nbegin 'a\rb\nc\r\r\n\n'",
        "asm{$I}\r\nmov{x}\r\n{\r\n'\r\n}end\r\nx",
        "x := 1\r\n$\r\n1\r\n'\r\n//\r\n{",
    };
    for (const std::string &text : texts) {
        const std::string expected = whole(text);
        for (size_t piece : {1, 2, 3, 7, 4096})
            for (int batch : {1, 2, 256})
                EXPECT_EQ(streamed(text, piece, batch), expected) << "piece " << piece << ", batch " << batch << ": " << text;
    }
}

// Random texts of the constructs that nest, restore and run over line ends.
TEST(TessaroExport, StreamedEqualsWholeOnRandomTexts)
{
    unsigned seed = 20261213;
    if (const char *env = std::getenv("EXPORT_SEED"))
        seed = unsigned(std::strtoul(env, nullptr, 10));
    std::printf("EXPORT_SEED=%u\n", seed);
    std::mt19937 rng(seed);
    const char *const tokens[] = {"{", "}", "(*", "*)", "'", "''", "//", "{$I ", "asm ", "end", " end;", " mov ",
                                  " and ", "$1F", " 1", "x", " ", ";", "\r\n", "\n", "\r", "\r\n", "begin ", "AND "};
    for (int t = 0; t < 400; ++t) {
        std::string text;
        const int n = int(rng() % 60);
        for (int i = 0; i < n; ++i)
            text += tokens[rng() % std::size(tokens)];
        const std::string expected = whole(text);
        const size_t piece = 1 + rng() % 9;
        EXPECT_EQ(streamed(text, piece, 1), expected) << "piece " << piece << ": " << text;
        EXPECT_EQ(streamed(text, 4096, 3), expected) << text;
    }
}

// What the memo holds while streaming does not grow with the text: a
// comment closed and opened on every line, a range open over all of them.
TEST(TessaroExport, StreamingHoldsAFewParagraphs)
{
    std::string text = "asm\r\n";
    for (int i = 0; i < 3000; ++i)
        text += i % 2 ? "}{\r\n" : "mov { x\r\n";
    text += "} end";
    int held = 0;
    EXPECT_EQ(streamed(text, 100, 16, &held), whole(text));
    EXPECT_LE(held, 16 + 20);
}

// UTF-8 is checked a piece at a time: a character may be cut between pieces.
TEST(TessaroExport, Utf8CheckAcrossPieces)
{
    struct Case {
        std::string bytes;
        bool valid, multiByte;
    } cases[] = {
        {"plain", true, false},
        {"\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80", true, true},
        {"\xC3", false, true},              // cut off at the end
        {"\xC3\x28", false, true},          // no continuation
        {"\xE0\x80\x80", false, true},      // overlong
        {"\xED\xA0\x80", false, true},      // a surrogate
        {"\xE9t\xE9", false, true},         // Windows-1252
        {"\xF0\x9F\x98\x80\x80", false, true},
    };
    for (const Case &c : cases)
        for (size_t piece : {1, 2, 3, 64}) {
            Utf8Check check;
            for (size_t i = 0; i < c.bytes.size(); i += piece)
                check.feed(reinterpret_cast<const unsigned char *>(c.bytes.data()) + i, std::min(piece, c.bytes.size() - i));
            EXPECT_EQ(check.valid(), c.valid) << piece << " " << c.bytes;
            EXPECT_EQ(check.valid() && check.multiByte(), c.valid && c.multiByte) << piece << " " << c.bytes;
        }
}

// The program itself: standard streams, option errors.
TEST(TessaroExport, CommandLine)
{
    toolbox::testing::TempDir dir;
    const std::string exe = TESSARO_EXPORT_EXE;
    auto run = [&](const std::string &args, const std::string &input) {
        toolbox::testing::writeAll(dir.file("in"), input);
        std::string cmd = "cd '" + dir.path() + "' && '" + exe + "' " + args + " < in > out 2> err";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // - reads the standard input, -o - writes the standard output.
    EXPECT_EQ(run("--ansi -o - -", "end"), 0);
    EXPECT_EQ(toolbox::testing::readAll(dir.file("out")), "\x1b[0;1;36mend\x1b[0m");
    EXPECT_FALSE(std::filesystem::exists(dir.file("-")));
    EXPECT_EQ(run("--fragment - -o frag.html", "end"), 0);
    EXPECT_EQ(toolbox::testing::readAll(dir.file("out")), "");
    EXPECT_EQ(toolbox::testing::readAll(dir.file("frag.html")).substr(0, 20), "<pre class=\"tessaro\"");
    // A missing value is named as such.
    EXPECT_EQ(run("in -o", ""), 2);
    EXPECT_EQ(toolbox::testing::readAll(dir.file("err")).substr(0, 42), "tessaro-export: option -o needs a value\nUs");
    EXPECT_EQ(run("--bogus in", ""), 2);
    EXPECT_EQ(toolbox::testing::readAll(dir.file("err")).substr(0, 39), "tessaro-export: unknown option --bogus\n");
    // The encoding is found as the editor finds it: UTF-8 (a mark, or a valid
    // multi-byte sequence) is copied as it is, anything else read as Windows-1252.
    EXPECT_EQ(run("--ansi -", "{\xD0\x96}"), 0);
    EXPECT_EQ(toolbox::testing::readAll(dir.file("out")).find("{\xD0\x96}") != std::string::npos, true);
    EXPECT_EQ(run("--ansi -", "\xEF\xBB\xBF{\xC3\xA4}"), 0);
    EXPECT_EQ(toolbox::testing::readAll(dir.file("out")).find("\xEF\xBB\xBF"), std::string::npos);
    EXPECT_NE(toolbox::testing::readAll(dir.file("out")).find("{\xC3\xA4}"), std::string::npos);
    EXPECT_EQ(run("--ansi -", "{\xE4 \xD0\x96}"), 0);
    EXPECT_NE(toolbox::testing::readAll(dir.file("out")).find("{\xC3\xA4 \xC3\x90\xE2\x80\x93}"), std::string::npos);
    EXPECT_EQ(run("missing.pas", ""), 1);
    EXPECT_EQ(toolbox::testing::readAll(dir.file("err")), "tessaro-export: cannot read missing.pas: No such file or directory\n");
}

// The encoding is that of the whole input, though the first line is written
// before the last is read: a byte far on that is no UTF-8 makes the first
// line Windows-1252, from a file and from a pipe.
TEST(TessaroExport, EncodingOfTheWholeInputDecidesTheFirstLine)
{
    toolbox::testing::TempDir dir;
    const std::string exe = TESSARO_EXPORT_EXE;
    std::string filler;
    while (filler.size() < 700'000)
        filler += "x\r\n";
    struct Case {
        std::string last;
        std::string firstLine;
    } cases[] = {{"\xD0\x96", "\xC3\xA4"}, {"\xE4", "\xC3\x83\xC2\xA4"}};
    for (const Case &c : cases) {
        toolbox::testing::writeAll(dir.file("in"), "\xC3\xA4\r\n" + filler + c.last);
        for (const std::string how : {"< in", "cat in |"}) {
            const std::string cmd = how == "< in" ? "cd '" + dir.path() + "' && '" + exe + "' --ansi - < in > out"
                                                  : "cd '" + dir.path() + "' && cat in | '" + exe + "' --ansi - > out";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            const std::string out = toolbox::testing::readAll(dir.file("out"));
            EXPECT_EQ(out.substr(0, out.find('\n')), c.firstLine) << how;
            EXPECT_EQ(out.size(), c.firstLine.size() + 1 + filler.size() / 3 * 2 + 2) << how;
        }
    }
}

namespace {

// The program in a child process, with its standard streams on files of
// `dir`, under an address-space limit and as another user when asked.
struct Run {
    std::vector<std::string> args;
    std::string stdinFile = "/dev/null";
    uint64_t addressSpace = 0;  // 0: no limit
    uid_t user = 0;             // 0: as we are
};

pid_t startExporter(const toolbox::testing::TempDir &dir, const Run &r)
{
    std::vector<std::string> all{TESSARO_EXPORT_EXE};
    all.insert(all.end(), r.args.begin(), r.args.end());
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (::chdir(dir.path().c_str()) != 0)
        ::_exit(120);
    const int in = ::open(r.stdinFile.c_str(), O_RDONLY), out = ::open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0666),
              err = ::open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
        ::_exit(121);
    if (r.addressSpace) {
        struct rlimit lim{r.addressSpace, r.addressSpace};
        if (::setrlimit(RLIMIT_AS, &lim) != 0)
            ::_exit(122);
    }
    if (r.user && (::setgid(r.user) != 0 || ::setuid(r.user) != 0))
        ::_exit(123);
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(124);
}

// The exit status, or 1000 + the signal that ended it.
int waitExporter(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

int runExporter(const toolbox::testing::TempDir &dir, const Run &r) { return waitExporter(startExporter(dir, r)); }

std::vector<std::string> filesIn(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// More input than memory allows is refused with a message before memory
// runs out, and leaves no output behind: a file, an endless device.
TEST(TessaroExport, TooLargeInputIsRefused)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit does not suit the address sanitizer";
#endif
    toolbox::testing::TempDir dir;
    {
        // 300 MB of nothing but NUL bytes, sparse: no disk taken.
        const int fd = ::open(dir.file("big.pas").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 300'000'000), 0);
        ::close(fd);
    }
    const uint64_t limit = uint64_t(256) << 20;
    EXPECT_EQ(runExporter(dir, {{"-o", "out.html", "big.pas"}, "/dev/null", limit}), 1);
    EXPECT_EQ(toolbox::testing::readAll(dir.file("stderr")), "tessaro-export: big.pas is too large (300 MB)\n");
    EXPECT_EQ(runExporter(dir, {{"/dev/zero"}, "/dev/null", limit}), 1);
    const std::string err = toolbox::testing::readAll(dir.file("stderr"));
    EXPECT_TRUE(err.starts_with("tessaro-export: /dev/zero is too large (") && err.ends_with(" MB)\n")) << err;
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"big.pas", "stderr", "stdout"}));
}

// The text is read, highlighted and written a line at a time: twice as much
// input as the process may have memory goes through, from a pipe.
TEST(TessaroExport, MemoryHoldsALineNotTheText)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit does not suit the address sanitizer";
#endif
    toolbox::testing::TempDir dir;
    const std::string line = "begin x := 'a'; { c } end; // d";
    const int lines = 600'000;  // 19 MB
    const std::string cmd = "cd '" + dir.path() + "' && ulimit -v 16384 && yes \"" + line + "\" | head -n " +
                            std::to_string(lines) + " | '" + TESSARO_EXPORT_EXE + "' - -o out.html 2> err";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << toolbox::testing::readAll(dir.file("err"));
    const std::string html = toolbox::testing::readAll(dir.file("out.html"));
    const std::string markup = "<span class=\"tx-keyword\">begin</span> x := <span class=\"tx-string\">'a'</span>; "
                               "<span class=\"tx-comment-brace\">{ c }</span> <span class=\"tx-keyword\">end</span>; "
                               "<span class=\"tx-comment-line\">// d</span>\n";
    const std::string body = bodyOf(html);
    ASSERT_EQ(body.size(), lines * markup.size());
    EXPECT_EQ(body.substr(0, markup.size()), markup);
    EXPECT_EQ(body.substr(body.size() - markup.size()), markup);
    EXPECT_EQ(size_t(std::count(body.begin(), body.end(), '\n')), size_t(lines));
}

// -o onto a file the user may not write is refused as cp refuses it, and
// the file stays as it was. Root may write anything, so as root the program
// runs as another user.
TEST(TessaroExport, OutputWithoutWritePermissionIsRefused)
{
    toolbox::testing::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    toolbox::testing::writeAll(dir.file("in.pas"), "begin end.\r\n");
    toolbox::testing::writeAll(dir.file("out.html"), "keep");
    ASSERT_EQ(::chmod(dir.file("out.html").c_str(), 0444), 0);
    const uid_t nobody = ::geteuid() == 0 ? 65534 : 0;
    EXPECT_EQ(runExporter(dir, {{"-o", "out.html", "in.pas"}, "/dev/null", 0, nobody}), 1);
    EXPECT_EQ(toolbox::testing::readAll(dir.file("stderr")), "tessaro-export: cannot write out.html: Permission denied\n");
    EXPECT_EQ(toolbox::testing::readAll(dir.file("out.html")), "keep");
    // A file that may be written is replaced, with its permissions kept.
    ASSERT_EQ(::chmod(dir.file("out.html").c_str(), 0640), 0);
    EXPECT_EQ(runExporter(dir, {{"--fragment", "-o", "out.html", "in.pas"}}), 0);
    EXPECT_TRUE(toolbox::testing::readAll(dir.file("out.html")).starts_with("<pre class=\"tessaro\""));
    struct stat st;
    ASSERT_EQ(::stat(dir.file("out.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A killed run leaves its temporary; the next run to the same output removes
// it, and nothing that is not provably a leftover of ours.
TEST(TessaroExport, TemporariesOfKilledRunsAreRemovedByTheNext)
{
    toolbox::testing::TempDir dir;
    const std::string prefix = toolbox::OutputFile::temporaryPrefix(dir.file("out.html"));
    ASSERT_EQ(prefix, ".out.html.tessaro-export.");
    ASSERT_EQ(::mkfifo(dir.file("in.fifo").c_str(), 0600), 0);
    // The run waits for its input with its temporary open; it is killed there.
    const pid_t pid = startExporter(dir, {{"-o", "out.html", "in.fifo"}});
    const int writer = ::open(dir.file("in.fifo").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    std::string left;
    for (int i = 0; i < 1000 && left.empty(); ++i) {
        for (const std::string &name : filesIn(dir.path()))
            if (name.starts_with(prefix))
                left = name;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    EXPECT_EQ(waitExporter(pid), 1000 + SIGKILL);
    ::close(writer);
    ASSERT_EQ(left.size(), prefix.size() + 6) << "no temporary seen";

    // Beside it: a temporary a live run holds (locked), names alike but not
    // ours, and (as root) one of another user.
    const std::string held = prefix + "held01";
    toolbox::testing::writeAll(dir.file(held), "");
    const int lock = ::open(dir.file(held).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::vector<std::string> kept{held, "out.html.abc123", prefix + "ab", ".other.html.tessaro-export.abc123"};
    for (const std::string &name : kept)
        toolbox::testing::writeAll(dir.file(name), "x");
    if (::geteuid() == 0) {
        toolbox::testing::writeAll(dir.file(prefix + "other1"), "x");
        ASSERT_EQ(::chown(dir.file(prefix + "other1").c_str(), 65534, 65534), 0);
        kept.push_back(prefix + "other1");
    }
    toolbox::testing::writeAll(dir.file("in.pas"), "end");
    EXPECT_EQ(runExporter(dir, {{"--ansi", "-o", "out.html", "in.pas"}}), 0);
    ::close(lock);
    EXPECT_EQ(toolbox::testing::readAll(dir.file("out.html")), "\x1b[0;1;36mend\x1b[0m");
    kept.insert(kept.end(), {"in.fifo", "in.pas", "out.html", "stderr", "stdout"});
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(filesIn(dir.path()), kept);
}
