#include "exporter.h"
#include "outputfile.h"
#include "toolbox/highlight/oophilit.h"
#include "toolbox/testing.h"

#include <gtest/gtest.h>

#include <chrono>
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
    std::string html(bool fragment = false)
    {
        HtmlOptions o;
        o.title = "a<b>.pas";
        o.fragment = fragment;
        o.className = &TOOPHighlighter::ClassName;
        return exportHtml(m, o);
    }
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
    // else of a host page changes.
    const std::string style = html.substr(html.find("<style>\n") + 8, html.find("</style>") - html.find("<style>\n") - 8);
    EXPECT_EQ(style, std::string("pre.tessaro { ") + kPreStyle + " }\n"
                     "pre.tessaro .tx-keyword { font-weight:bold;color:#008080; }\n"
                     "pre.tessaro .tx-string { font-style:italic;color:#808000; }\n"
                     "pre.tessaro .tx-comment-brace { font-style:italic;color:#000080; }\n"
                     "pre.tessaro .tx-comment-line { font-style:italic;color:#000080; }\n"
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
