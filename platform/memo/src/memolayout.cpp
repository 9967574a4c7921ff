#include "memolayout.h"

#include "memoglyphs.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace toolbox {

namespace {

QFont drawingFont(QFont f)
{
    // Our layout sums per-byte advances; kerning and shaping would move glyphs
    // away from the positions we computed.
    f.setKerning(false);
    // Bold and italic come from the variant's flags; a style name would override them.
    f.setStyleName(QString());
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
    return f;
}

void fillVariant(MemoFontVariant &v, const QFont &font)
{
    v.font = drawingFont(font);
    QFontMetricsF fm(v.font);
    const float figure = float(fm.horizontalAdvance(QLatin1Char('0')));
    for (int b = 0; b < 256; ++b) {
        float a;
        if (memoIsControlByte(uint8_t(b)))
            a = figure; // drawn as a symbol in a cell of its own
        else
            a = float(fm.horizontalAdvance(memoDisplayChar(uint8_t(b))));
        if (!(a > 0))
            a = figure;
        v.adv[size_t(b)] = a;
    }
    v.adv['\t'] = 0; // tabs are computed from the tab stops
    v.raw = QRawFont::fromFont(v.font);
    for (int b = 0; b < 256; ++b) {
        const QChar ch = memoDisplayChar(uint8_t(b));
        quint32 g = 0;
        int n = 1;
        if (v.raw.isValid() && !v.raw.glyphIndexesForChars(&ch, 1, &g, &n))
            g = 0;
        v.glyph[size_t(b)] = g;
    }
    v.ascent = float(fm.ascent());
    v.descent = float(fm.descent());
    v.figure = figure;
    v.wide.clear();
}

} // namespace

const MemoFontVariant::Wide &MemoFontVariant::wideAt(std::string_view text, int i, char32_t &cp, int &length) const
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    length = utf8SequenceLength(s + i, text.size() - size_t(i));
    if (length == 0) {
        length = 1;
        cp = 0xFFFD; // a byte standing alone: shown as the replacement character
    } else {
        cp = utf8Decode(s + i, length);
    }
    auto it = wide.find(cp);
    if (it != wide.end())
        return it->second;
    Wide w;
    const QString str = QString::fromUcs4(&cp, 1);
    w.control = (cp >= 0x80 && cp < 0xA0) || (length == 1);
    if (w.control) {
        w.adv = figure;
    } else {
        w.adv = float(QFontMetricsF(font).horizontalAdvance(str));
        if (!(w.adv > 0))
            w.adv = figure;
        quint32 g[2] = {0, 0};
        int n = 2;
        if (raw.isValid() && raw.glyphIndexesForChars(str.constData(), int(str.size()), g, &n) && n == 1)
            w.glyph = g[0];
    }
    return wide.emplace(cp, w).first->second;
}

void MemoLayout::setFonts(const QFont &base, const QFont &alt)
{
    ++m_generation;
    ++m_config;
    m_base = base;
    m_alt = alt;
    for (int i = 0; i < 8; ++i) {
        QFont f = (i & 4) ? alt : base;
        f.setBold(i & 1);
        f.setItalic(i & 2);
        fillVariant(m_variants[size_t(i)], f);
    }
    m_maxAdv = 0;
    for (const MemoFontVariant &v : m_variants)
        for (float a : v.adv)
            m_maxAdv = std::max(m_maxAdv, double(a));
    m_fixedAdv = m_variants[0].adv[' '];
    for (int b = 0; b < 256; ++b)
        if (b != '\t' && m_variants[0].adv[size_t(b)] != m_fixedAdv)
            m_fixedAdv = 0;
    auto same = [&](int a, int b) { return m_variants[size_t(a)].adv == m_variants[size_t(b)].adv; };
    m_uniform = same(0, 1) && same(0, 2) && same(0, 3);
    m_altDiffers = !(same(0, 4) && same(0, 5) && same(0, 6) && same(0, 7));
    if (m_altUsed && m_altDiffers)
        m_uniform = false;

    QFontMetricsF fm(m_variants[0].font);
    m_cell = std::max(1.0, fm.averageCharWidth());
    double asc = fm.ascent(), desc = fm.descent(), lead = std::max(0.0, fm.leading());
    if (m_altUsed) {
        QFontMetricsF fa(m_variants[4].font);
        asc = std::max(asc, fa.ascent());
        desc = std::max(desc, fa.descent());
    }
    m_ascent = int(std::ceil(asc));
    m_lineHeight = m_ascent + int(std::ceil(desc)) + int(std::ceil(lead)) + 1;
}

