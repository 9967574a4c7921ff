#include "exporter.h"
#include "toolbox/highlight/oophilit.h"
#include "toolbox/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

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
