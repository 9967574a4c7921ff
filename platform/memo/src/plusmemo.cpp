// TPlusMemo: construction, properties, queries, layout, scrolling and painting.
// Editing, keys, mouse, clipboard and find are in plusmemo_edit.cpp.
#include "plusmemo_p.h"

#include "memoglyphs.h"

#include "toolbox/ansi.h"
#include "toolbox/exception.h"
#include "toolbox/textcodec.h"

#include <QApplication>
#include <QPaintEvent>
#include <QGlyphRun>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace toolbox {

// ---------------------------------------------------------------------------
// Glyphs, colours and text conversion

namespace {

// Lookup tables indexed by byte for the single-byte code page: whether a byte is drawn as a
// control box, and which character is shown for it. glyphs() builds the tables once, on first use.
struct GlyphTable {
    QChar ch[256];
    bool control[256];
    GlyphTable()
    {
        for (int b = 0; b < 256; ++b) {
            char32_t cp = cp1252ToUnicode(uint8_t(b));
            // Bytes below 0x20, DEL, and bytes that the code page maps into U+0080..U+009F count
            // as control. The next line then clears the flag for tab, because tab is drawn as a
            // move to the next tab stop.
            bool ctl = b < 0x20 || b == 0x7F || (cp >= 0x80 && cp < 0xA0);
            control[b] = ctl && b != '\t';
            if (b == '\t')
                ch[b] = QLatin1Char(' ');
            else if (b < 0x20)
                ch[b] = QChar(char16_t(0x2400 + b)); // control pictures: NUL, SOH, ...
            else if (b == 0x7F)
                ch[b] = QChar(char16_t(0x2421));
            else if (ctl)
                ch[b] = QChar(char16_t(0xFFFD)); // a byte the code page leaves undefined
            else if (b == 0xAD)
                ch[b] = QLatin1Char('-'); // a soft hyphen would draw as nothing
            else
                ch[b] = QChar(char16_t(cp));
        }
    }
};

const GlyphTable &glyphs()
{
    // A function-local static is built on the first call, and C++ makes that initialisation happen
    // only once even across threads.
    static const GlyphTable t;
    return t;
}

} // namespace

bool memoIsControlByte(uint8_t b) { return glyphs().control[b]; }
QChar memoDisplayChar(uint8_t b) { return glyphs().ch[b]; }

// Gives one QChar for each input byte, so character indexes in the result equal byte offsets in
// the input.
QString ansiToQString(std::string_view bytes)
{
    QString s;
    s.reserve(qsizetype(bytes.size()));
    for (unsigned char c : bytes) {
        char32_t cp = cp1252ToUnicode(c);
        s.append(QChar(char16_t(cp)));
    }
    return s;
}

// A character the code page cannot hold becomes '?' and the conversion never fails. fromQString is
// the variant that stops and reports such a character.
std::string qstringToAnsi(const QString &text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    for (char32_t cp : text.toUcs4()) {
        uint8_t b;
        out.push_back(unicodeToCp1252(cp, b) ? char(b) : '?');
    }
    return out;
}

QColor colorFromTColor(uint32_t c)
{
    // With the top bit set, the low byte picks a system colour through the application palette,
    // and an index not listed below falls back to Window.
    if (c & 0x80000000u) {
        // System colours by their index, resolved through the palette.
        const QPalette pal = QApplication::palette();
        switch (c & 0xFF) {
        case 1: return pal.color(QPalette::Window).darker(150); // background (desktop)
        case 5: return pal.color(QPalette::Base);               // window
        case 6: return pal.color(QPalette::Shadow);             // window frame
        case 7: return pal.color(QPalette::Text);               // menu text
        case 8: return pal.color(QPalette::Text);               // window text
        case 9: return pal.color(QPalette::WindowText);         // caption text
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 15: return pal.color(QPalette::Button);            // button face
        case 16: return pal.color(QPalette::Dark);              // button shadow
        case 17: return pal.color(QPalette::Disabled, QPalette::Text);
        case 18: return pal.color(QPalette::ButtonText);
        case 20: return pal.color(QPalette::Light);             // button highlight
        case 21: return pal.color(QPalette::Shadow);
        case 22: return pal.color(QPalette::Midlight);
        case 23: return pal.color(QPalette::ToolTipText);
        case 24: return pal.color(QPalette::ToolTipBase);
        default: return pal.color(QPalette::Window);
        }
    }
    // Otherwise the three low bytes are red, green and blue, starting from the lowest byte:
    // 0x0000FF is pure red and 0xFF0000 is pure blue.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// ---------------------------------------------------------------------------
// Lines

int TPlusMemoLines::count() const { return m_memo->d->layout.totalLines(); }

// Returns the bytes of display line i. Under word wrap that is one wrapped piece of a paragraph,
// not the whole paragraph. An index outside [0, count()) throws.
std::string TPlusMemoLines::get(int i) const
{
    if (i < 0 || i >= count())
        throw Exception("List index out of bounds");
    TPlusMemo::DisplayLine dl = m_memo->displayLine(i);
    return std::string(m_memo->memoText().paragraphText(dl.paragraph).substr(size_t(dl.from), size_t(dl.to - dl.from)));
}

void TPlusMemoLines::put(int i, std::string_view text)
{
    if (i < 0 || i >= count())
        throw Exception("List index out of bounds");
    TPlusMemo::Impl &d = *m_memo->d;
    TPlusMemo::DisplayLine dl = m_memo->displayLine(i);
    // The step is of kind Other, which push never leaves open, so this change never merges with
    // typing around it and undoes on its own.
    d.beginStep(UndoKind::Other, false);
    TextPos end = d.replace({dl.paragraph, dl.from}, {dl.paragraph, dl.to}, normalizeBreaks(text));
    // Caret and anchor both end just after the inserted text, so nothing is left selected.
    d.anchor = end;
    d.caret = MemoPlace{end, 0, false};
    d.finishStep();
}

void TPlusMemoLines::clear()
{
    // Goes through encoding detection and loadBytes, so clearing also empties the undo history and
    // marks the memo modified.
    m_memo->loadFromBytes({});
}

// Calls nest. While updateDepth is above zero, afterCommand and viewUpdate return at once, so
// batched line edits repaint and signal only once.
void TPlusMemoLines::beginUpdate() { ++m_memo->d->updateDepth; }

void TPlusMemoLines::endUpdate()
{
    TPlusMemo::Impl &d = *m_memo->d;
    // Only the outermost endUpdate runs afterCommand. An endUpdate at depth zero does nothing.
    if (d.updateDepth > 0 && --d.updateDepth == 0)
        d.afterCommand();
}

// ---------------------------------------------------------------------------
// Construction and properties

TPlusMemo::Impl::Impl(TPlusMemo *memo) : q(memo), text(*memo->m_text), layout(*memo->m_text)
{
    // Single-shot: prepareVisible and idleTurn restart it each time more work is left.
    idleTimer.setSingleShot(true);
    QObject::connect(&idleTimer, &QTimer::timeout, q, [this] { idleTurn(); });
}

// m_text is created in the initializer list before Impl, whose text and layout members refer to
// it. The listener makes edits to the text call paragraphsReplaced and paragraphEdited here.
TPlusMemo::TPlusMemo(QWidget *parent) : QAbstractScrollArea(parent), m_text(std::make_unique<MemoText>())
{
    d = std::make_unique<Impl>(this);
    m_text->addListener(this);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true); // states may ask for their own cursor
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_altFont = font();

    // Scroll bar moves come back through valueChanged. syncingScrollBars stops the values that
    // syncScrollBars sets itself from feeding back into the top line or hScroll.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (d->syncingScrollBars)
            return;
        d->setTopLine(v);
        viewport()->update();
        Q_EMIT viewChanged();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (d->syncingScrollBars)
            return;
        d->hScroll = v;
        viewport()->update();
    });
    d->blinkTimer.setParent(this);
    // Each tick flips the caret's visibility and repaints only the caret's rectangle.
    connect(&d->blinkTimer, &QTimer::timeout, this, [this] {
        d->caretShown = !d->caretShown;
        viewport()->update(d->caretRect());
    });
    d->autoScrollTimer.setParent(this);
    d->autoScrollTimer.setInterval(50);
    // Each tick hit-tests the last mouse position. Above or below the viewport that yields a line
    // outside the view, so a held drag keeps moving the caret past the shown text.
    connect(&d->autoScrollTimer, &QTimer::timeout, this, [this] {
        if (!d->dragging)
            return;
        MemoPlace p = d->hitTest(d->lastMouse);
        d->moveCaret(p, true);
        d->afterCommand();
    });
    // Measures the fonts and builds the line table before the first paint, so line height and line
    // count are valid from the start.
    d->relayoutAll();
}

