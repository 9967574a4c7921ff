// The Object Pascal highlighter on real snippets: the class of every character.
#include "hltest.h"

#include <gtest/gtest.h>

using namespace toolbox;
using hltest::classes;

namespace {

std::string highlight(const std::string &text)
{
    TOOPHighlighter h;
    MemoText m;
    m.setHighlighter(&h);
    m.loadFromBytes(text);
    m.prepareAll();
    return classes(m);
}

struct Case {
    const char *text;
    const char *expected;
};

} // namespace

TEST(HighlightPascal, SnippetTable)
{
    const Case cases[] = {
        // Key 2 precedes key 3.
        {"{$IFDEF X}", "DDDDDDDDDD"},
        {"{$ifdef X} x", "DDDDDDDDDD.."},
        // The stop search begins after the start text: (*) stays open.
        {"(*) x\r\ny *) z", "CCCCC|CCCC.."},
        // Two adjacent strings read as one.
        {"x := 'it''s';", ".....SSSSSSS."},
        // A string left open ends at the line end.
        {"x := 'abc\r\ny", ".....SSSS|."},
        // A brace comment carried over lines, closed later.
        {"{ a\r\nb\r\nc } d", "CCC|C|CCC.."},
        {"asm mov eax, 1 end;", "kkkbAAAbbbbbbNbkkk."},
        {"asm { the end } end", "kkkbCCCCCCCCCCCbkkk"},
        // A comment right after asm: the body comes back after it.
        {"asm{c} nop 'x' end", "kkkCCCbAAAbSSSbkkk"},
        {"a and b", "..KKK.."},
        {"asm and end", "kkkbAAAbkkk"},
        {"asm\r\n  AND eax, $1F\r\nend", "kkk|bbAAAbbbbbbNNN|kkk"},
        {"x+1", "..."},
        {"x := 1", ".....N"},
        {"(1)", ".N."},
        {"a[1]", "..N."},
        {"x := 12;", ".....NN."},
        {"$1F $1f", "NNN.NNN"},
        {"$ x", "N.."},
        {"$G", "N."},
        // Whole words: + is no delimiter.
        {"x+begin", "......."},
        {"begin end.", "KKKKK.KKK."},
        {"x // note\r\ny", "..CCCCCCC|."},
        {"'{' x", "SSS.."},
        {"{ 'a } b", "CCCCCC.."},
        {"(* { *) x", "CCCCCCC.."},
        {"BEGIN End", "KKKKK.KKK"},
        {"beginner", "........"},
        {"asm\r\n  db 'end'\r\nend;", "kkk|bbbbbSSSSS|kkk."},
        // A number whose start ends the line does not run on into the next.
        {"x := $\r\nBEGIN", ".....N|KKKKK"},
        {"x := 1\r\n2", ".....N|N"},
        {"$$\r\n$", "NN|N"},
        // A comment closed and opened again on each line, and closed at last.
        {"{\r\n}{\r\n}{\r\n} x", "C|CC|CC|C.."},
        // Every keyword of a line, however many (batches of 16 once lost the
        // ones earlier on the line than the 17th of a later keyword).
        {"xor (nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil)",
         "KKK..KKK.KKK.KKK.KKK.KKK.KKK.KKK.KKK.KKK.KKK.KKK.KKK.KKK.KKK.KKK.KKK.KKK."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(highlight(c.text), c.expected) << "text: " << c.text;
}

TEST(HighlightPascal, AsmBlockTakesItsClassesAttributes)
{
    TOOPHighlighter h;
    MemoText m;
    m.setHighlighter(&h);
    m.loadFromBytes("asm mov eax, 1 end;");
    m.prepareAll();
    auto at = [&](int i) { return m.stateAtChar(0, i); };
    // asm and end: KeywordsOOP (fsBold, no colours as built).
    EXPECT_EQ(at(0).Style & hsDrawnStyles, fsBold);
    EXPECT_EQ(at(16).Style & hsDrawnStyles, fsBold);
    // Body: ASMHighlight.
    EXPECT_EQ(at(3).Foreground, clPurple);
    EXPECT_EQ(at(3).Style & hsDrawnStyles, 0);
    EXPECT_EQ(at(8).Foreground, clPurple);  // eax
    // mov: the assembler keyword format.
    EXPECT_EQ(at(4).Background, clYellow);
    EXPECT_EQ(at(4).Style & hsDrawnStyles, fsBold);
    // 1: Numbers.
    EXPECT_EQ(at(13).Foreground, clNavy);
    EXPECT_EQ(at(18).Style, 0);
}

TEST(HighlightPascal, KeysAndKeywordsAsBuilt)
{
    TOOPHighlighter h;
    EXPECT_EQ(h.Keywords().Count(), 234);
    EXPECT_EQ(h.Keys().Count(), 15);
    EXPECT_EQ(h.Keywords().Strings[69], "xor");
    EXPECT_EQ(h.Keywords().Strings[70], "AAA");
    EXPECT_EQ(h.Keywords().Strings[233], "XOR");
    EXPECT_EQ(h.Keywords().ScopeOf(69), 0);
    EXPECT_EQ(h.Keywords().ScopeOf(70), 5);
    EXPECT_EQ(h.Keywords().MaxKeywordLength, 14);
    EXPECT_EQ(h.Keys().Key(10).StartKey, "ASM");
    EXPECT_EQ(h.Keys().Key(10).InnerForeground, clPurple);
    EXPECT_EQ(h.Keys().Key(2).Background, clTeal);
    EXPECT_EQ(h.Keys().MaxStartLength, 3);
    EXPECT_EQ(h.Keys().MaxStopLength, 16);
    h.Keys().PrepareKeys(TOOPHighlighter::Delimiters());
    EXPECT_TRUE(h.Keys().Key(10).DelimBeforeStart && h.Keys().Key(10).DelimAfterStart);
    EXPECT_TRUE(h.Keys().Key(11).DelimBeforeStart);
    EXPECT_FALSE(h.Keys().Key(11).DelimAfterStart);
    EXPECT_FALSE(h.Keys().Key(0).DelimBeforeStop);
}

TEST(HighlightPascal, ClassChangesReachFormatsAndKeys)
{
    TOOPHighlighter h;
    // A keyword with a style of its own keeps the difference.
    TKeywordFormat own = h.Keywords().GetKeywordFormat(5);
    own.Style = 0;
    h.Keywords().SetKeywordFormat(5, own);
    h.KeywordsOOP().SetStyle(fsBold | fsItalic);
    EXPECT_EQ(h.Keywords().GetKeywordFormat(5).Style, fsItalic);
    EXPECT_EQ(h.Keywords().GetKeywordFormat(4).Style, fsBold | fsItalic);
    EXPECT_EQ(h.Keys().Key(10).Style, fsBold | fsItalic);

    h.KeywordsOOP().SetForeground(clRed);
    for (int i = 0; i < 70; ++i)
        ASSERT_EQ(h.Keywords().GetKeywordFormat(i).Foreground, clRed) << i;
    EXPECT_EQ(h.Keywords().GetKeywordFormat(70).Foreground, 0u);
    EXPECT_EQ(h.Keys().Key(10).Foreground, clRed);

    h.KeywordsOOP().SetAltFont(true);
    EXPECT_EQ(h.Keywords().GetKeywordFormat(0).Style & hsAltFont, hsAltFont);

    h.SetASMHighlight(THighlightInfo(false, fsUnderline, clWhite, clGreen));
    EXPECT_EQ(h.Keys().Key(10).InnerStyle, fsUnderline);
    EXPECT_EQ(h.Keys().Key(10).InnerBackground, clWhite);

    h.Strings().SetForeground(clBlue);
    EXPECT_EQ(h.Keys().Key(0).Foreground, clBlue);
    EXPECT_EQ(h.Keys().Key(5).Foreground, clBlue);
    h.Numbers().SetStyle(fsBold);
    for (int k = 11; k <= 14; ++k)
        EXPECT_EQ(h.Keys().Key(k).Style, fsBold);

    // While loading nothing is applied; Loaded applies every class.
    h.BeginLoading();
    h.Directives().SetForeground(clYellow);
    EXPECT_NE(h.Keys().Key(2).Foreground, clYellow);
    h.Loaded();
    EXPECT_EQ(h.Keys().Key(2).Foreground, clYellow);
    EXPECT_EQ(h.Keys().Key(7).Foreground, clYellow);
}

TEST(HighlightPascal, RecolouredBodyShowsWhereTextIsHighlightedAgain)
{
    TOOPHighlighter h;
    MemoText m;
    m.setHighlighter(&h);
    m.loadFromBytes("asm nop end;\r\nasm nop end;");
    m.prepareAll();
    h.ASMHighlight().SetForeground(clGreen);
    // Old marks keep old attributes until their text is highlighted again.
    EXPECT_EQ(m.stateAtChar(0, 3).Foreground, clPurple);
    m.insertText({1, 12}, " ");
    EXPECT_EQ(m.stateAtChar(0, 3).Foreground, clPurple);
    EXPECT_EQ(m.stateAtChar(1, 3).Foreground, clGreen);
}

TEST(HighlightPascal, AssignRules)
{
    TOOPHighlighter h;
    struct Other : TPersistent {
        std::string ClassName() const override { return "TFont"; }
    } other;
    THighlightInfo before = h.Strings();
    try {
        h.SetStrings(other);
        FAIL() << "no error";
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TFont to a THighlightInfo");
    }
    EXPECT_TRUE(h.Strings() == before);

    int notified = 0;
    THighlightInfo info;
    info.OnChange = [&](THighlightInfo *) { ++notified; };
    info.Assign(THighlightInfo(true, fsBold, 1, 2));
    EXPECT_EQ(notified, 1);
    info.SetForeground(2);  // unchanged: no notification
    EXPECT_EQ(notified, 1);

    // Setting Keywords changes nothing.
    TOOPHighlighter other2;
    TKeywordFormat f = other2.Keywords().GetKeywordFormat(0);
    f.Foreground = clRed;
    other2.Keywords().SetKeywordFormat(0, f);
    h.SetKeywords(other2.Keywords());
    EXPECT_EQ(h.Keywords().GetKeywordFormat(0).Foreground, 0u);
}

TEST(HighlightPascal, FormatsStreamShortestIntegers)
{
    TOOPHighlighter h;
    std::string s = h.Keywords().WriteFormats();
    // vaList, 70 Pascal entries of 6 one-byte integers, 164 assembler entries
    // whose background (clYellow) needs 32 bits, vaNull.
    ASSERT_EQ(s.size(), 1 + 70 * 12 + 164 * (10 + 5) + 1);
    EXPECT_EQ(s.substr(0, 13), std::string("\x01\x02\x02\x02\x01\x02\x01\x02\x00\x02\x00\x02\x00", 13));
    EXPECT_EQ(s.substr(1 + 70 * 12, 15), std::string("\x02\x02\x02\x01\x02\x06\x02\x00\x04\xff\xff\x00\x00\x02\x00", 15));

    TOOPHighlighter r;
    r.LoadEditorDesign();
    EXPECT_EQ(r.Keywords().GetKeywordFormat(0).Foreground, clTeal);
    EXPECT_EQ(r.Keywords().GetKeywordFormat(0).Background, 0u);
    EXPECT_EQ(r.Keywords().GetKeywordFormat(100).Background, 0u);
    EXPECT_EQ(r.Keys().Key(10).Foreground, clTeal);
    EXPECT_EQ(r.Keys().Key(0).Foreground, clOlive);
    // Read back: the formats of h again.
    r.Keywords().ReadFormats(s);
    EXPECT_EQ(r.Keywords().GetKeywordFormat(0).Foreground, 0u);
    EXPECT_EQ(r.Keywords().GetKeywordFormat(100).Background, clYellow);
    EXPECT_EQ(r.Keywords().WriteFormats(), s);

    // Extra entries are dropped; fewer entries leave the rest alone.
    TKeywordList wide;
    for (int i = 0; i < 240; ++i)
        wide.AddKeyword("w", 2, 1, 9, 0, 0, 0);
    TOOPKeywordList big;
    big.Assign(wide);
    EXPECT_NO_THROW(r.Keywords().ReadFormats(big.WriteFormats()));
    EXPECT_EQ(r.Keywords().GetKeywordFormat(233).Context, 9);
    std::string shortStream = std::string("\x01", 1) + std::string("\x02\x00\x02\x00\x02\x07\x02\x00\x02\x00\x02\x00", 12) + std::string("\x00", 1);
    r.Keywords().ReadFormats(shortStream);
    EXPECT_EQ(r.Keywords().GetKeywordFormat(0).Context, 7);
    EXPECT_EQ(r.Keywords().GetKeywordFormat(1).Context, 9);
    // A damaged stream raises and changes nothing.
    EXPECT_THROW(r.Keywords().ReadFormats(s.substr(0, 40)), Exception);
    EXPECT_EQ(r.Keywords().GetKeywordFormat(1).Context, 9);

    // The text form for settings files round-trips.
    std::string text = h.Keywords().FormatsToText();
    EXPECT_EQ(text.substr(0, 24), "2,1,1,0,0,0;2,1,1,0,0,0;");
    TOOPHighlighter t;
    t.Keywords().SetKeywordFormat(3, TKeywordFormat{0, 0, 0, 0, 0, 0});
    EXPECT_EQ(t.Keywords().FormatsFromText(text), 234);
    EXPECT_EQ(t.Keywords().FormatsToText(), text);
    EXPECT_EQ(t.Keywords().FormatsFromText("2,0,1,0,0,255;garbage;2,0,1,0,0,255"), 1);
    EXPECT_EQ(t.Keywords().GetKeywordFormat(0).Foreground, 255u);
    EXPECT_EQ(t.Keywords().GetKeywordFormat(1).Foreground, 0u);
}
