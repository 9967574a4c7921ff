/*
 * Prints a TPlusMemo's text on a QPrinter with the memo's fonts, highlight styles, colours and
 * word wrap. buildLayout copies each paragraph's bytes and highlighted runs into a PrintLayout,
 * measures every byte in the eight bold, italic and alt-font variants, and splits paragraphs into
 * lines the way the memo wraps. The layout is kept in m_layout until it is rebuilt. Print builds
 * it when asked to or when none exists, then printJob draws perPage lines on each page between the
 * header and footer bands. OnProgress fires once per page and ends with OnProgress(-1, pages),
 * also when an exception leaves Print.
 */
#include "toolbox/memo/plusmemoprinter.h"

#include "memoglyphs.h"

#include "toolbox/textcodec.h"
#include "toolbox/memo/plusmemo.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace toolbox {

namespace {

// The memo's fonts are sized for the screen; on paper a font keeps its size in
// points, as it would on a 96 dpi screen.
QFont printerFont(QFont f)
{
    // Only pixel-sized fonts are converted, for example 16 px becomes 12 pt; point-sized fonts
    // keep their size.
    if (f.pixelSize() > 0)
        f.setPointSizeF(f.pixelSize() * 72.0 / 96.0);
    // Layout sums per-character advances; kerning would move glyphs away from them.
    f.setKerning(false);
    // Drawn glyphs must land where the summed per-character widths of wrapParagraph and printJob
    // place them, so shaping is switched off as well as kerning.
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
    return f;
}

// A span of one paragraph's bytes [from, to) that shares one look; variant indexes both fonts and
// adv.
struct Run {
    int from = 0, to = 0;
    int variant = 0; // bold | italic << 1 | alt font << 2
    bool underline = false, strikeOut = false;
    QColor fg;
    QColor bg; // invalid: none
};

// The runs are sorted by from and are contiguous, and buildLayout makes sure the first one starts
// at 0.
struct Paragraph {
    std::string text;
    std::vector<Run> runs; // cover [0, length)
};

// One printed line, covering bytes [from, to) of paragraph par.
struct Line {
    int par = 0, from = 0, to = 0;
};

} // namespace

// Everything the print needs, measured in device pixels of the printer: fonts, advances, margins,
// the paragraphs copied from the memo, and their wrapped lines.
struct TPlusMemoPrinter::PrintLayout {
    std::array<QFont, 8> fonts;
    // Advance of each single byte per font variant; for UTF-8 text only bytes below 0x80 are
    // looked up here.
    std::array<std::array<double, 256>, 8> adv{};
    // UTF-8 text: characters of several bytes, measured when first met.
    TextEncoding encoding = TextEncoding::Windows1252;
    QPaintDevice *device = nullptr;
    // Mutable so that the const charWidth can fill it as characters are first met.
    mutable std::array<std::unordered_map<char32_t, double>, 8> wideAdv;
    double tabWidth = 64;
    double ascent = 0;
    double advance = 1; // from one line's top to the next
    double left = 0, top = 0, width = 0;
    double paperWidth = 0, paperHeight = 0;
    double dpi = 72;
    int perPage = 1;
    bool wrap = true;
    std::vector<Paragraph> pars;
    std::vector<Line> lines;

    // Ceiling division with at least one page: 125 lines at 60 per page give 3 pages, and an empty
    // line list still gives 1.
    int pageCount() const { return std::max(1, int((lines.size() + size_t(perPage) - 1) / size_t(perPage))); }

    // With tabWidth 64, x = 128 gives 192, and x = 127.9999999 also gives 192, because the 1e-6
    // counts it as already on the stop.
    double nextTab(double x) const
    {
        // A tab always advances; a hair of rounding must not make it stay put.
        return (std::floor(x / tabWidth + 1e-6) + 1) * tabWidth;
    }

    // The last run whose from is not past off; this is valid for any off >= 0 only because the
    // runs begin at 0.
    const Run &runAt(const Paragraph &p, int off) const
    {
        auto it = std::upper_bound(p.runs.begin(), p.runs.end(), off, [](int o, const Run &r) { return o < r.from; });
        return *(it - 1);
    }

    int charLen(const Paragraph &p, int i) const { return charLength(p.text, size_t(i), encoding); }

    // The character at i as it is drawn (a control byte as its symbol).
    QString shown(const Paragraph &p, int i) const
    {
        // Single-byte encodings and ASCII go through memoDisplayChar, while UTF-8 code points
        // below 0xA0 print as U+FFFD.
        const uint8_t c = uint8_t(p.text[size_t(i)]);
        if (encoding != TextEncoding::Utf8 || c < 0x80)
            return QString(memoDisplayChar(c));
        const char32_t cp = charAt(p.text, size_t(i), encoding);
        return cp < 0xA0 ? QString(QChar(char16_t(0xFFFD))) : QString::fromUcs4(&cp, 1);
    }