TPlusMemo::~TPlusMemo()
{
    // Detaches this widget from the text and removes the highlighter before members are destroyed,
    // so no callback reaches a half-destroyed memo.
    m_text->removeListener(this);
    m_text->setHighlighter(nullptr);
}

void TPlusMemo::setOverwrite(bool on)
{
    if (m_overwrite == on)
        return;
    m_overwrite = on;
    // Closing the open step makes typing after the switch start a new undo step.
    d->undo.closeOpen();
    viewport()->update();
    Q_EMIT overwriteChanged(on);
}

void TPlusMemo::setTabStops(int columns)
{
    // A value below one is raised to one.
    columns = std::max(1, columns);
    if (m_tabStops == columns)
        return;
    m_tabStops = columns;
    d->relayoutAll();
}

void TPlusMemo::setOptions(TPlusMemoOptions options)
{
    // True only when pmoAutoScrollBars changed, so scroll bar policies are reset only then.
    const bool bars = (options ^ m_options) & pmoAutoScrollBars;
    m_options = options;
    // Free space past a line end exists only with pmoWrapCaret. Dropping that option pulls the
    // caret back to the real line end and reports the move.
    if (!(m_options & pmoWrapCaret) && d->caret.virtualCols) {
        d->caret.virtualCols = 0;
        d->afterCommand();
    }
    if (bars) {
        Qt::ScrollBarPolicy p = (m_options & pmoAutoScrollBars) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn;
        setVerticalScrollBarPolicy(p);
        // The horizontal bar stays off under word wrap, whatever the option says.
        setHorizontalScrollBarPolicy(m_wordWrap ? Qt::ScrollBarAlwaysOff : p);
    }
    viewport()->update();
}

void TPlusMemo::setFontColor(const QColor &c)
{
    m_fontColor = c;
    viewport()->update();
}

void TPlusMemo::setAltFont(const QFont &f)
{
    m_altFont = f;
    d->relayoutAll();
}

void TPlusMemo::setColor(const QColor &c)
{
    m_color = c;
    viewport()->update();
}

void TPlusMemo::setSeparators(std::string_view separators) { m_separators = std::string(separators); }

void TPlusMemo::setHighlighter(TPlusHighlighter *h)
{
    if (m_text->highlighter() == h)
        return;
    m_text->setHighlighter(h);
    // After the highlighter changes, stored highlighting is reset and the whole layout rebuilt,
    // because styles pick font variants whose widths differ.
    m_text->resetHighlighting();
    d->relayoutAll();
}

void TPlusMemo::setWordWrap(bool on)
{
    if (m_wordWrap == on)
        return;
    m_wordWrap = on;
    Qt::ScrollBarPolicy p = (m_options & pmoAutoScrollBars) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn;
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : p);
    // Wrapped lines never scroll sideways, so the horizontal offset starts again at zero.
    d->hScroll = 0;
    d->relayoutAll();
    d->scrollToCaret();
}

void TPlusMemo::setReadOnly(bool on)
{
    m_readOnly = on;
    // A step left open before the switch can then no longer take in later typing.
    d->undo.closeOpen();
}

void TPlusMemo::setCaretWidth(int pixels)
{
    // The caret width is part of the wrap width and of the horizontal content width, so both are
    // worked out again.
    m_caretWidth = std::max(1, pixels);
    d->relayoutAll();
}

int TPlusMemo::UndoMaxSpace() const { return int(d->undo.space()); }
// Negative sizes become zero. With zero space, trim still keeps the newest step.
void TPlusMemo::setUndoMaxSpace(int bytes) { d->undo.setSpace(size_t(std::max(0, bytes))); }

void TPlusMemo::setModified(bool on)
{
    if (m_modified == on)
        return;
    m_modified = on;
    Q_EMIT modifiedChanged(on);
}

// ---------------------------------------------------------------------------
// Load and save

void TPlusMemo::loadFromBytes(std::string_view bytes)
{
    const DetectedEncoding e = detectEncoding(bytes);
    // When a byte order mark was detected, its bytes are cut off before loading and only the flag
    // is kept in the text.
    d->load(e.byteOrderMark ? bytes.substr(kUtf8Bom.size()) : bytes, e.encoding, e.byteOrderMark);
}

