#include "exporter.h"
#include "oophilit.h"

#include <gtest/gtest.h>

using namespace toolbox;

namespace {

std::string bodyOf(const std::string &html)
{
    size_t a = html.find("<pre>"), b = html.find("</pre>");
    return html.substr(a + 5, b - a - 5);
}

} // namespace

TEST(TessaroExport, HtmlWithTheEditorsClasses)
{
    TOOPHighlighter h;
    h.LoadEditorDesign();
    MemoText m;
    m.setHighlighter(&h);
    m.loadFromBytes("if a<b then s := 'x&y'; {c}\r\n\x01\xe9");
    m.prepareAll();
    std::string html = exportHtml(m, "a<b>.pas");
    EXPECT_NE(html.find("<title>a&lt;b&gt;.pas</title>"), std::string::npos);
    // Keywords bold teal, strings italic olive, comments italic navy.
    EXPECT_NE(html.find(".s0 { font-weight:bold;color:#008080; }"), std::string::npos);
    EXPECT_NE(html.find(".s1 { font-style:italic;color:#808000; }"), std::string::npos);
    EXPECT_NE(html.find(".s2 { font-style:italic;color:#000080; }"), std::string::npos);
    EXPECT_EQ(bodyOf(html), "<span class=\"s0\">if</span> a&lt;b <span class=\"s0\">then</span> s := "
                            "<span class=\"s1\">'x&amp;y'</span>; <span class=\"s2\">{c}</span>\n"
                            "\xe2\x90\x81\xc3\xa9\n");
}

TEST(TessaroExport, AnsiColoursAndBackgrounds)
{
    TOOPHighlighter h;  // built-in classes: strings on silver
    MemoText m;
    m.setHighlighter(&h);
    m.loadFromBytes("x := 'a';\r\nend");
    m.prepareAll();
    EXPECT_EQ(exportAnsi(m), "x := \x1b[0;3;38;2;0;0;0;48;2;192;192;192m'a'\x1b[0m;\n"
                             "\x1b[0;1mend\x1b[0m\n");
}