    // A tab's width depends on x, so callers must pass the exact position at which the character
    // starts.
    double charWidth(const Paragraph &p, int i, double x) const
    {
        const uint8_t c = uint8_t(p.text[size_t(i)]);
        if (c == '\t')
            return nextTab(x) - x;
        const int v = runAt(p, i).variant;
        if (encoding != TextEncoding::Utf8 || c < 0x80)
            return adv[size_t(v)][c];
        const char32_t cp = charAt(p.text, size_t(i), encoding);
        auto &cache = wideAdv[size_t(v)];
        auto it = cache.find(cp);
        if (it == cache.end()) {
            // Each code point is measured once per variant; a zero advance falls back to the width
            // of '0'.
            const double a = QFontMetricsF(fonts[size_t(v)], device).horizontalAdvance(shown(p, i));
            it = cache.emplace(cp, a > 0 ? a : adv[size_t(v)]['0']).first;
        }
        return it->second;
    }

    // The memo's wrap: a line breaks after its last space or tab that fits;
    // spaces may hang past the edge; a word longer than the line is cut where
    // it overflows.
    void wrapParagraph(int pi)
    {
        // Appends the paragraph's lines to lines, and every paragraph adds at least one.
        const Paragraph &p = pars[size_t(pi)];
        const int L = int(p.text.size());
        if (!wrap || L == 0) {
            lines.push_back({pi, 0, L});
            return;
        }
        int lineStart = 0, lastBreak = -1;
        double x = 0;
        for (int i = 0; i < L; i += charLen(p, i)) {
            const uint8_t c = uint8_t(p.text[size_t(i)]);
            const bool space = c == ' ' || c == '\t';
            double w = charWidth(p, i, x);
            // Only a non-space character that overflows breaks the line, and only if the line
            // already holds something, so a single too-wide character still fills a line.
            if (x + w > width && i > lineStart && !space) {
                // Example with width 100 and 10 per character, in "aaaa bbbbbbb": at i = 10 x is
                // 100, so the line becomes [0, 5) and the next one starts at 5.
                const int ns = lastBreak > lineStart ? lastBreak : i;
                lines.push_back({pi, lineStart, ns});
                lineStart = ns;
                lastBreak = -1;
                x = 0;
                // The carried characters are measured again from x = 0, since any tab among them
                // changes width on the new line; in the example x restarts at 50.
                for (int k = ns; k < i; k += charLen(p, k))
                    x += charWidth(p, k, x);
                w = charWidth(p, i, x);
            }
            x += w;
            if (space)
                lastBreak = i + 1;
        }
        lines.push_back({pi, lineStart, L});
    }
};

// Header and footer default to 10 pt Courier New.
TPlusMemoPrinter::TPlusMemoPrinter(QObject *parent) : QObject(parent)
{
    HeaderFooterFont = QFont(QStringLiteral("COURIER NEW"));
    HeaderFooterFont.setPointSize(10);
    HeaderFooterFont.setStyleHint(QFont::TypeWriter);
}

TPlusMemoPrinter::~TPlusMemoPrinter() = default;

// Each of the three counts is 0 until a layout has been built.
int TPlusMemoPrinter::PageCount() const { return m_layout ? m_layout->pageCount() : 0; }
int TPlusMemoPrinter::LinesPerPage() const { return m_layout ? m_layout->perPage : 0; }
int TPlusMemoPrinter::LineCount() const { return m_layout ? int(m_layout->lines.size()) : 0; }

// Only the first "{p}" is replaced: "Page {p} of {p}" on page 2 gives "Page 2 of {p}".
QString TPlusMemoPrinter::expandPageNumber(const QString &text, int page)
{
    QString s = text;
    const qsizetype at = s.indexOf(QLatin1String("{p}"));
    if (at >= 0)
        s.replace(at, 3, QString::number(page));
    return s;
}