void TPlusMemo::loadFromBytes(std::string_view bytes, TextEncoding encoding)
{
    // A byte order mark is recognised only when UTF-8 is asked for. In other encodings those bytes
    // stay as text.
    const bool bom = encoding == TextEncoding::Utf8 && bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    d->load(bom ? bytes.substr(kUtf8Bom.size()) : bytes, encoding, bom);
}

void TPlusMemo::Impl::load(std::string_view bytes, TextEncoding e, bool bom)
{
    text.setEncoding(e);
    text.setByteOrderMark(bom);
    q->loadBytes(bytes);
}

// Converts every paragraph before changing anything, so a failure returns false and leaves the
// text, caret and undo history as they were.
bool TPlusMemo::setEncoding(TextEncoding e)
{
    const TextEncoding from = m_text->encoding();
    if (e == from)
        return true;
    const int n = m_text->paragraphCount();
    std::vector<std::string> converted(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (!transcode(m_text->paragraphText(i), from, e, converted[size_t(i)]))
            return false;
    // The caret and the anchor stay on their characters.
    auto chars = [&](TextPos p) { return charCount(m_text->paragraphText(p.par), 0, size_t(p.off), from); };
    // Caret and anchor are kept as character counts from the start of their paragraph. For
    // example, "éa" in UTF-8 is 3 bytes; a caret at byte 3 is 2 characters in, which lands at byte
    // 2 once the text is in the code page.
    const int64_t caretChars = chars(d->caret.pos), anchorChars = chars(d->anchor);
    // Recorded undo steps hold bytes in the old encoding, so they cannot be replayed after the
    // conversion.
    d->undo.clear();
    size_t next = 0;
    m_text->setEncoding(e);
    m_text->setByteOrderMark(false);
    // next walks the converted list in step with the paragraphs being rewritten.
    m_text->rewriteParagraphs([&](std::string_view) { return std::move(converted[next++]); });
    d->caret.pos.off = d->advanceChars(d->caret.pos.par, 0, caretChars);
    d->anchor.off = d->advanceChars(d->anchor.par, 0, anchorChars);
    d->relayoutAll();
    setModified(true);
    d->pendingChanged = true;
    d->afterCommand();
    return true;
}

int TPlusMemo::Impl::advanceChars(int par, int off, int64_t chars) const
{
    // Stops at the paragraph end even if characters remain to be counted.
    const int L = text.paragraphLength(par);
    for (; chars > 0 && off < L; --chars)
        off = nextChar(par, off);
    return off;
}

QString TPlusMemo::toQString(std::string_view bytes) const
{
    if (m_text->encoding() == TextEncoding::Utf8)
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return ansiToQString(bytes);
}

// UTF-8 can hold any character, so it always succeeds. For the code page, conversion stops at the
// first character it cannot hold, returns false and puts that character in bad.
bool TPlusMemo::fromQString(const QString &text, std::string &out, QString *bad) const
{
    out.clear();
    if (m_text->encoding() == TextEncoding::Utf8) {
        const QByteArray u = text.toUtf8();
        out.assign(u.constData(), size_t(u.size()));
        return true;
    }
    out.reserve(size_t(text.size()));
    for (char32_t cp : text.toUcs4()) {
        uint8_t b;
        if (!unicodeToCp1252(cp, b)) {
            if (bad)
                *bad = QString::fromUcs4(&cp, 1);
            return false;
        }
        out.push_back(char(b));
    }
    return true;
}

void TPlusMemo::setUnencodableHandler(UnencodableHandler handler) { d->unencodable = std::move(handler); }

// What happens to unmappable text depends on the handler. Converted retries the whole conversion
// once and refuses if it still fails. LeaveOut drops each unmappable character and succeeds only
// if something remains. Refuse, or no handler at all (with a beep), empties out and returns false.
bool TPlusMemo::encodeText(const QString &text, std::string &out)
{
    QString bad;
    if (fromQString(text, out, &bad))
        return true;
    if (!d->unencodable) {
        QApplication::beep();
        out.clear();
        return false;
    }
    switch (d->unencodable(bad)) {
    case Unencodable::Converted:
        if (fromQString(text, out, &bad))
            return true;
        break;
    case Unencodable::LeaveOut: {
        out.clear();
        std::string one;
        for (char32_t cp : text.toUcs4())
            if (fromQString(QString::fromUcs4(&cp, 1), one))
                out += one;
        return !out.empty();
    }
    case Unencodable::Refuse:
        break;
    }
    out.clear();
    return false;
}

void TPlusMemo::loadBytes(std::string_view bytes)
{
    // State is reset before loading, so the paragraphsReplaced calls that the load triggers work
    // from the top of the new text.
    d->undo.clear();
    d->anchor = {};
    d->caret = {};
    d->desiredX = -1;
    d->topPar = d->topSub = 0;
    d->hScroll = 0;
    m_text->loadFromBytes(bytes); // the listener re-measures everything
    d->pendingChanged = true;
    setModified(true);
    d->afterCommand();
}

std::string TPlusMemo::saveToBytes() const { return m_text->saveToBytes(m_options & pmoDiscardTrailingSpaces); }

// ---------------------------------------------------------------------------
// Queries

bool TPlusMemo::canUndo() const { return d->undo.canUndo(); }
bool TPlusMemo::canRedo() const { return d->undo.canRedo(); }
int64_t TPlusMemo::caretOffset() const { return m_text->absolute(d->caret.pos); }
int64_t TPlusMemo::anchorOffset() const { return m_text->absolute(d->anchor); }
int64_t TPlusMemo::selStart() const { return std::min(caretOffset(), anchorOffset()); }
// Signed: the value is negative when the caret is before the anchor, so anchor 10 with caret 4
// gives -6.
int64_t TPlusMemo::selLength() const { return caretOffset() - anchorOffset(); }
std::string TPlusMemo::selText() const { return m_text->textBetween(d->selFrom(), d->selTo()); }
int TPlusMemo::caretLine() const { return d->displayLineOf(d->caret); }
TextPos TPlusMemo::caretPos() const { return d->caret.pos; }

// Counts characters from the start of the caret's display line, then adds any free space. A
// wrapped line starting at byte 40, with the caret at byte 45 (ASCII) and 2 virtual columns, gives
// 7.
int TPlusMemo::caretColumn() const
{
    std::vector<int> starts;
    d->layout.lineStarts(d->caret.pos.par, starts);
    int sub = d->subOf(d->caret, starts);
    return int(charCount(m_text->paragraphText(d->caret.pos.par), size_t(starts[size_t(sub)]), size_t(d->caret.pos.off),
                         m_text->encoding())) +
           d->caret.virtualCols;
}

std::string TPlusMemo::wordAtCaret() const
{
    // The word the caret stands on, reaching out on both sides; empty when the
    // character at the caret is a separator. At a line end, the word before it.
    const TextPos c = d->caret.pos;
    std::string_view t = m_text->paragraphText(c.par);
    const int L = int(t.size());
    auto sep = [&](int i) { return d->isSeparator(uint8_t(t[size_t(i)])); };
    // An offset past the paragraph end is treated as the end. In "foo bar", a caret at byte 5
    // reaches back to 4 and forward to 7, giving "bar"; a caret at byte 3, on the space, gives an
    // empty string.
    int from = std::min(c.off, L), to = from;
    if (from < L && sep(from))
        return std::string();
    while (from > 0 && !sep(from - 1))
        --from;
    while (to < L && !sep(to))
        ++to;
    return std::string(t.substr(size_t(from), size_t(to - from)));
}

// ---------------------------------------------------------------------------
// Geometry

int TPlusMemo::displayLineCount() const { return d->layout.totalLines(); }
int TPlusMemo::firstVisibleLine() const { return d->firstVisibleLine(); }

int TPlusMemo::visibleLineCount() const
{
    const int lh = d->layout.lineHeight();
    // Counts a partly shown last row as well. A height of 100 with 16-pixel lines gives 7, where
    // fullyVisibleLines gives 6.
    return std::max(1, (viewport()->height() + lh - 1) / lh);
}

int TPlusMemo::lineHeight() const { return d->layout.lineHeight(); }
int TPlusMemo::lineAscent() const { return d->layout.ascent(); }
// Relative to the first visible line, so lines above the view get negative tops.
int TPlusMemo::lineTop(int i) const { return (i - d->firstVisibleLine()) * d->layout.lineHeight(); }

TPlusMemo::DisplayLine TPlusMemo::displayLine(int i) const
{
    DisplayLine dl;
    int sub;
    d->layout.lineToParagraph(i, dl.paragraph, sub);
    d->layout.lineRange(dl.paragraph, sub, dl.from, dl.to);
    return dl;
}

void TPlusMemo::Impl::updateWrapWidth()
{
    // A memo not shown yet has no real width: it waits for one instead of
    // wrapping a whole file at a placeholder size.
    if (!q->m_wordWrap || !q->isVisible()) {
        layout.setWrapWidth(0);
        return;
    }
    // Leaves room for both margins and the caret, so a caret at the end of a full line still
    // shows. The width never drops below one cell.
    const double w = q->viewport()->width() - 2 * kMargin - q->m_caretWidth;
    layout.setWrapWidth(std::max(w, layout.cellWidth()));
}

// Fonts and tab stops are set first because they decide the widths that rebuildAll measures. The
// top line is then clamped again, since the line count may have changed.
void TPlusMemo::Impl::relayoutAll()
{
    layout.setFonts(q->font(), q->m_altFont);
    layout.setTabStops(q->m_tabStops);
    updateWrapWidth();
    layout.rebuildAll();
    setTopLine(firstVisibleLine());
    syncScrollBars();
    q->viewport()->update();
    Q_EMIT q->viewChanged();
}

int TPlusMemo::Impl::fullyVisibleLines() const
{
    return std::max(1, q->viewport()->height() / layout.lineHeight());
}

void TPlusMemo::Impl::setTopLine(int line)
{
    const int maxTop = std::max(0, layout.totalLines() - fullyVisibleLines());
    layout.lineToParagraph(std::clamp(line, 0, maxTop), topPar, topSub);
}

void TPlusMemo::Impl::syncScrollBars()
{
    if (syncingScrollBars)
        return;
    syncingScrollBars = true;
    QScrollBar *vs = q->verticalScrollBar();
    const int full = fullyVisibleLines();
    vs->setRange(0, std::max(0, layout.totalLines() - full));
    vs->setPageStep(full);
    vs->setSingleStep(1);
    vs->setValue(firstVisibleLine());
    QScrollBar *hs = q->horizontalScrollBar();
    if (q->m_wordWrap) {
        hs->setRange(0, 0);
        hScroll = 0;
    } else {
        const int vw = q->viewport()->width();
        const int content = int(std::ceil(layout.maxNaturalWidth())) + 2 * kMargin + q->m_caretWidth;
        // hScroll is part of the range so that the current offset is not clamped when content gets
        // narrower, for example while the caret sits in free space.
        hs->setRange(0, std::max({0, content - vw, hScroll}));
        hs->setPageStep(std::max(1, vw));
        hs->setSingleStep(std::max(1, int(layout.cellWidth())));
        hs->setValue(hScroll);
    }
    syncingScrollBars = false;
}

// Runs from the text listener during an edit. It records what to repaint for afterCommand, keeps
// the view on the same text, and keeps caret and anchor inside the new text until the caller
// places them.
void TPlusMemo::Impl::paragraphsReplaced(int first, int oldCount, int newCount)
{
    const int totalBefore = layout.totalLines();
    layout.paragraphsReplaced(first, oldCount, newCount);
    const int n = text.paragraphCount();
    // What to repaint: the edited paragraphs, or everything below them when
    // lines moved, when several changes came together, or when the
    // highlighting carried on into the next paragraph (its start state is
    // compared once the hooks have run).
    if (dirtyFromPar != INT_MAX || oldCount != newCount || layout.totalLines() != totalBefore)
        dirtyToBottom = true;
    // Remembers the first paragraph after the edit and its start state. afterCommand compares them
    // once highlighting has run, to see whether the change spread further down.
    dirtyLastPar = std::max(dirtyLastPar, first + newCount - 1);
    watchPar = first + newCount;
    watchState = watchPar < n ? text.paragraph(watchPar).startState : 0;
    // Keep the view on the same text where the change lies elsewhere.
    if (first + oldCount <= topPar)
        topPar += newCount - oldCount;
    else if (first <= topPar)
        topPar = std::min(topPar, first + std::max(newCount, 1) - 1);
    topPar = std::clamp(topPar, 0, n - 1);
    topSub = std::clamp(topSub, 0, layout.lineCountOf(topPar) - 1);
    dirtyFromPar = std::min(dirtyFromPar, first);
    // Callers set the caret after their edits; keep it valid meanwhile.
    anchor = clampPos(anchor);
    caret.pos = clampPos(caret.pos);
    pendingChanged = true;
}

void TPlusMemo::paragraphsReplaced(int first, int oldCount, int newCount)
{
    d->paragraphsReplaced(first, oldCount, newCount);
}

void TPlusMemo::paragraphEdited(int par, int off, int removed, int inserted)
{
    d->layout.paragraphEdited(par, off, removed, inserted);
}

// Highlights and, where needed, re-measures just the paragraphs this paint covers, starting at the
// top paragraph, until the viewport's rows are filled.
void TPlusMemo::Impl::prepareVisible(const QRect &painting)
{
    const int rows = q->visibleLineCount();
    const int n = text.paragraphCount();
    const int lh = layout.lineHeight();
    bool changed = false;
    QRegion restyled; // paragraphs highlighted afresh now: their looks changed
    bool longShown = false;
    // Starts negative, so the top paragraph's sub-lines scrolled out of view do not count as rows.
    int lines = -topSub;
    for (int p = topPar; p < n && lines < rows; ++p) {
        const bool fresh = !(text.flags(p) & pfLaidOut);
        // A long line re-highlighted in part after an edit is brought up to
        // date as far as it is shown.
        int upTo = INT32_MAX;
        if (text.pendingParagraph() == p) {
            const int L = text.paragraphLength(p);
            if (q->m_wordWrap) {
                std::vector<int> starts;
                layout.lineStarts(p, starts);
                // With wrapping, highlighting is needed only up to the start of the first sub-line
                // below the view. For example, starts {0, 80, 160, 240} with two rows left give
                // upTo 160.
                const int last = std::min(int(starts.size()) - 1, rows - 1 - lines);
                upTo = last + 1 < int(starts.size()) ? starts[size_t(last) + 1] : L;
            } else {
                // Without wrapping, highlighting is needed up to the right edge of the view plus
                // four cells.
                const double right = hScroll + q->viewport()->width() + 4 * layout.cellWidth();
                upTo = layout.offsetAt(p, 0, L, right);
            }
        }
        text.prepareParagraph(p, upTo);
        longShown = longShown || text.paragraphLength(p) >= 65536;
        // A layout whose styles all share one width needs no re-measuring.
        if (!layout.uniform())
            changed |= layout.remeasure(p);
        if (fresh)
            restyled += QRect(0, lines * lh, q->viewport()->width(), layout.lineCountOf(p) * lh);
        lines += layout.lineCountOf(p);
    }
    // The area being painted now is drawn anyway, so only fresh paragraphs outside it get a
    // separate repaint.
    restyled -= painting;
    if (!restyled.isEmpty())
        q->viewport()->update(restyled);
    // What is left (the rest of a long line's re-highlight, room for edits in
    // shown long lines) is done once the user pauses.
    if (longShown || text.pendingParagraph() >= 0)
        idleTimer.start(kIdleDelayMs);
    text.layoutValid = true;
    text.relayoutUpTo = -1;
    // A width change may re-wrap lines, so the top sub-line is clamped, the scroll bars are synced
    // and the whole view is repainted.
    if (changed) {
        // Lines below may have moved: this paint may cover only part of them.
        topSub = std::clamp(topSub, 0, layout.lineCountOf(topPar) - 1);
        syncScrollBars();
        q->viewport()->update();
        Q_EMIT q->viewChanged();
    }
}

// Does background work in time slices. It first finishes a pending re-highlight 16384 bytes at a
// time, then makes room for edits in the visible paragraphs. When a slice runs past kIdleSliceNs
// it re-arms the timer with zero delay, so events are handled in between.
void TPlusMemo::Impl::idleTurn()
{
    QElapsedTimer t;
    t.start();
    bool more = false;
    while (text.pendingParagraph() >= 0 && !more) {
        // Later actions (scrolling, an edit elsewhere, an export) then find
        // the line done instead of finishing it while the user waits.
        text.completeParagraph(text.pendingParagraph(), text.pendingOffset() + 16384);
        if (text.pendingParagraph() < 0)
            q->viewport()->update(); // the paragraphs below may start in another state now
        more = t.nsecsElapsed() > kIdleSliceNs;
    }
    const int rows = q->visibleLineCount();
    int lines = -topSub;
    for (int p = topPar; p < text.paragraphCount() && lines < rows && !more; ++p) {
        while (text.makeRoomForEdits(p) && !more)
            more = t.nsecsElapsed() > kIdleSliceNs;
        lines += layout.lineCountOf(p);
    }
    if (more || text.pendingParagraph() >= 0)
        idleTimer.start(0);
}

int TPlusMemo::Impl::subOf(const MemoPlace &p, const std::vector<int> &starts) const
{
    auto it = std::upper_bound(starts.begin(), starts.end(), p.pos.off);
    int sub = int(it - starts.begin()) - 1;
    if (p.atLineEnd && sub > 0 && starts[size_t(sub)] == p.pos.off)
        --sub;
    return std::max(0, sub);
}

int TPlusMemo::Impl::displayLineOf(const MemoPlace &p) const
{
    std::vector<int> starts;
    layout.lineStarts(p.pos.par, starts);
    return layout.firstLineOf(p.pos.par) + subOf(p, starts);
}

double TPlusMemo::Impl::caretX(const MemoPlace &p, int *lineFrom) const
{
    std::vector<int> starts;
    layout.lineStarts(p.pos.par, starts);
    const int from = starts[size_t(subOf(p, starts))];
    if (lineFrom)
        *lineFrom = from;
    // Virtual columns add whole cells past the line's last character.
    return layout.xAt(p.pos.par, from, p.pos.off) + p.virtualCols * layout.cellWidth();
}

MemoPlace TPlusMemo::Impl::placeForLine(int line, double x) const
{
    MemoPlace r;
    int par, sub;
    // Lines past either end are clamped to the first or last line.
    layout.lineToParagraph(std::clamp(line, 0, std::max(0, layout.totalLines() - 1)), par, sub);
    std::vector<int> starts;
    layout.lineStarts(par, starts);
    sub = std::min(sub, int(starts.size()) - 1);
    const int from = starts[size_t(sub)];
    const bool last = size_t(sub) + 1 == starts.size();
    const int to = last ? text.paragraphLength(par) : starts[size_t(sub) + 1];
    int beyond = 0;
    int off = layout.offsetAt(par, from, to, x, &beyond);
    r.pos = {par, off};
    // On a wrapped sub-line that is not the last, the offset at its end equals the next sub-line's
    // start. atLineEnd keeps the caret at the end of this line.
    if (!last && off == to)
        r.atLineEnd = true;
    // Free space past the text is given only on a paragraph's last sub-line, and only with
    // pmoWrapCaret.
    if (last && beyond > 0 && (q->m_options & pmoWrapCaret)) {
        if (layout.wrapping()) {
            // Free space ends at the wrap edge.
            const double room = layout.wrapWidth() - layout.xAt(par, from, to);
            beyond = std::min(beyond, std::max(0, int(room / layout.cellWidth())));
        }
        r.virtualCols = beyond;
    }
    return r;
}

MemoPlace TPlusMemo::Impl::hitTest(QPoint pos) const
{
    const int lh = layout.lineHeight();
    // Rounds down for negative y as well. With 16-pixel lines, y -1 and y -16 are row -1, and y
    // -17 is row -2.
    const int row = pos.y() >= 0 ? pos.y() / lh : -1 - (-pos.y() - 1) / lh;
    return placeForLine(firstVisibleLine() + row, pos.x() - kMargin + hScroll);
}

// Scrolls vertically by the least amount that shows the caret's line. Sideways it jumps with a
// quarter-view margin: a view 800 wide at offset 0 with the caret at x 900 moves to 300.
void TPlusMemo::Impl::scrollToCaret()
{
    const int line = displayLineOf(caret);
    const int first = firstVisibleLine();
    const int full = fullyVisibleLines();
    if (line < first)
        setTopLine(line);
    else if (line >= first + full)
        setTopLine(line - full + 1);
    if (!q->m_wordWrap) {
        const int x = int(caretX(caret));
        const int vw = q->viewport()->width() - 2 * kMargin - q->m_caretWidth;
        if (x < hScroll)
            hScroll = std::max(0, x - vw / 4);
        else if (x > hScroll + vw)
            hScroll = x - vw + vw / 4;
    }
    syncScrollBars();
}

QRect TPlusMemo::Impl::caretRect() const
{
    const int line = displayLineOf(caret);
    const int y = (line - firstVisibleLine()) * layout.lineHeight();
    int from = 0;
    const double x = caretX(caret, &from);
    int w = q->m_caretWidth;
    // A wide overwrite caret covers the character under it. In free space, or at a line end, it
    // covers one cell.
    if (q->m_overwrite && (q->m_options & pmoWideOverwriteCaret)) {
        const int L = text.paragraphLength(caret.pos.par);
        if (caret.virtualCols == 0 && caret.pos.off < L && !caret.atLineEnd)
            w = std::max(w, int(std::lround(layout.xAt(caret.pos.par, from, nextChar(caret.pos.par, caret.pos.off)) - x)));
        else
            w = std::max(w, int(std::lround(layout.cellWidth())));
    }
    return QRect(int(std::lround(x)) + kMargin - hScroll, y, w, layout.lineHeight());
}

void TPlusMemo::Impl::restartBlink()
{
    // After any command the caret shows at once. It blinks with half the flash time per phase, and
    // does not blink when the flash time is zero or the memo lacks focus.
    caretShown = true;
    const int t = QApplication::cursorFlashTime();
    if (t > 0 && q->hasFocus())
        blinkTimer.start(t / 2);
    else
        blinkTimer.stop();
}

// ---------------------------------------------------------------------------
// Notifications

void TPlusMemo::Impl::viewUpdate()
{
    if (updateDepth > 0)
        return;
    q->viewport()->update();
    Q_EMIT q->viewChanged();
}

// Runs once after each command, or after the outermost endUpdate. It syncs the scroll bars,
// repaints what changed and sends the signals for the view, changes and caret moves, each only
// when its value differs from the last one reported.
void TPlusMemo::Impl::afterCommand()
{
    if (updateDepth > 0)
        return;
    // The caret's place: its offset, and also free space and the side of a
    // wrap point, which change the line and column the user sees.
    const int64_t off = text.absolute(caret.pos);
    // Packs offset, free space and wrap side into one key. Offset 10 with 3 virtual columns before
    // a wrap point gives 10*4096 + 6 + 0 = 40966. Free space is capped at 2047 so the low part
    // stays below 4096.
    const int64_t key = off * 4096 + std::min(caret.virtualCols, 2047) * 2 + (caret.atLineEnd ? 1 : 0);
    syncScrollBars();
    restartBlink();
    // Repaint what changed: the caret's old and new places and, after an
    // edit, everything from its first paragraph down (later lines may have
    // moved or changed colour). Scrolling or a selection repaints it all.
    const bool sel = hasSelection();
    // A scroll, or a selection now or at the last paint, repaints the whole view, because selected
    // text anywhere may change colour.
    if (topPar != paintedTopPar || topSub != paintedTopSub || hScroll != paintedHScroll || sel || paintedSelection) {
        q->viewport()->update();
    } else {
        QRegion r(caretRect());
        r += paintedCaret;
        if (dirtyFromPar != INT_MAX) {
            // Repaints down to the bottom when the following paragraph now starts in another
            // highlight state or is not laid out yet.
            if (watchPar < text.paragraphCount() && (text.paragraph(watchPar).startState != watchState ||
                                                     !(text.flags(watchPar) & pfLaidOut)))
                dirtyToBottom = true;
            const int lh = layout.lineHeight();
            const int firstLine = firstVisibleLine();
            // A dirty paragraph above the top gives line -1, which the next line clamps to y 0.
            const int line = dirtyFromPar < topPar ? -1 : layout.firstLineOf(dirtyFromPar) - firstLine;
            const int y = std::max(0, line * lh);
            const int h = q->viewport()->height();
            int bottom = h;
            if (!dirtyToBottom && dirtyLastPar < text.paragraphCount())
                bottom = std::min(h, (layout.firstLineOf(dirtyLastPar + 1) - firstLine) * lh);
            if (y < bottom)
                r += QRect(0, y, q->viewport()->width(), bottom - y);
        }
        q->viewport()->update(r);
    }
    // Resets the dirty range, so the next command starts with nothing marked.
    dirtyFromPar = INT_MAX;
    dirtyLastPar = -1;
    dirtyToBottom = false;
    const int first = firstVisibleLine(), total = layout.totalLines();
    if (first != reportedFirstLine || total != reportedTotal) {
        reportedFirstLine = first;
        reportedTotal = total;
        Q_EMIT q->viewChanged();
    }
    if (pendingChanged) {
        pendingChanged = false;
        Q_EMIT q->changed();
    }
    if (key != reportedCaretOffset) {
        reportedCaretOffset = key;
        Q_EMIT q->OnSelMove();
    }
}

// ---------------------------------------------------------------------------
// Events

void TPlusMemo::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    d->widthChanged();
}

