#pragma once
// The Object Pascal highlighter: reserved words, assembler mnemonics and the
// fifteen start/stop keys, with nine highlight classes that users can edit.
#include "toolbox/highlight/sdhilit4.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace toolbox {

// Colours as the platform stores them: 0x00BBGGRR.
enum : uint32_t {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clOlive = 0x008080,
    clNavy = 0x800000,
    clPurple = 0x800080,
    clTeal = 0x808000,
    clSilver = 0xC0C0C0,
    clRed = 0x0000FF,
    clBlue = 0xFF0000,
    clYellow = 0x00FFFF,
    clWhite = 0xFFFFFF,
};

// The platform's failed assignment: "Cannot assign a X to a Y".
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class TPersistent {
public:
    virtual ~TPersistent() = default;
    virtual std::string ClassName() const = 0;
};

// One highlight class.
class THighlightInfo : public TPersistent {
public:
    THighlightInfo() = default;
    THighlightInfo(bool altFont, uint8_t style, uint32_t background, uint32_t foreground)
        : m_altFont(altFont), m_style(uint8_t(style & hsFontStyles)), m_background(background), m_foreground(foreground)
    {}
    std::string ClassName() const override { return "THighlightInfo"; }

    bool AltFont() const { return m_altFont; }
    uint8_t Style() const { return m_style; }  // fsBold | fsItalic | fsUnderline | fsStrikeOut
    uint32_t Background() const { return m_background; }
    uint32_t Foreground() const { return m_foreground; }
    void SetAltFont(bool v);
    void SetStyle(uint8_t v);
    void SetBackground(uint32_t v);
    void SetForeground(uint32_t v);

    // Copies the four values and notifies once; other kinds raise EConvertError.
    void Assign(const TPersistent &source);
    // Values only, without notification (for the highlighter's previous copies).
    void CopyValues(const THighlightInfo &o);

    std::function<void(THighlightInfo *)> OnChange;

    // The style byte of the engine: font styles, bit 5 for the alternative font.
    uint8_t EngineStyle() const { return uint8_t(m_style | (m_altFont ? hsAltFont : 0)); }
    friend bool operator==(const THighlightInfo &a, const THighlightInfo &b)
    {
        return a.m_altFont == b.m_altFont && a.m_style == b.m_style && a.m_background == b.m_background &&
               a.m_foreground == b.m_foreground;
    }

private:
    void Changed()
    {
        if (OnChange)
            OnChange(this);
    }
    bool m_altFont = false;
    uint8_t m_style = 0;
    uint32_t m_background = 0;
    uint32_t m_foreground = 0;
};

// Keeps only the keyword formats in streams; the words are fixed by construction.
class TOOPKeywordList : public TScopeDependantKeywordList {
public:
    // "Formats" in the component stream: a list of six shortest-form integers
    // per keyword (Options, Style, Context, Cursor, Background, Foreground).
    std::string WriteFormats() const;
    // Reads "Formats"; extra entries are ignored and keywords without an entry
    // keep their format. Throws Exception on a damaged stream (nothing changed).
    void ReadFormats(std::string_view stream);
    // The same, as text for a settings file: "o,s,c,cu,bg,fg;..." in index order.
    std::string FormatsToText() const;
    // Reads the text form; reading stops at the first malformed entry, and the
    // keywords from there on keep their formats. Returns the entries read.
    int FormatsFromText(std::string_view text);
};

class TOOPHighlighter : public TPlusHighlighter {
public:
    TOOPHighlighter();
    ~TOOPHighlighter() override;

    void HighlightKeywords(TPlusNavigator &start, TPlusNavigator &end) override;
    void HighlightStartStopKeys(TPlusNavigator &start, TPlusNavigator &end) override;
    bool SupportsSpans() const override { return true; }
    int RestartOffset(const MemoText &memo, int par, int off) const override;
    int HighlightStartStopSpan(TPlusNavigator &start, int endOff) override;
    int Reach() const override;
    void MarksReplaced(const MemoText &memo, int par, int off) override;
    void ParagraphsChanged(const MemoText &memo, int par, int off, int delta) override;

    // The highlight class that drew a state, as a stable name for exports
    // ("keyword", "asm-keyword", "asm", "string", "comment-line",
    // "comment-brace", "comment-paren", "directive", "number"), or nullptr
    // for code text.
    static const char *ClassName(const THighlightState &s);
    // The nine classes with the names ClassName gives their text, in the
    // order of the properties below.
    std::vector<std::pair<const char *, const THighlightInfo *>> NamedClasses() const;

    // The nine classes; setting one assigns the values to the held object.
    THighlightInfo &KeywordsOOP() { return m_keywordsOOP; }
    THighlightInfo &KeywordsASM() { return m_keywordsASM; }
    THighlightInfo &ASMHighlight() { return m_asmHighlight; }
    THighlightInfo &Strings() { return m_strings; }
    THighlightInfo &CommentSingleLine() { return m_commentSingleLine; }
    THighlightInfo &CommentBrace() { return m_commentBrace; }
    THighlightInfo &CommentParAst() { return m_commentParAst; }
    THighlightInfo &Directives() { return m_directives; }
    THighlightInfo &Numbers() { return m_numbers; }
    void SetKeywordsOOP(const TPersistent &v) { m_keywordsOOP.Assign(v); }
    void SetKeywordsASM(const TPersistent &v) { m_keywordsASM.Assign(v); }
    void SetASMHighlight(const TPersistent &v) { m_asmHighlight.Assign(v); }
    void SetStrings(const TPersistent &v) { m_strings.Assign(v); }
    void SetCommentSingleLine(const TPersistent &v) { m_commentSingleLine.Assign(v); }
    void SetCommentBrace(const TPersistent &v) { m_commentBrace.Assign(v); }
    void SetCommentParAst(const TPersistent &v) { m_commentParAst.Assign(v); }
    void SetDirectives(const TPersistent &v) { m_directives.Assign(v); }
    void SetNumbers(const TPersistent &v) { m_numbers.Assign(v); }

    TOOPKeywordList &Keywords() { return m_keywords; }
    // Keyword formats change only through "Formats" and class changes.
    void SetKeywords(const TStringList &) {}
    TScopeDependantStartStopKeyList &Keys() { return m_keys; }

    // Loading from a stored design: class changes wait until Loaded.
    void BeginLoading() { m_loading = true; }
    void Loaded();
    bool Loading() const { return m_loading; }

    // The values stored with the editor window (the classes and "Formats"),
    // loaded as the window's design would load them.
    void LoadEditorDesign();

    static const TCharSet &Delimiters();

private:
    void ClassChanged(THighlightInfo *info);
    void OverwriteKey(int k, const THighlightInfo &info);
    void MergeKeywords(int from, int to, const THighlightInfo &prev, const THighlightInfo &now);

    TOOPKeywordList m_keywords;
    TScopeDependantStartStopKeyList m_keys;
    THighlightInfo m_keywordsOOP, m_keywordsASM, m_asmHighlight, m_strings, m_commentSingleLine, m_commentBrace,
        m_commentParAst, m_directives, m_numbers;
    THighlightInfo m_prevOOP, m_prevASM;
    bool m_loading = false;
};

} // namespace toolbox
