// A real Pascal file against its stored classes, highlighted in one go and
// again while it is typed in line by line and character by character.
#include "hltest.h"

#include "toolbox/atomicfile.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace toolbox;

namespace {

const std::string kData = TOOLBOX_TEST_DATA;

std::string classLines(const MemoText &m)
{
    std::string c = hltest::classes(m);
    for (char &ch : c)
        if (ch == '|')
            ch = '\n';
    return c + "\n";
}

} // namespace

TEST(HighlightGolden, RealFileMatchesItsStoredClasses)
{
    const std::string text = readFileBytes(kData + "/jwasfc.pas");
    TOOPHighlighter h;
    MemoText m;
    m.setHighlighter(&h);
    m.loadFromBytes(text);
    m.prepareAll();
    const std::string got = classLines(m);
    if (std::getenv("HIGHLIGHT_REGENERATE"))
        writeFileAtomically(kData + "/jwasfc.classes", got);
    const std::string want = readFileBytes(kData + "/jwasfc.classes");
    ASSERT_EQ(got, want);
    // The asm blocks are there: the body and the mnemonics.
    EXPECT_NE(want.find("kkk\nbbbbbbbbAAAbbbbb"), std::string::npos);

    // Typed in: whole lines at the end, then every character of a copy.
    MemoText typed;
    typed.setHighlighter(&h);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        size_t next = eol == std::string::npos ? text.size() : eol + 1;
        typed.insertText(typed.endPos(), std::string_view(text).substr(pos, next - pos));
        typed.prepareParagraph(typed.paragraphCount() - 1);
        pos = next;
    }
    typed.prepareAll();
    EXPECT_EQ(classLines(typed), want);

    MemoText chars;
    chars.setHighlighter(&h);
    for (size_t i = 0; i < text.size(); ++i) {
        TextPos at = chars.endPos();
        chars.insertText(at, std::string_view(text).substr(i, 1));
        chars.prepareParagraph(at.par);
    }
    chars.prepareAll();
    EXPECT_EQ(classLines(chars), want);
}