// Rebuilds the layout only when the wrap width really changed. The top line is clamped again in
// either case, since a new height changes how many lines fit.
void TPlusMemo::Impl::widthChanged()
{
    const double before = layout.wrapWidth();
    updateWrapWidth();
    if (layout.wrapWidth() != before) {
        layout.rebuildAll();
        topSub = std::clamp(topSub, 0, layout.lineCountOf(topPar) - 1);
        q->viewport()->update();
    }
    setTopLine(firstVisibleLine());
    syncScrollBars();
    Q_EMIT q->viewChanged();
}

void TPlusMemo::scrollContentsBy(int, int)
{
    // The scroll bars' signals move the view; nothing is blitted.
    viewport()->update();
}

void TPlusMemo::changeEvent(QEvent *e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        d->relayoutAll();
}

void TPlusMemo::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    d->restartBlink();
    viewport()->update();
}

void TPlusMemo::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    d->blinkTimer.stop();
    d->undo.closeOpen();
    viewport()->update();
}

bool TPlusMemo::focusNextPrevChild(bool next)
{
    // Tab is text in an editable memo; a read-only one lets it move the focus.
    return m_readOnly ? QAbstractScrollArea::focusNextPrevChild(next) : false;
}

void TPlusMemo::scrollInView()
{
    // Works even when the caret did not move, so callers can bring it into view after changing the
    // view.
    d->scrollToCaret();
    viewport()->update();
    Q_EMIT viewChanged();
}