void MemoLayout::noteAltFontUsed()
{
    if (m_altUsed)
        return;
    m_altUsed = true;
    setFonts(m_base, m_alt);
}

double MemoLayout::nextTab(double x) const
{
    double tw = tabWidth();
    // A tab always advances; a hair of rounding must not make it stay put.
    return (std::floor(x / tw + 1e-6) + 1) * tw;
}

bool MemoLayout::usesStates(int p) const
{
    if (m_uniform)
        return false;
    uint8_t f = m_text.flags(p);
    return (f & (pfStartStopParsed | pfKeywordsApplied)) == (pfStartStopParsed | pfKeywordsApplied) ||
           !m_text.highlighter();
}

template <class F> void MemoLayout::walk(int p, int from, int to, F &&f) const
{
    const MemoParagraph &par = m_text.paragraph(p);
    const std::string_view text = par.text;
    const uint8_t *s = reinterpret_cast<const uint8_t *>(text.data());
    const bool utf8 = m_text.encoding() == TextEncoding::Utf8;
    // A callback that returns bool stops the walk by returning false.
    auto call = [&](int i, uint8_t c, float w) {
        if constexpr (std::is_same_v<decltype(f(i, c, w)), bool>)
            return f(i, c, w);
        else {
            f(i, c, w);
            return true;
        }
    };
    // One character: a byte, or in UTF-8 a whole sequence (measured once per font).
    auto step = [&](int &i, const MemoFontVariant &v) {
        const uint8_t c = s[i];
        if (c < 0x80 || !utf8)
            return call(i++, c, v.adv[c]);
        char32_t cp;
        int n;
        const float w = v.wideAt(text, i, cp, n).adv;
        const int at = i;
        i += n;
        return call(at, c, w);
    };
    if (!usesStates(p)) {
        const MemoFontVariant &v = m_variants[0];
        for (int i = from; i < to;)
            if (!step(i, v))
                return;
        return;
    }
    // Follow the marks: the last mark at or before a character rules it.
    const auto &marks = par.marks;
    size_t mi = size_t(std::upper_bound(marks.begin(), marks.end(), uint32_t(from),
                                        [](uint32_t o, const MemoMark &m) { return o < m.offset; }) -
                       marks.begin());
    uint32_t cur = mi > 0 ? marks[mi - 1].state : par.startState;
    auto variantFor = [&](uint32_t id) -> const MemoFontVariant & {
        const THighlightState &st = m_text.state(id);
        uint8_t style = st.dynamic() ? st.Style : 0;
        if (style & hsAltFont)
            const_cast<MemoLayout *>(this)->noteAltFontUsed();
        return m_variants[size_t(variantIndex(style))];
    };
    const MemoFontVariant *v = &variantFor(cur);
    for (int i = from; i < to;) {
        if (mi < marks.size() && int(marks[mi].offset) <= i) {
            while (mi < marks.size() && int(marks[mi].offset) <= i)
                cur = marks[mi++].state;
            v = &variantFor(cur);
        }
        if (!step(i, *v))
            return;
    }
}

