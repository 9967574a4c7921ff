/*
 * Wraps the generic engine as an Object Pascal highlighter with embedded assembler. The
 * constructor fills one scope-dependent keyword list (Pascal words in scope 0, assembler words in
 * scope 5) and fifteen start/stop keys whose list positions the rest of the file hard-codes. Each
 * THighlightInfo class reports changes through OnChange to ClassChanged, which copies the class
 * onto those fixed key indices and merges it into the keyword formats against a saved previous
 * copy. Loading holds these updates back until Loaded applies every class once; the highlight
 * calls forward to the engine with one shared delimiter set.
 */
#include "toolbox/highlight/oophilit.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace toolbox {

namespace {

const char *const kPascalWords[] = {
    "and", "array", "as", "begin", "case", "class", "const", "constructor", "default", "destructor",
    "dispinterface", "div", "do", "downto", "else", "end", "except", "exports", "file", "finalization",
    "finally", "for", "function", "goto", "if", "implementation", "in", "inherited", "initialization", "inline",
    "interface", "is", "label", "library", "mod", "nil", "not", "object", "of", "or",
    "out", "packed", "private", "procedure", "program", "property", "protected", "public", "published", "raise",
    "record", "register", "repeat", "resourcestring", "set", "shl", "shr", "string", "then", "threadvar",
    "to", "try", "type", "unit", "until", "uses", "var", "while", "with", "xor",
};

const char *const kAsmWords[] = {
    "AAA", "AAS", "AAD", "AAM", "ADC", "ADD", "AND", "BOUND", "BSF", "BSR", "BT", "BTC", "BTR", "BTS",
    "CALL", "CMP", "CBW", "CWD", "CDQ", "CWDE", "CLC", "CLD", "CLI", "CMC", "CMPSB", "CMPSD", "CMPSW", "DAA",
    "DAS", "DEC", "DIV", "ENTER", "HLT", "IDIV", "IMUL", "IN", "INC", "INSB", "INSW", "INSD", "INT", "INTO",
    "IRET", "IRETD", "JA", "JAE", "JBE", "JC", "JE", "JCXZ", "JG", "JGE", "JMP", "JO", "JNA", "JNO",
    "JB", "JNAE", "JNB", "JNC", "JZ", "JNE", "JNZ", "JNBE", "JS", "JNS", "JP", "JPE", "JNP", "JPO",
    "JL", "JNGE", "JNL", "JLE", "JNG", "JNLE", "JECXZ", "LAHF", "LEA", "LEAVE", "LDS", "LES", "LFS", "LGS",
    "LODSB", "LODSW", "LODSD", "LOOP", "LOCK", "REP", "REPE", "REPZ", "REPNE", "REPNZ", "SEGES", "SEGCS", "SEGSS", "SEGDS",
    "SEGFS", "SEGGS", "LOOPE", "LOOPZ", "LOOPNE", "LOOPNZ", "LOOPD", "LOOPDE", "LOOPDZ", "LOOPDNE", "LOOPDNZ", "MOV", "MOVSX", "MOVZX",
    "MOVSB", "MOVSW", "MOVSD", "MUL", "NEG", "NOP", "NOT", "OR", "OUT", "OUTSB", "OUTSW", "OUTSD", "POP", "POPF",
    "POPA", "POPAD", "POPFD", "PUSH", "PUSHF", "PUSHA", "PUSHAD", "PUSHFD", "RET", "RETN", "RETF", "SUB", "SBB", "RCL",
    "RCR", "ROL", "ROR", "SAL", "SHL", "SAR", "SHR", "SHLD", "SHRD", "SAHF", "SCASB", "SCASW", "SCASD", "STC",
    "STD", "STI", "STOSB", "STOSW", "STOSD", "TEST", "WAIT", "XCHG", "XLAT", "XOR",
};

// These pin the table sizes to kPascalCount and the 164 scopes that the constructor appends.
static_assert(sizeof kPascalWords / sizeof *kPascalWords == 70);
static_assert(sizeof kAsmWords / sizeof *kAsmWords == 164);

constexpr int kPascalCount = 70;
constexpr int kAsmScope = 5;
// Row 10 (asm..end) has context 5; rows 5-9, 13 and 14 use this value as their scope, and
// ClassName reads 0x2005 as "asm".
constexpr int32_t kAsmBody = 8197;  // key 10's context 5 + 0x2000

// Component stream value types.
enum : uint8_t { vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4 };

// Writes a tag byte and then the value in the fewest little-endian bytes: 100 gives vaInt8 and
// 0x64; 300 gives vaInt16, 0x2C, 0x01; anything outside int16 gives vaInt32 and four bytes.
void writeInteger(std::string &out, int32_t v)
{
    if (v >= -128 && v <= 127) {
        out += char(vaInt8);
        out += char(int8_t(v));
    } else if (v >= -32768 && v <= 32767) {
        out += char(vaInt16);
        uint16_t u = uint16_t(int16_t(v));
        out += char(u & 0xFF);
        out += char(u >> 8);
    } else {
        out += char(vaInt32);
        uint32_t u = uint32_t(v);
        for (int i = 0; i < 4; ++i)
            out += char((u >> (8 * i)) & 0xFF);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// THighlightInfo

void THighlightInfo::SetAltFont(bool v)
{
    if (v == m_altFont)
        return;
    m_altFont = v;
    Changed();
}

void THighlightInfo::SetStyle(uint8_t v)
{
    // Only font-style bits are kept, so a call that changes only other bits sends no notification.
    v &= hsFontStyles;
    if (v == m_style)
        return;
    m_style = v;
    Changed();
}

void THighlightInfo::SetBackground(uint32_t v)
{
    if (v == m_background)
        return;
    m_background = v;
    Changed();
}

void THighlightInfo::SetForeground(uint32_t v)
{
    if (v == m_foreground)
        return;
    m_foreground = v;
    Changed();
}

void THighlightInfo::Assign(const TPersistent &source)
{
    // Only another THighlightInfo is accepted; any other source throws EConvertError, and the copy
    // is left untouched.
    auto *src = dynamic_cast<const THighlightInfo *>(&source);
    if (!src)
        throw EConvertError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
    CopyValues(*src);
    Changed();
}

void THighlightInfo::CopyValues(const THighlightInfo &o)
{
    m_altFont = o.m_altFont;
    m_style = o.m_style;
    m_background = o.m_background;
    m_foreground = o.m_foreground;
}

// ---------------------------------------------------------------------------
// TOOPKeywordList

std::string TOOPKeywordList::WriteFormats() const
{
    std::string out;
    // An empty list writes nothing, not even the list tag.
    if (Count() == 0)
        return out;
    // Layout: vaList, then six tagged integers per keyword, then vaNull.
    out += char(vaList);
    for (int i = 0; i < Count(); ++i) {
        TKeywordFormat f = GetKeywordFormat(i);
        writeInteger(out, f.Options);
        writeInteger(out, f.Style);
        writeInteger(out, f.Context);
        writeInteger(out, f.Cursor);
        writeInteger(out, int32_t(f.Background));
        writeInteger(out, int32_t(f.Foreground));
    }
    out += char(vaNull);
    return out;
}

void TOOPKeywordList::ReadFormats(std::string_view s)
{
    size_t pos = 0;
    auto fail = [] { throw Exception("Invalid stream format"); };
    auto readInt = [&]() -> int32_t {
        if (pos >= s.size())
            fail();
        uint8_t t = uint8_t(s[pos++]);
        // An unknown tag gives width 0 and fails, as does a value running past the end of the
        // data.
        int width = t == vaInt8 ? 1 : t == vaInt16 ? 2 : t == vaInt32 ? 4 : 0;
        if (width == 0 || pos + size_t(width) > s.size())
            fail();
        uint32_t u = 0;
        for (int i = 0; i < width; ++i)
            u |= uint32_t(uint8_t(s[pos + size_t(i)])) << (8 * i);
        pos += size_t(width);
        // Each width is sign-extended from its own size, mirroring writeInteger's choice of the
        // smallest width.
        if (width == 1)
            return int8_t(u);
        if (width == 2)
            return int16_t(u);
        return int32_t(u);
    };
    // fail() throws, so nothing after it runs on bad input.
    if (s.empty() || uint8_t(s[0]) != vaList)
        fail();
    pos = 1;
    // Read everything first, so that a damaged stream changes nothing.
    std::vector<TKeywordFormat> read;
    while (true) {
        if (pos >= s.size())
            fail();
        if (uint8_t(s[pos]) == vaNull) {
            ++pos;
            break;
        }
        TKeywordFormat f;
        f.Options = uint8_t(readInt());
        f.Style = uint8_t(readInt());
        f.Context = int16_t(readInt());
        f.Cursor = int16_t(readInt());
        f.Background = uint32_t(readInt());
        f.Foreground = uint32_t(readInt());
        read.push_back(f);
    }
    // Extra entries in the data are dropped, and keywords beyond the data keep their formats.
    for (size_t i = 0; i < read.size() && int(i) < Count(); ++i)
        SetKeywordFormat(int(i), read[i]);
}

std::string TOOPKeywordList::FormatsToText() const
{
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        TKeywordFormat f = GetKeywordFormat(i);
        if (i)
            out += ';';
        // An entry looks like "2,1,6,0,65535,0"; entries are joined with ';' and come in keyword
        // order.
        out += std::to_string(f.Options) + ',' + std::to_string(f.Style) + ',' + std::to_string(f.Context) + ',' +
               std::to_string(f.Cursor) + ',' + std::to_string(f.Background) + ',' + std::to_string(f.Foreground);
    }
    return out;
}

// Returns how many keywords were set. It stops at the first entry that fails to parse, at the end
// of the text, or once every keyword has one; earlier entries stay applied.
int TOOPKeywordList::FormatsFromText(std::string_view text)
{
    int entry = 0;
    size_t pos = 0;
    while (pos < text.size() && entry < Count()) {
        size_t semi = text.find(';', pos);
        std::string_view e = text.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
        int64_t v[6];
        size_t p = 0;
        for (int k = 0; k < 6; ++k) {
            while (p < e.size() && e[p] == ' ')
                ++p;
            // from_chars takes an optional '-' but no '+'. Values are later cut to the field
            // widths, so Options 257 is stored as 1.
            auto r = std::from_chars(e.data() + p, e.data() + e.size(), v[k]);
            if (r.ec != std::errc())
                return entry;
            p = size_t(r.ptr - e.data());
            while (p < e.size() && e[p] == ' ')
                ++p;
            if (k < 5) {
                if (p >= e.size() || e[p] != ',')
                    return entry;
                ++p;
            }
        }
        // Trailing text after the sixth number rejects the entry: "1,2,3,4,5,6x" stops here.
        if (p != e.size())
            return entry;
        TKeywordFormat f;
        f.Options = uint8_t(v[0]);
        f.Style = uint8_t(v[1]);
        f.Context = int16_t(v[2]);
        f.Cursor = int16_t(v[3]);
        f.Background = uint32_t(v[4]);
        f.Foreground = uint32_t(v[5]);
        SetKeywordFormat(entry++, f);
        if (semi == std::string_view::npos)
            break;
        pos = semi + 1;
    }
    return entry;
}

// ---------------------------------------------------------------------------
// TOOPHighlighter

const TCharSet &TOOPHighlighter::Delimiters()
{
    // Tab and the Pascal punctuation count as delimiters; letters, digits, '$', '#', '@', '*' and
    // '_' are not.
    static const TCharSet set{9, ' ', '"', '\'', '(', ')', ',', '.', '/', ':', ';', '<', '=', '>', '[', ']', '{', '}'};
    return set;
}

TOOPHighlighter::TOOPHighlighter()
    : m_keywordsOOP(false, fsBold, 0, 0), m_keywordsASM(false, fsBold, clYellow, 0),
      m_asmHighlight(false, 0, 0, clPurple), m_strings(false, fsItalic, clSilver, 0),
      m_commentSingleLine(false, fsItalic, 0, clBlue), m_commentBrace(false, fsItalic, 0, clNavy),
      m_commentParAst(false, fsItalic, 0, clGreen), m_directives(false, fsItalic, clTeal, clWhite),
      m_numbers(false, 0, 0, clNavy)
{
    // The update bracket holds Changed back, so the caches and lookup are rebuilt once when
    // EndUpdate runs.
    m_keywords.BeginUpdate();
    for (const char *w : kPascalWords)
        m_keywords.AddKeyword(w, koWholeWordsOnly, fsBold, 1, 0, 0, 0);
    // KeyScopes runs parallel to the words: indices 0-69 get scope 0 and 70-233 get kAsmScope.
    m_keywords.KeyScopes.insert(m_keywords.KeyScopes.end(), kPascalCount, 0);
    for (const char *w : kAsmWords)
        m_keywords.AddKeyword(w, koWholeWordsOnly, fsBold, 6, 0, clYellow, 0);
    m_keywords.KeyScopes.insert(m_keywords.KeyScopes.end(), 164, kAsmScope);
    m_keywords.EndUpdate();

    struct KeyRow {
        const char *start, *stop;
        uint8_t opt;
        int16_t ctx;
        bool eol;
        int32_t type, scope;
        const THighlightInfo *cls;
    };
    // Index order is relied on: ClassChanged pairs key k with k + 5 for strings, comments and
    // directives, uses 10 for asm..end and 11-14 for numbers, and ClassName tests key indices.
    // Rows sharing a first character list the longer start text first ("{$" before "{").
    const KeyRow rows[15] = {
        {"'", "'", 0, 2, true, 0, 0, &m_strings},
        {"//", "", 0, 3, true, 0, 0, &m_commentSingleLine},
        {"{$", "}", 0, 4, false, 0, 0, &m_directives},
        {"{", "}", 0, 3, false, 0, 0, &m_commentBrace},
        {"(*", "*)", 0, 3, false, 0, 0, &m_commentParAst},
        {"'", "'", 0, 7, true, 0, kAsmBody, &m_strings},
        {"//", "", 0, 8, true, 0, kAsmBody, &m_commentSingleLine},
        {"{$", "}", 0, 4, false, 0, kAsmBody, &m_directives},
        {"{", "}", 0, 8, false, 0, kAsmBody, &m_commentBrace},
        {"(*", "*)", 0, 8, false, 0, kAsmBody, &m_commentParAst},
        {"asm", "end", 2, 5, false, 1, 0, &m_keywordsOOP},
        {"0", "9", 2, 5, false, 4, 0, &m_numbers},
        {"$", "0123456789ABCDEF", 0, 5, false, 5, 0, &m_numbers},
        {"0", "9", 2, 5, false, 4, kAsmBody, &m_numbers},
        {"$", "0123456789ABCDEF", 0, 5, false, 5, kAsmBody, &m_numbers},
    };
    // Each key takes its colours from its class and its inner colours from m_asmHighlight.
    for (const KeyRow &r : rows)
        m_keys.AddStartStopKey(r.start, r.stop, r.opt, r.cls->EngineStyle(), r.ctx, 0, r.cls->Background(),
                               r.cls->Foreground(), r.eol, m_asmHighlight.EngineStyle(), m_asmHighlight.Background(),
                               m_asmHighlight.Foreground(), r.type, r.scope);

    // Handlers are attached only after the keys exist, because ClassChanged writes into them by
    // index.
    for (THighlightInfo *c : {&m_keywordsOOP, &m_keywordsASM, &m_asmHighlight, &m_strings, &m_commentSingleLine,
                              &m_commentBrace, &m_commentParAst, &m_directives, &m_numbers})
        c->OnChange = [this](THighlightInfo *info) { ClassChanged(info); };
    // Keeps the values from which the next merge measures change.
    m_prevOOP.CopyValues(m_keywordsOOP);
    m_prevASM.CopyValues(m_keywordsASM);
}

TOOPHighlighter::~TOOPHighlighter() = default;

void TOOPHighlighter::HighlightKeywords(TPlusNavigator &start, TPlusNavigator &end)
{
    ScanKeywords(m_keywords, start, end, Delimiters());
}

void TOOPHighlighter::HighlightStartStopKeys(TPlusNavigator &start, TPlusNavigator &end)
{
    m_keys.ScanStartStopKeys(start, end, Delimiters());
}

int TOOPHighlighter::RestartOffset(const MemoText &memo, int par, int off) const
{
    return m_keys.RestartOffset(memo, par, off);
}

int TOOPHighlighter::HighlightStartStopSpan(TPlusNavigator &start, int endOff)
{
    return m_keys.ScanStartStopSpan(start, endOff, Delimiters());
}

int TOOPHighlighter::Reach() const
{
    // The longest key or keyword text plus two.
    return std::max({int(m_keys.MaxStartLength), int(m_keys.MaxStopLength), m_keywords.MaxKeywordLength}) + 2;
}

void TOOPHighlighter::MarksReplaced(const MemoText &memo, int par, int off)
{
    TScopeDependantStartStopKeyList::MarksReplaced(memo, par, off);
}

void TOOPHighlighter::ParagraphsChanged(const MemoText &memo, int par, int off, int delta)
{
    TScopeDependantStartStopKeyList::ParagraphsChanged(memo, par, off, delta);
}

void TOOPHighlighter::OverwriteKey(int k, const THighlightInfo &info)
{
    TStartStopKey &key = m_keys.Key(k);
    key.Style = info.EngineStyle();
    key.Background = info.Background();
    key.Foreground = info.Foreground();
}

// Merges a class change from P to N into keywords from..to, keeping each keyword's own deviations.
void TOOPHighlighter::MergeKeywords(int from, int to, const THighlightInfo &P, const THighlightInfo &N)
{
    for (int i = from; i <= to && i < m_keywords.Count(); ++i) {
        TKeywordFormat f = m_keywords.GetKeywordFormat(i);
        uint8_t style = f.Style;
        for (uint8_t bit = fsBold; bit <= fsStrikeOut; bit <<= 1) {
            // If P had the bit, the keyword keeps it only when N still has it; otherwise it gains
            // it when N has it. For example, removing bold from the class clears bold everywhere
            // in the range, while adding italic sets it everywhere. When P equals N, the style is
            // unchanged.
            bool has = (P.Style() & bit) ? ((N.Style() & bit) && (f.Style & bit)) : ((N.Style() & bit) || (f.Style & bit));
            style = has ? uint8_t(style | bit) : uint8_t(style & ~bit);
        }
        // Alt font and colours are replaced only when the class value itself changed, so
        // per-keyword colours survive edits to other fields.
        if (N.AltFont() != P.AltFont())
            style = N.AltFont() ? uint8_t(style | hsAltFont) : uint8_t(style & ~hsAltFont);
        f.Style = style;
        if (N.Background() != P.Background())
            f.Background = N.Background();
        if (N.Foreground() != P.Foreground())
            f.Foreground = N.Foreground();
        m_keywords.SetKeywordFormat(i, f);
    }
}

void TOOPHighlighter::ClassChanged(THighlightInfo *info)
{
    // Changes made while loading are dropped here; Loaded applies them all afterwards.
    if (m_loading)
        return;
    if (info == &m_keywordsOOP) {
        MergeKeywords(0, kPascalCount - 1, m_prevOOP, m_keywordsOOP);
        m_prevOOP.CopyValues(m_keywordsOOP);
        // Key 10 is the asm..end range, whose start and stop texts use the Pascal keyword class.
        OverwriteKey(10, m_keywordsOOP);
    } else if (info == &m_keywordsASM) {
        MergeKeywords(kPascalCount, m_keywords.Count() - 1, m_prevASM, m_keywordsASM);
        m_prevASM.CopyValues(m_keywordsASM);
    } else if (info == &m_asmHighlight) {
        // The assembler class sets only key 10's inner style, the body of the asm range.
        TStartStopKey &key = m_keys.Key(10);
        key.InnerStyle = m_asmHighlight.EngineStyle();
        key.InnerBackground = m_asmHighlight.Background();
        key.InnerForeground = m_asmHighlight.Foreground();
    } else if (info == &m_numbers) {
        for (int k = 11; k <= 14; ++k)
            OverwriteKey(k, m_numbers);
    } else {
        // Row order of the constructor: 0 strings, 1 line comment, 2 directive, 3 brace comment, 4
        // paren comment; k + 5 is the copy inside the asm body.
        int k = info == &m_strings             ? 0
                : info == &m_commentSingleLine ? 1
                : info == &m_directives        ? 2
                : info == &m_commentBrace      ? 3
                : info == &m_commentParAst     ? 4
                                               : -1;
        if (k >= 0) {
            OverwriteKey(k, *info);
            OverwriteKey(k + 5, *info);
        }
    }
}

// Loaded first copies the current classes into m_prevOOP and m_prevASM, so the keyword merges
// below change no keyword format. Only the key overwrites take effect, and keyword formats read
// during loading stay as they were read.
void TOOPHighlighter::Loaded()
{
    m_loading = false;
    m_prevOOP.CopyValues(m_keywordsOOP);
    m_prevASM.CopyValues(m_keywordsASM);
    for (THighlightInfo *c : {&m_keywordsOOP, &m_keywordsASM, &m_asmHighlight, &m_strings, &m_commentSingleLine,
                              &m_commentBrace, &m_commentParAst, &m_numbers, &m_directives})
        ClassChanged(c);
}

void TOOPHighlighter::LoadEditorDesign()
{
    BeginLoading();
    SetKeywordsOOP(THighlightInfo(false, fsBold, clBlack, clTeal));
    SetKeywordsASM(THighlightInfo(false, fsBold, clBlack, clBlack));
    SetASMHighlight(THighlightInfo(false, 0, clBlack, clPurple));
    SetStrings(THighlightInfo(false, fsItalic, clBlack, clOlive));
    SetCommentSingleLine(THighlightInfo(false, fsItalic, clBlack, clNavy));
    SetCommentBrace(THighlightInfo(false, fsItalic, clBlack, clNavy));
    SetCommentParAst(THighlightInfo(false, fsItalic, clBlack, clNavy));
    SetDirectives(THighlightInfo(false, fsItalic, clBlack, clMaroon));
    SetNumbers(THighlightInfo(false, 0, clBlack, clRed));
    // Keyword colours are reset directly, because the merge in Loaded leaves keyword formats
    // alone: Pascal words get clTeal text and assembler words get 0.
    for (int i = 0; i < m_keywords.Count(); ++i) {
        TKeywordFormat f = m_keywords.GetKeywordFormat(i);
        f.Background = 0;
        f.Foreground = i < kPascalCount ? uint32_t(clTeal) : 0u;
        m_keywords.SetKeywordFormat(i, f);
    }
    Loaded();
}

// Maps a highlight state to the name used by NamedClasses, or returns nullptr for contexts that no
// key or keyword sets, such as 0.
const char *TOOPHighlighter::ClassName(const THighlightState &s)
{
    // The contexts and key indices given in the constructor's tables.
    switch (s.context()) {
    case 1:
    case 0x4005:
        return "keyword";
    case 6:
        return "asm-keyword";
    case 0x2005:
        return "asm";
    case 2:
    case 7:
        return "string";
    case 3:
    case 8:
        // Comments share a context, so the key on top of the state tells them apart: keys 1 and 6
        // are line comments, 4 and 9 are paren comments, and the rest are brace comments.
        switch (s.topKey()) {
        case 1: case 6: return "comment-line";
        case 4: case 9: return "comment-paren";
        default: return "comment-brace";
        }
    case 4:
        return "directive";
    case 5:
        // Context 5 belongs to keys 10-14; only key 10 is the asm..end keyword range, and the
        // others are numbers.
        return s.topKey() == 10 ? "keyword" : "number";
    default:
        return nullptr;
    }
}

std::vector<std::pair<const char *, const THighlightInfo *>> TOOPHighlighter::NamedClasses() const
{
    // The names match those that ClassName returns, one per class object.
    return {{"keyword", &m_keywordsOOP},         {"asm-keyword", &m_keywordsASM},     {"asm", &m_asmHighlight},
            {"string", &m_strings},              {"comment-line", &m_commentSingleLine}, {"comment-brace", &m_commentBrace},
            {"comment-paren", &m_commentParAst}, {"directive", &m_directives},         {"number", &m_numbers}};
}

} // namespace toolbox