// ---------------------------------------------------------------------------
// Painting

namespace {

// Draws one display line of a paragraph in runs. A run ends where the highlight state, the
// selection, a tab or a control character changes. Glyphs are drawn straight from the raw font of
// the style's variant, and characters missing from it fall back to drawText.
struct LinePainter {
    QPainter &p;
    const MemoText &text;
    const MemoLayout &layout;
    QColor fontColor, selBack, selText;
    int ascent, lineHeight;
    QList<quint32> glyphs;
    QList<QPointF> positions;

    void fill(double x0, double x1, int y, const QColor &c)
    {
        p.fillRect(QRectF(x0, y, x1 - x0, lineHeight), c);
    }

    // Draws [from, to) of paragraph par with the line's left edge at x0 and
    // `from` at x0 + xFrom. Selected characters are those in [selA, selB).
    void draw(int par, int from, int to, double x0, int y, int selA, int selB, double xFrom = 0)
    {
        const MemoParagraph &P = text.paragraph(par);
        const auto *s = reinterpret_cast<const uint8_t *>(P.text.data());
        const bool utf8 = text.encoding() == TextEncoding::Utf8;
        const auto &marks = P.marks;
        size_t mi = 0;
        uint32_t cur = P.startState;
        // Skips to the first mark after from. The state in force is the one from the mark before
        // it, or the paragraph's start state.
        mi = size_t(std::upper_bound(marks.begin(), marks.end(), uint32_t(from),
                                     [](uint32_t o, const MemoMark &m) { return o < m.offset; }) -
                    marks.begin());
        if (mi > 0)
            cur = marks[mi - 1].state;
        double x = xFrom;
        int i = from;
        while (i < to) {
            while (mi < marks.size() && int(marks[mi].offset) <= i)
                cur = marks[mi++].state;
            const THighlightState &st = text.state(cur);
            // Only dynamic states change the font style. Other states colour the text but keep the
            // plain variant, so widths match what the layout measured.
            const uint8_t style = st.dynamic() ? uint8_t(st.Style & hsDrawnStyles) : 0;
            const MemoFontVariant &v = layout.variant(MemoLayout::variantIndex(style));
            const bool sel = i >= selA && i < selB;
            QColor fg = fontColor, bg;
            // Highlight colours apply only when a state sets a foreground or background. Selection
            // colours then override both.
            if (st.Foreground || st.Background) {
                fg = colorFromTColor(st.Foreground);
                if (st.Background)
                    bg = colorFromTColor(st.Background);
            }
            if (sel) {
                fg = selText;
                bg = selBack;
            }
            // The segment runs while nothing of this changes.
            int end = to;
            if (mi < marks.size())
                end = std::min(end, int(marks[mi].offset));
            if (!sel && selA > i)
                end = std::min(end, selA);
            if (sel)
                end = std::min(end, selB);
            const uint8_t c = s[i];
            // In UTF-8 a byte from 0x80 starts a character of several bytes.
            const MemoFontVariant::Wide *wd = nullptr;
            char32_t cp = 0;
            int clen = 1;
            if (utf8 && c >= 0x80)
                wd = &v.wideAt(P.text, i, cp, clen);
            // A tab or control character is handled alone: a tab moves to the next stop, and a
            // control character gets a boxed symbol one advance wide.
            if (c == '\t' || (wd ? wd->control : memoIsControlByte(c))) {
                const double nx = c == '\t' ? layout.nextTab(x) : x + (wd ? wd->adv : v.adv[c]);
                if (bg.isValid())
                    fill(x0 + x, x0 + nx, y, bg);
                if (c != '\t')
                    drawControl(wd ? QChar(char16_t(0xFFFD)) : memoDisplayChar(c), v, x0 + x, nx - x, y, fg);
                x = nx;
                i += clen;
                continue;
            }
            int j = i;
            double w = 0;
            glyphs.clear();
            positions.clear();
            while (j < end) {
                const uint8_t b = s[j];
                if (b == '\t')
                    break;
                quint32 g;
                float adv;
                int n = 1;
                if (utf8 && b >= 0x80) {
                    const MemoFontVariant::Wide &wide = v.wideAt(P.text, j, cp, n);
                    if (wide.control)
                        break;
                    g = wide.glyph;
                    adv = wide.adv;
                } else {
                    if (memoIsControlByte(b))
                        break;
                    g = v.glyph[b];
                    adv = v.adv[b];
                }
                // Glyph 0 is missing from the font. A space with glyph 0 is simply skipped, while
                // its advance still counts.
                if (g == 0 && b != ' ') {
                    // Not in the font: Qt finds a fallback font for it.
                    p.setFont(v.font);
                    p.setPen(fg);
                    const QString str = utf8 && b >= 0x80 ? QString::fromUcs4(&cp, 1) : QString(memoDisplayChar(b));
                    p.drawText(QPointF(x0 + x + w, y + ascent), str);
                } else {
                    glyphs.push_back(g);
                    // Positions are relative to x0, which drawGlyphRun adds as its origin.
                    positions.push_back(QPointF(x + w, 0));
                }
                w += adv;
                j += n;
            }
            if (bg.isValid())
                fill(x0 + x, x0 + x + w, y, bg);
            if (!glyphs.isEmpty()) {
                QGlyphRun run;
                run.setRawFont(v.raw);
                run.setGlyphIndexes(glyphs);
                run.setPositions(positions);
                run.setUnderline(style & fsUnderline);
                run.setStrikeOut(style & fsStrikeOut);
                p.setPen(fg);
                p.drawGlyphRun(QPointF(x0, y + ascent), run);
            }
            x += w;
            i = j;
        }
    }