// The wrap: a line breaks after its last space or tab that fits; spaces may
// hang past the edge; a word longer than the line is cut where it overflows.
// Each line is wrapped from its start alone, which lets a long paragraph be
// wrapped again from the line of an edit until a line starts where it did.
template <class F> void MemoLayout::wrapFrom(int p, int from, F &&onStart) const
{
    const int L = m_text.paragraphLength(p);
    const double W = m_wrapWidth;
    const std::string_view t = m_text.paragraphText(p);
    if (m_fixedAdv > 0 && !usesStates(p) && m_text.encoding() != TextEncoding::Utf8 &&
        !std::memchr(t.data() + from, '\t', size_t(L - from))) {
        // Every byte as wide as the next and no tab: the same wrap from the
        // places of the spaces alone (a line of megabytes is wrapped again
        // at the speed of a search).
        const double a = m_fixedAdv;
        int fit = 0; // characters that fit on a line
        for (double x = 0; x + a <= W; x += a)
            ++fit;
        int lineStart = from, scanFrom = from;
        const char *d = t.data();
        while (true) {
            // The first character past the edge that is not a space breaks.
            int i = lineStart + std::max(fit, 1);
            while (i < L && d[i] == ' ')
                ++i;
            if (i >= L)
                break;
            const void *sp = memrchr(d + scanFrom, ' ', size_t(i - scanFrom));
            int ns = i;
            if (sp) {
                ns = int(static_cast<const char *>(sp) - d) + 1;
                if (i - ns + 1 > fit) { // a word too long for a line: cut as well
                    if (!onStart(ns, 0.0))
                        return;
                    ns = i;
                }
            }
            if (!onStart(ns, 0.0))
                return;
            lineStart = ns;
            scanFrom = i;
        }
        onStart(-1, (L - lineStart) * a);
        return;
    }
    int lineStart = from;
    int lastBreak = -1;
    double x = 0, xAtBreak = 0;
    walk(p, from, L, [&](int i, uint8_t c, float adv) {
        const bool space = c == ' ' || c == '\t';
        double w = c == '\t' ? nextTab(x) - x : adv;
        if (x + w > W && i > lineStart && !space) {
            // The word since the last break holds no tab, so it moves to the
            // next line with the width it has.
            int ns = i;
            if (lastBreak > lineStart) {
                ns = lastBreak;
                x -= xAtBreak;
            } else {
                x = 0;
            }
            if (ns < i && x + w > W) { // still too long: cut it here as well
                if (!onStart(ns, 0.0))
                    return false;
                ns = i;
                x = 0;
            }
            if (!onStart(ns, 0.0))
                return false;
            lineStart = ns;
            lastBreak = -1;
        }
        x += w;
        if (space) {
            lastBreak = i + 1;
            xAtBreak = x;
        }
        return true;
    });
    onStart(-1, x);
}

// `total` gets the width of the paragraph's last line (its whole width when
// it fits on one).
int MemoLayout::wrapLines(int p, std::vector<int> *starts, double *total) const
{
    if (starts) {
        starts->clear();
        starts->push_back(0);
    }
    int lines = 1;
    wrapFrom(p, 0, [&](int ns, double last) {
        if (ns < 0) {
            if (total)
                *total = last;
            return false;
        }
        ++lines;
        if (starts)
            starts->push_back(ns);
        return true;
    });
    return lines;
}

int MemoLayout::countLines(int p, double *natural) const
{
    const int L = m_text.paragraphLength(p);
    *natural = -1; // unknown: measured when the widest line is asked for
    if (!wrapping())
        return 1;
    // Most lines fit by their length alone: no need to look at each byte.
    if (L * m_maxAdv <= m_wrapWidth && !std::memchr(m_text.paragraphText(p).data(), '\t', size_t(L)))
        return 1;
    if (const LongIndex *ix = longIndex(p)) {
        const int lines = int(ix->starts.size());
        *natural = lines == 1 ? longX(*ix, p, L) : m_wrapWidth + 1;
        return lines;
    }
    std::vector<int> &starts = m_scratchStarts;
    double last;
    const int lines = wrapLines(p, &starts, &last);
    // Wrapped: any width beyond the edge marks it as such for lineStarts().
    *natural = lines == 1 ? last : m_wrapWidth + 1;
    if (lines > 1 && m_uniform) {
        WrapCache &c = m_wrapCache[m_wrapCacheNext++ % m_wrapCache.size()];
        c.par = p;
        c.generation = m_generation;
        c.starts = starts;
    }
    return lines;
}

void MemoLayout::rebuildAll()
{
    ++m_generation;
    for (LongIndex &ix : m_long)
        ix.par = -1;
    const int n = m_text.paragraphCount();
    m_lineCount.assign(size_t(n), 1);
    m_natural.assign(size_t(n), 0.f);
    for (int p = 0; p < n; ++p) {
        double nat;
        m_lineCount[size_t(p)] = countLines(p, &nat);
        m_natural[size_t(p)] = float(nat);
    }
    m_maxNatural = -1;
    buildTree();
}

