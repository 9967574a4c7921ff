#pragma once
// Display-line layout of a MemoText: fonts and per-byte advances, the number
// of display lines of every paragraph (kept in a Fenwick tree so that line
// numbers and scrolling stay O(log n) on a file of a quarter million lines),
// and the wrap of single paragraphs on demand.
#include "toolbox/memo/memotext.h"

#include <QFont>
#include <QRawFont>

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace toolbox {

// One drawing font: a combination of bold, italic and the alternative font.
struct MemoFontVariant {
    QFont font;
    // Glyphs are drawn from the raw font at positions we computed, which skips
    // text shaping; a byte whose glyph the font lacks (0) goes through drawText.
    QRawFont raw;
    std::array<quint32, 256> glyph{};
    std::array<float, 256> adv{};
    float ascent = 0;
    float descent = 0;
    float figure = 8; // the width of a control symbol's cell
    // Characters beyond one byte (UTF-8 text), measured when first met.
    struct Wide {
        float adv = 0;
        quint32 glyph = 0;    // 0: drawn through drawText (a fallback font)
        bool control = false; // a C1 control or a byte that is no character
    };
    mutable std::unordered_map<char32_t, Wide> wide;
    // The character of UTF-8 text at s[i]: its look and its length in bytes.
    const Wide &wideAt(std::string_view text, int i, char32_t &cp, int &length) const;
};

class MemoLayout {
public:
    explicit MemoLayout(const MemoText &text) : m_text(text) {}

    // ---- configuration (each change needs rebuildAll()) ------------------------
    void setFonts(const QFont &base, const QFont &alt);
    void setTabStops(int columns)
    {
        m_tabStops = columns < 1 ? 1 : columns;
        ++m_generation;
        ++m_config;
    }
    // Width available to the text; 0 or less, or no word wrap: no wrapping.
    void setWrapWidth(double width)
    {
        if (width != m_wrapWidth)
            ++m_config;
        m_wrapWidth = width;
        ++m_generation;
    }
    double wrapWidth() const { return m_wrapWidth; }
    bool wrapping() const { return m_wrapWidth > 0; }

    // ---- metrics ------------------------------------------------------------------
    int lineHeight() const { return m_lineHeight; }
    int ascent() const { return m_ascent; }
    // Width of one column of free space (and 1/TabStops of a tab stop).
    double cellWidth() const { return m_cell; }
    double tabWidth() const { return m_cell * m_tabStops; }
    double nextTab(double x) const;
    // Variant for the style bits of a state (bold, italic, alternative font).
    static int variantIndex(uint8_t style)
    {
        return (style & 0x03) | ((style & 0x20) ? 4 : 0);
    }
    const MemoFontVariant &variant(int i) const { return m_variants[size_t(i)]; }
    // True when the styles do not change widths, so layout ignores highlighting.
    bool uniform() const { return m_uniform; }
    // Called when a state using the alternative font is met.
    void noteAltFontUsed();

    // ---- line counts ----------------------------------------------------------------
    // Measures every paragraph (highlighted ones with their states).
    void rebuildAll();
    void paragraphsReplaced(int first, int oldCount, int newCount);
    // An edit inside paragraph p, told after the text changed and before
    // paragraphsReplaced(p, 1, 1): the index of a long paragraph follows it
    // instead of measuring the paragraph again.
    void paragraphEdited(int p, int off, int removed, int inserted);
    // Re-measures paragraph p; true when its display-line count changed.
    bool remeasure(int p);
    int totalLines() const { return m_total; }
    int lineCountOf(int p) const { return m_lineCount[size_t(p)]; }
    int firstLineOf(int p) const; // display line index of the paragraph's first line
    // Paragraph holding display line `line` (clamped) and the line's index in it.
    void lineToParagraph(int line, int &par, int &sub) const;
    double maxNaturalWidth() const;

    // ---- wrap of one paragraph ------------------------------------------------------
    // Start offsets of the display lines of paragraph p ([0] is 0).
    void lineStarts(int p, std::vector<int> &starts) const;
    // Offsets [from, to) of display line `sub` of paragraph p.
    void lineRange(int p, int sub, int &from, int &to) const;
    // x of offset `off` within the display line starting at `from`.
    double xAt(int p, int from, int off) const;
    // Offset in [from, to] nearest to x; `beyond` gets the free-space columns
    // when x lies past the line's end.
    int offsetAt(int p, int from, int to, double x, int *beyond = nullptr) const;
    // Width of [from, to) of paragraph p, starting at x = 0.
    double widthOf(int p, int from, int to) const;
    // Whether states should be used for paragraph p's widths.
    bool usesStates(int p) const;

    // Paragraphs at least this long get an index (with widths that do not
    // depend on highlighting): their wrap, and the widths of stretches of a
    // few kilobytes, kept up to date through edits, so that a keystroke or a
    // paint in a line of megabytes looks at what changed and what is shown.
    static constexpr int kLongParagraph = 16384;
    static constexpr int kChunk = 4096;

private:
    // Walks the characters of p from `from`, calling f(offset, first byte,
    // advance) once per character (a tab's advance is 0: it follows the stops).
    template <class F> void walk(int p, int from, int to, F &&f) const;
    // Wraps p from the display line starting at `from`; calls onStart(offset)
    // for each later line start until it returns false.
    template <class F> void wrapFrom(int p, int from, F &&onStart) const;
    int offsetAtFrom(int p, int from, int to, double x, double cx, int *beyond) const;

    // A stretch of a long paragraph: its width when it holds no tab; with
    // tabs, x after it is nextTab(x before + a) + c.
    struct LongChunk {
        int start = 0;
        double a = 0, c = 0;
        bool tab = false;
    };
    struct LongIndex {
        int par = -1;
        uint64_t config = 0;
        std::vector<LongChunk> chunks; // from 0, at character starts
        bool haveStarts = false;       // display line starts (when wrapping)
        std::vector<int> starts;
    };
    LongIndex *longIndex(int p) const;
    void summarize(int p, LongChunk &c, int to) const;
    double compose(double x, const LongChunk &c) const { return c.tab ? nextTab(x + c.a) + c.c : x + c.a; }
    // x at `off` of a long paragraph (from its start), and the chunk before.
    double longX(const LongIndex &ix, int p, int off) const;
    void resummarize(LongIndex &ix, int p, size_t k) const;
    int countLines(int p, double *natural) const;
    double naturalWidth(int p) const;
    int wrapLines(int p, std::vector<int> *starts, double *total = nullptr) const;
    void buildTree();
    void treeAdd(int i, int delta);

    const MemoText &m_text;
    std::array<MemoFontVariant, 8> m_variants;
    QFont m_base, m_alt;
    bool m_uniform = true;
    bool m_altDiffers = false;
    bool m_altUsed = false;
    int m_tabStops = 8;
    double m_wrapWidth = 0;
    double m_cell = 8;
    double m_maxAdv = 8; // widest byte of any variant
    double m_fixedAdv = 0; // the one advance of every byte but a tab, or 0
    int m_lineHeight = 16;
    int m_ascent = 12;

    std::vector<int> m_lineCount;
    mutable std::vector<float> m_natural; // -1: not measured (fits, or no wrap)
    std::vector<int> m_tree; // Fenwick tree over m_lineCount, 1-based
    int m_total = 0;
    mutable double m_maxNatural = -1;
    // Recent wraps of long paragraphs; a generation bump forgets them all.
    struct WrapCache {
        int par = -1;
        uint64_t generation = 0;
        std::vector<int> starts;
    };
    uint64_t m_generation = 1;
    mutable std::array<WrapCache, 8> m_wrapCache;
    mutable size_t m_wrapCacheNext = 0;
    mutable std::vector<int> m_scratchStarts;
    uint64_t m_config = 1;
    mutable std::array<LongIndex, 4> m_long;
    mutable size_t m_longNext = 0;
    int m_announced = -1; // paragraph whose edit paragraphEdited() followed
};

} // namespace toolbox