    // A control character: its symbol on a faint box, so it cannot be mistaken
    // for text.
    void drawControl(QChar symbol, const MemoFontVariant &v, double x, double w, int y, const QColor &fg)
    {
        // The faint box uses the text colour at alpha 40, out of 255.
        QColor box = fg;
        box.setAlpha(40);
        p.fillRect(QRectF(x + 0.5, y + 1, w - 1, lineHeight - 2), box);
        p.setFont(v.font);
        p.setPen(fg);
        p.drawText(QRectF(x, y, w, lineHeight), Qt::AlignCenter | Qt::TextDontClip, QString(symbol));
    }
};

} // namespace

// Fills the damaged area, brings the visible paragraphs up to date, then walks display lines from
// the top sub-line, drawing only rows that meet the update rectangle. It then records what was
// painted for afterCommand and draws the drop marker and the caret.
void TPlusMemo::paintEvent(QPaintEvent *e)
{
    QPainter painter(viewport());
    painter.fillRect(e->rect(), m_color);
    // Must run before the layout is read, because it may re-measure lines and move the top
    // sub-line.
    d->prepareVisible(e->rect());

    const MemoLayout &lay = d->layout;
    const int lh = lay.lineHeight();
    const int rows = visibleLineCount();
    const int n = m_text->paragraphCount();
    const QPalette &pal = palette();
    LinePainter lp{painter, *m_text, lay, m_fontColor,
                   pal.color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight),
                   pal.color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText),
                   lay.ascent(), lh, {}, {}};
    const TextPos sf = d->selFrom(), st = d->selTo();
    const double x0 = Impl::kMargin - d->hScroll;

    int par = d->topPar, sub = d->topSub;
    std::vector<int> starts;
    if (par < n)
        lay.lineStarts(par, starts);
    const int top = e->rect().top(), bottom = e->rect().bottom();
    for (int row = 0; row < rows && par < n; ++row) {
        // Past the last sub-line of a paragraph, it moves on to the next paragraph's first line.
        if (sub >= int(starts.size())) {
            if (++par >= n)
                break;
            lay.lineStarts(par, starts);
            sub = 0;
        }
        const int y = row * lh;
        const bool lastSub = size_t(sub) + 1 == starts.size();
        const int from = starts[size_t(sub)];
        const int to = lastSub ? m_text->paragraphLength(par) : starts[size_t(sub) + 1];
        // Rows outside the update rectangle are skipped, but still counted, so later rows keep
        // their y.
        if (y + lh >= top && y <= bottom) {
            int selA = INT_MAX, selB = INT_MAX;
            // Selection bounds in this paragraph's offsets: a paragraph inside the selection runs
            // from 0 to INT_MAX, and an outside paragraph keeps INT_MAX for both, which selects
            // nothing.
            if (sf != st && sf.par <= par && par <= st.par) {
                selA = sf.par < par ? 0 : sf.off;
                selB = st.par > par ? INT_MAX : st.off;
            }
            // For a line over 4096 bytes without wrapping, only the part between the view's edges,
            // plus four cells, is drawn. It starts at that part's x within the line.
            if (!m_wordWrap && to - from > 4096) {
                // Only what the viewport shows of a long line.
                const double vw = viewport()->width(), pad = 4 * lay.cellWidth();
                const int a = lay.offsetAt(par, from, to, std::max(0.0, d->hScroll - Impl::kMargin - pad));
                const int b = lay.offsetAt(par, from, to, d->hScroll - Impl::kMargin + vw + pad);
                lp.draw(par, a, b, x0, y, selA, selB, lay.xAt(par, from, a));
            } else {
                lp.draw(par, from, to, x0, y, selA, selB);
            }
            // A selected paragraph break shows as a cell after the line.
            if (lastSub && sf != st && sf.par <= par && par < st.par) {
                const double ex = x0 + lay.xAt(par, from, to);
                lp.fill(ex, ex + lay.cellWidth(), y, lp.selBack);
            }
        }
        ++sub;
    }

    // Recorded so that afterCommand can tell scrolling or selection changes from caret-only moves.
    d->paintedTopPar = d->topPar;
    d->paintedTopSub = d->topSub;
    d->paintedHScroll = d->hScroll;
    d->paintedSelection = d->hasSelection();
    d->paintedCaret = d->caretRect();
    if (d->dropShown) {
        // Where dragged text would go.
        const MemoPlace keep = d->caret;
        // Briefly moves the caret to the drop place so caretRect can measure there, then puts it
        // back.
        d->caret = d->dropPlace;
        painter.fillRect(d->caretRect(), m_fontColor);
        d->caret = keep;
    }
    if (hasFocus() && d->caretShown) {
        const QRect r = d->paintedCaret;
        if (m_overwrite && (m_options & pmoWideOverwriteCaret)) {
            // The wide overwrite caret XORs white over the character so it stays readable. The
            // thin caret is drawn in the text colour.
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.fillRect(r, Qt::white);
        } else {
            painter.fillRect(r, m_fontColor);
        }
    }
}

} // namespace toolbox