void MemoLayout::paragraphsReplaced(int first, int oldCount, int newCount)
{
    ++m_generation;
    const bool followed = m_announced == first && oldCount == 1 && newCount == 1;
    m_announced = -1;
    if (followed) {
        remeasure(first);
        return;
    }
    for (LongIndex &ix : m_long)
        if (ix.par >= first && (oldCount != newCount || ix.par < first + oldCount))
            ix.par = -1;
    if (first == 0 && oldCount >= int(m_lineCount.size())) {
        rebuildAll();
        return;
    }
    if (oldCount != newCount) {
        auto at = m_lineCount.begin() + first;
        m_lineCount.erase(at, at + oldCount);
        m_lineCount.insert(m_lineCount.begin() + first, size_t(newCount), 1);
        auto nt = m_natural.begin() + first;
        m_natural.erase(nt, nt + oldCount);
        m_natural.insert(m_natural.begin() + first, size_t(newCount), 0.f);
        for (int p = first; p < first + newCount; ++p) {
            double nat;
            m_lineCount[size_t(p)] = countLines(p, &nat);
            m_natural[size_t(p)] = float(nat);
        }
        m_maxNatural = -1;
        buildTree();
        return;
    }
    for (int p = first; p < first + newCount; ++p)
        remeasure(p);
}

double MemoLayout::naturalWidth(int p) const
{
    if (const LongIndex *ix = longIndex(p))
        return longX(*ix, p, m_text.paragraphLength(p));
    double x = 0;
    walk(p, 0, m_text.paragraphLength(p), [&](int, uint8_t c, float adv) { x = c == '\t' ? nextTab(x) : x + adv; });
    return x;
}

bool MemoLayout::remeasure(int p)
{
    ++m_generation;
    double nat;
    int n = countLines(p, &nat);
    if (!wrapping())
        nat = naturalWidth(p); // the sideways scroll range needs it
    float old = m_natural[size_t(p)];
    m_natural[size_t(p)] = float(nat);
    if (m_maxNatural >= 0) {
        if (nat >= m_maxNatural)
            m_maxNatural = nat;
        else if (old >= m_maxNatural)
            m_maxNatural = -1;
    }
    int delta = n - m_lineCount[size_t(p)];
    if (delta == 0)
        return false;
    m_lineCount[size_t(p)] = n;
    treeAdd(p, delta);
    return true;
}

double MemoLayout::maxNaturalWidth() const
{
    if (m_maxNatural < 0) {
        float m = 0;
        for (size_t p = 0; p < m_natural.size(); ++p) {
            if (m_natural[p] < 0)
                m_natural[p] = float(naturalWidth(int(p)));
            m = std::max(m, m_natural[p]);
        }
        m_maxNatural = m;
    }
    return m_maxNatural;
}

void MemoLayout::buildTree()
{
    const size_t n = m_lineCount.size();
    m_tree.assign(n + 1, 0);
    long long total = 0;
    for (size_t i = 1; i <= n; ++i) {
        m_tree[i] += m_lineCount[i - 1];
        total += m_lineCount[i - 1];
        size_t j = i + (i & (~i + 1));
        if (j <= n)
            m_tree[j] += m_tree[i];
    }
    m_total = int(total);
}

void MemoLayout::treeAdd(int i, int delta)
{
    m_total += delta;
    for (size_t k = size_t(i) + 1; k < m_tree.size(); k += k & (~k + 1))
        m_tree[k] += delta;
}

int MemoLayout::firstLineOf(int p) const
{
    int sum = 0;
    for (size_t k = size_t(std::clamp(p, 0, int(m_lineCount.size()))); k > 0; k -= k & (~k + 1))
        sum += m_tree[k];
    return sum;
}

void MemoLayout::lineToParagraph(int line, int &par, int &sub) const
{
    const int n = int(m_lineCount.size());
    if (line <= 0 || n == 0) {
        par = 0;
        sub = 0;
        return;
    }
    if (line >= m_total) {
        par = n - 1;
        sub = m_lineCount[size_t(par)] - 1;
        return;
    }
    // Descend the tree: find the last paragraph whose first line is <= line.
    size_t pos = 0;
    int rest = line;
    size_t step = 1;
    while (step * 2 <= size_t(n))
        step *= 2;
    for (; step > 0; step /= 2) {
        size_t nx = pos + step;
        if (nx <= size_t(n) && m_tree[nx] <= rest) {
            pos = nx;
            rest -= m_tree[nx];
        }
    }
    par = int(pos);
    sub = rest;
}