// Throws EPrinter when MemoToPrint or Printer is missing, and m_layout is replaced only at the
// very end.
void TPlusMemoPrinter::buildLayout()
{
    if (!MemoToPrint)
        throw EPrinter("No memo to print");
    if (!Printer)
        throw EPrinter("No printer selected");
    TPlusMemo &memo = *MemoToPrint;
    auto lay = std::make_unique<PrintLayout>();
    QPrinter &printer = *Printer;
    // Full-page mode puts the coordinates at the paper's edge, which the margins below assume.
    printer.setFullPage(true); // positions are measured from the paper's edges
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    lay->dpi = printer.resolution();
    lay->paperWidth = paper.width();
    lay->paperHeight = paper.height();

    const QFont base = printerFont(memo.Font());
    const QFont alt = printerFont(memo.AltFont());
    // Bit 1 means bold, 2 italic and 4 the alt font, matching Run::variant.
    for (int i = 0; i < 8; ++i) {
        QFont f = (i & 4) ? alt : base;
        f.setBold(i & 1);
        f.setItalic(i & 2);
        lay->fonts[size_t(i)] = f;
        QFontMetricsF fm(f, &printer);
        const double figure = fm.horizontalAdvance(QLatin1Char('0'));
        for (int b = 0; b < 256; ++b) {
            // Control bytes get the width of '0', as does any byte that measures zero.
            double a = memoIsControlByte(uint8_t(b)) ? figure : fm.horizontalAdvance(memoDisplayChar(uint8_t(b)));
            lay->adv[size_t(i)][size_t(b)] = a > 0 ? a : figure;
        }
    }
    QFontMetricsF fm(base, &printer);
    lay->ascent = fm.ascent();
    // The tab width is the average character width times TabStops, each at least 1.
    lay->tabWidth = std::max(1.0, fm.averageCharWidth()) * std::max(1, memo.TabStops());
    // Margins and a positive LineSpacing are in inches, so 0.25 at 600 dpi is 150 pixels; a
    // negative value multiplies the font height, and 0 uses the font's own line spacing.
    if (LineSpacing < 0)
        lay->advance = -LineSpacing * fm.height(); // the height of "A": the font's cell height
    else if (LineSpacing > 0)
        lay->advance = LineSpacing * lay->dpi;
    else
        lay->advance = fm.lineSpacing();
    lay->advance = std::max(1.0, lay->advance);

    lay->left = MarginLeft * lay->dpi;
    lay->top = MarginTop * lay->dpi;
    lay->width = std::max(1.0, lay->paperWidth - (MarginLeft + MarginRight) * lay->dpi);
    const double avail = lay->paperHeight - (MarginTop + MarginBottom) * lay->dpi;
    // A line fits when its letters end above the bottom margin.
    lay->perPage = avail >= fm.height() ? 1 + int(std::floor((avail - fm.height()) / lay->advance + 1e-9)) : 1;
    lay->wrap = memo.WordWrap();
    lay->encoding = memo.Encoding();
    lay->device = &printer;

    MemoText &text = memo.memoText();
    const QColor fontColor = memo.FontColor();
    const int n = text.paragraphCount();
    lay->pars.resize(size_t(n));
    for (int p = 0; p < n; ++p) {
        Paragraph &par = lay->pars[size_t(p)];
        par.text = std::string(text.paragraphText(p));
        // The paragraph is highlighted before forEachRun reads its runs.
        if (!PlainText && text.highlighter())
            text.prepareParagraph(p);
        auto addRun = [&](int from, int to, const THighlightState *st) {
            Run r;
            r.from = from;
            r.to = to;
            r.fg = fontColor;
            // Only dynamic states change the look; any other state keeps the plain font and the
            // memo's font colour.
            if (st && st->dynamic() && !PlainText) {
                r.variant = (st->Style & fsBold ? 1 : 0) | (st->Style & fsItalic ? 2 : 0) | (st->Style & hsAltFont ? 4 : 0);
                r.underline = st->Style & fsUnderline;
                r.strikeOut = st->Style & fsStrikeOut;
                // When either colour is set, the foreground is taken from the state, even when
                // only the background is set.
                if (st->Background != 0 || st->Foreground != 0)
                    r.fg = colorFromTColor(st->Foreground);
                if (st->Background != 0)
                    r.bg = colorFromTColor(st->Background);
            }
            par.runs.push_back(r);
        };
        if (PlainText || !text.highlighter())
            addRun(0, int(par.text.size()), nullptr);
        else
            text.forEachRun(p, [&](int from, int to, const THighlightState &st) { addRun(from, to, &st); });
        // Puts in a plain run ahead of the first one when the runs do not begin at 0, as runAt
        // relies on.
        if (par.runs.empty() || par.runs.front().from != 0)
            par.runs.insert(par.runs.begin(), Run{0, par.runs.empty() ? int(par.text.size()) : par.runs.front().from,
                                                  0, false, false, fontColor, QColor()});
        lay->wrapParagraph(p);
    }
    m_layout = std::move(lay);
}