void MemoLayout::lineStarts(int p, std::vector<int> &starts) const
{
    if (!wrapping() || m_natural[size_t(p)] <= m_wrapWidth) {
        starts.assign(1, 0);
        return;
    }
    if (const LongIndex *ix = longIndex(p)) {
        starts = ix->starts;
        return;
    }
    // A long paragraph is wrapped again and again while it is shown and
    // edited; keep the last few. With styles that change widths the marks
    // may change unseen, so nothing is kept then.
    if (m_uniform) {
        for (const WrapCache &c : m_wrapCache)
            if (c.par == p && c.generation == m_generation) {
                starts = c.starts;
                return;
            }
    }
    wrapLines(p, &starts);
    if (m_uniform) {
        WrapCache &c = m_wrapCache[m_wrapCacheNext++ % m_wrapCache.size()];
        c.par = p;
        c.generation = m_generation;
        c.starts = starts;
    }
}

void MemoLayout::lineRange(int p, int sub, int &from, int &to) const
{
    std::vector<int> starts;
    lineStarts(p, starts);
    sub = std::clamp(sub, 0, int(starts.size()) - 1);
    from = starts[size_t(sub)];
    to = size_t(sub) + 1 < starts.size() ? starts[size_t(sub) + 1] : m_text.paragraphLength(p);
}

double MemoLayout::xAt(int p, int from, int off) const
{
    if (from == 0)
        if (const LongIndex *ix = longIndex(p))
            return longX(*ix, p, off);
    double x = 0;
    walk(p, from, off, [&](int, uint8_t c, float adv) { x = c == '\t' ? nextTab(x) : x + adv; });
    return x;
}

double MemoLayout::widthOf(int p, int from, int to) const
{
    return xAt(p, from, to);
}

int MemoLayout::offsetAt(int p, int from, int to, double x, int *beyond) const
{
    if (from == 0)
        if (const LongIndex *ix = longIndex(p)) {
            // Skip the stretches that end before x.
            double cx = 0;
            size_t k = 0;
            while (k + 1 < ix->chunks.size() && ix->chunks[k + 1].start <= to) {
                const double nx = compose(cx, ix->chunks[k]);
                if (nx > x)
                    break;
                cx = nx;
                ++k;
            }
            return offsetAtFrom(p, ix->chunks[k].start, to, x, cx, beyond);
        }
    return offsetAtFrom(p, from, to, x, 0, beyond);
}

int MemoLayout::offsetAtFrom(int p, int from, int to, double x, double cx, int *beyond) const
{
    if (beyond)
        *beyond = 0;
    int found = -1;
    walk(p, from, to, [&](int i, uint8_t c, float adv) {
        double nx = c == '\t' ? nextTab(cx) : cx + adv;
        if (x < (cx + nx) / 2) {
            found = i;
            return false;
        }
        cx = nx;
        return true;
    });
    if (found >= 0)
        return found;
    if (beyond && x > cx)
        *beyond = int(std::lround((x - cx) / m_cell));
    return to;
}

// ---------------------------------------------------------------------------
// The index of a long paragraph

MemoLayout::LongIndex *MemoLayout::longIndex(int p) const
{
    const int L = m_text.paragraphLength(p);
    if (L < kLongParagraph || !m_uniform)
        return nullptr;
    LongIndex *ix = nullptr;
    for (LongIndex &e : m_long)
        if (e.par == p && e.config == m_config)
            ix = &e;
    if (!ix) {
        for (LongIndex &e : m_long)
            if (e.par == p)
                e.par = -1;
        ix = &m_long[m_longNext++ % m_long.size()];
        ix->par = p;
        ix->config = m_config;
        ix->haveStarts = false;
        ix->chunks.assign(1, LongChunk{});
        resummarize(*ix, p, 0);
    }
    if (wrapping() && !ix->haveStarts) {
        wrapLines(p, &ix->starts);
        ix->haveStarts = true;
    }
    return ix;
}

void MemoLayout::summarize(int p, LongChunk &c, int to) const
{
    double x = 0, a = 0;
    bool tab = false;
    const std::string_view t = m_text.paragraphText(p);
    if (m_fixedAdv > 0 && !usesStates(p) && m_text.encoding() != TextEncoding::Utf8 &&
        !std::memchr(t.data() + c.start, '\t', size_t(to - c.start))) {
        // Every byte as wide as the next and no tab: the width at once.
        c.tab = false;
        c.a = double(to - c.start) * m_fixedAdv;
        c.c = 0;
        return;
    }
    walk(p, c.start, to, [&](int, uint8_t ch, float adv) {
        if (ch != '\t')
            x += adv;
        else if (tab)
            x = nextTab(x);
        else {
            tab = true;
            a = x;
            x = 0;
        }
    });
    c.tab = tab;
    c.a = tab ? a : x;
    c.c = tab ? x : 0;
}

// Measures chunk k again: split where it grew long, dropped where it is empty.
void MemoLayout::resummarize(LongIndex &ix, int p, size_t k) const
{
    std::vector<LongChunk> &ch = ix.chunks;
    const int L = m_text.paragraphLength(p);
    const std::string_view t = m_text.paragraphText(p);
    const bool utf8 = m_text.encoding() == TextEncoding::Utf8;
    const int end = k + 1 < ch.size() ? ch[k + 1].start : L;
    if (end <= ch[k].start && ch.size() > 1) {
        const int start = ch[k].start;
        ch.erase(ch.begin() + std::ptrdiff_t(k));
        if (k == 0)
            ch[0].start = start;
        return;
    }
    std::vector<LongChunk> pieces;
    for (int a = ch[k].start; a < end || pieces.empty();) {
        int b = end - a > 2 * kChunk ? a + kChunk : end;
        while (utf8 && b < end && (uint8_t(t[size_t(b)]) & 0xC0) == 0x80)
            ++b;
        LongChunk c;
        c.start = a;
        summarize(p, c, b);
        pieces.push_back(c);
        a = b;
    }
    ch[k] = pieces[0];
    ch.insert(ch.begin() + std::ptrdiff_t(k) + 1, pieces.begin() + 1, pieces.end());
}

double MemoLayout::longX(const LongIndex &ix, int p, int off) const
{
    double x = 0;
    size_t k = 0;
    while (k + 1 < ix.chunks.size() && ix.chunks[k + 1].start <= off)
        x = compose(x, ix.chunks[k++]);
    walk(p, ix.chunks[k].start, off, [&](int, uint8_t c, float adv) { x = c == '\t' ? nextTab(x) : x + adv; });
    return x;
}

void MemoLayout::paragraphEdited(int p, int off, int removed, int inserted)
{
    m_announced = -1;
    LongIndex *ix = nullptr;
    for (LongIndex &e : m_long)
        if (e.par == p && e.config == m_config)
            ix = &e;
    if (!ix)
        return;
    if (m_text.paragraphLength(p) < kLongParagraph) {
        ix->par = -1;
        return;
    }
    const int delta = inserted - removed;
    std::vector<LongChunk> &ch = ix->chunks;
    size_t k = size_t(std::upper_bound(ch.begin(), ch.end(), off,
                                       [](int o, const LongChunk &c) { return o < c.start; }) -
                      ch.begin()) - 1;
    size_t e = k + 1;
    while (e < ch.size() && ch[e].start <= off + removed)
        ++e;
    ch.erase(ch.begin() + std::ptrdiff_t(k) + 1, ch.begin() + std::ptrdiff_t(e));
    for (size_t j = k + 1; j < ch.size(); ++j)
        ch[j].start += delta;
    resummarize(*ix, p, k);

    if (ix->haveStarts && wrapping()) {
        // Wrap again from the line before the edit's until a line starts
        // where one started before (the rest is the same text).
        std::vector<int> &st = ix->starts;
        const size_t line = size_t(std::upper_bound(st.begin(), st.end(), off) - st.begin()) - 1;
        const size_t from = line > 0 ? line - 1 : 0;
        std::vector<int> out(st.begin(), st.begin() + std::ptrdiff_t(from) + 1);
        size_t sync = st.size();
        wrapFrom(p, st[from], [&](int ns, double) {
            if (ns < 0)
                return false;
            if (ns > off + inserted) {
                auto it = std::lower_bound(st.begin() + std::ptrdiff_t(line) + 1, st.end(), ns - delta);
                if (it != st.end() && *it == ns - delta) {
                    sync = size_t(it - st.begin());
                    return false;
                }
            }
            out.push_back(ns);
            return true;
        });
        for (size_t j = sync; j < st.size(); ++j)
            out.push_back(st[j] + delta);
        st.swap(out);
    } else {
        ix->haveStarts = false;
    }
    m_announced = p;
}

} // namespace toolbox