// While a job runs, the processEvents call in printJob could start Print again, so a second call
// is refused.
void TPlusMemoPrinter::Print(Layout layout)
{
    if (m_printing)
        throw EPrinter("Printing in progress");
    m_abort = false;
    m_printing = true;
    // This count is reported by the closing OnProgress if the build itself throws.
    int pages = m_layout ? m_layout->pageCount() : 0;
    try {
        // OnFormatPrint lets handlers change settings before the layout is measured.
        if (layout == Layout::Rebuild || !m_layout) {
            Q_EMIT OnFormatPrint();
            buildLayout();
            pages = m_layout->pageCount();
        }
        if (!Printer)
            throw EPrinter("No printer selected");
        printJob();
    } catch (...) {
        // Whoever shows progress gets the end of the job before the error.
        m_printing = false;
        Q_EMIT OnProgress(-1, pages);
        throw;
    }
    m_printing = false;
    Q_EMIT OnProgress(-1, pages);
}

void TPlusMemoPrinter::printJob()
{
    const PrintLayout &lay = *m_layout;
    QPrinter &printer = *Printer;
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        throw EPrinter("The print job could not be started");
    // The job always ends, so that the pages printed so far are output.
    struct EndJob {
        QPainter &p;
        ~EndJob()
        {
            if (p.isActive())
                p.end();
        }
    } endJob{painter};

    const int pages = lay.pageCount();
    const QFontMetricsF hf(HeaderFooterFont, &printer);
    // top is the band's top edge in device pixels; the text sits on top + ascent, aligned inside
    // the text width, and is left-aligned by default.
    auto drawBand = [&](const QString &tmpl, int page, double top, TAlignment align) {
        if (tmpl.isEmpty())
            return;
        const QString s = expandPageNumber(tmpl, page);
        const double w = hf.horizontalAdvance(s);
        double x = lay.left;
        if (align == taCenter)
            x = lay.left + (lay.width - w) / 2;
        else if (align == taRightJustify)
            x = lay.left + lay.width - w;
        painter.setFont(HeaderFooterFont);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x, top + hf.ascent()), s);
    };

    for (int page = 0; page < pages; ++page) {
        Q_EMIT OnProgress(page, pages);
        // The spooler's abort callback: the window keeps answering, so Cancel
        // Print can run here.
        QCoreApplication::processEvents();
        if (m_abort)
            break;
        // newPage is called only between pages, because begin already opened the first one.
        if (page > 0 && !printer.newPage())
            throw EPrinter("The printer could not start a new page");
        drawBand(Header, page + 1, HeaderYPos * lay.dpi, HeaderAlign);
        // FooterYPos is measured up from the paper's bottom edge.
        drawBand(Footer, page + 1, lay.paperHeight - FooterYPos * lay.dpi, FooterAlign);

        painter.save();
        // Clipping to the text columns keeps hanging spaces and cut characters out of the side
        // margins.
        painter.setClipRect(QRectF(lay.left, 0, lay.width, lay.paperHeight));
        const size_t first = size_t(page) * size_t(lay.perPage);
        const size_t last = std::min(lay.lines.size(), first + size_t(lay.perPage));
        for (size_t li = first; li < last; ++li) {
            const Line &line = lay.lines[li];
            const Paragraph &par = lay.pars[size_t(line.par)];
            // Line tops count from the top margin of each page, one advance apart.
            const double top = lay.top + double(li - first) * lay.advance;
            const double baseline = top + lay.ascent;
            double x = 0;
            int i = line.from;
            // A segment ends at the run's end, at the line's end or at a tab, and x moves by
            // charWidth so that glyphs keep the positions the wrap used.
            while (i < line.to) {
                const Run &r = lay.runAt(par, i);
                const int end = std::min(line.to, r.to);
                // One segment: characters of one run up to a tab.
                QString seg;
                const double segX = x;
                while (i < end && par.text[size_t(i)] != '\t') {
                    seg += lay.shown(par, i);
                    x += lay.charWidth(par, i, x);
                    i += lay.charLen(par, i);
                }
                double tabEnd = x;
                // The tab is consumed here, and the run's background below stretches through it.
                if (i < end && par.text[size_t(i)] == '\t') {
                    tabEnd = lay.nextTab(x);
                    ++i;
                }
                if (r.bg.isValid())
                    painter.fillRect(QRectF(lay.left + segX, top, tabEnd - segX, lay.advance), r.bg);
                if (!seg.isEmpty()) {
                    QFont f = lay.fonts[size_t(r.variant)];
                    f.setUnderline(r.underline);
                    f.setStrikeOut(r.strikeOut);
                    painter.setFont(f);
                    painter.setPen(r.fg);
                    painter.drawText(QPointF(lay.left + segX, baseline), seg);
                }
                x = tabEnd;
            }
        }
        painter.restore();
        // The printer's state is checked after every page, so an error stops the job at that page.
        if (printer.printerState() == QPrinter::Error)
            throw EPrinter("The printer reported an error");
    }
}

} // namespace toolbox
