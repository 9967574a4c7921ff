/*
 * Puts the MemoControl interface on a QPlainTextEdit (MemoEdit) with a line-number gutter
 * (MemoGutter) beside it. Bytes become text through Windows-1252: bytesToText and textToBytes map
 * one byte to one character and back. The widget gives a paragraph break one position, while the
 * interface counts it as two characters (CR LF), so offsetOf and positionOf convert between widget
 * positions and interface offsets. PlainMemo holds the options, tab width and update depth, and
 * setFont, setOptions and setOverwrite each reapply the caret width, which depends on all three.
 */
#include "plainmemo.h"

#include "toolbox/ansi.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <array>

namespace tessaro {

namespace {

const std::array<QChar, 256> &byteChars()
{
    // Built once: entry b is the Unicode character for byte b in code page 1252.
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = QChar(char16_t(toolbox::cp1252ToUnicode(uint8_t(b))));
        return t;
    }();
    return table;
}

// Entry i names the option bit 1 << i, so this order must match MemoOption's bits.
const char *const kOptionNames[] = {"pmoWrapCaret",      "pmoInsertKeyActive", "pmoWideOverwriteCaret",
                                    "pmoLargeWordSelect", "pmoAutoScrollBars",  "pmoBackIndent",
                                    "pmoDiscardTrailingSpaces", "pmoAutoIndent"};

// Leading blanks of a paragraph.
QString indentOf(const QString &s)
{
    // Counts leading spaces and tabs; "  \tx" gives "  \t", and an all-blank string is returned
    // whole.
    int i = 0;
    while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
        ++i;
    return s.left(i);
}

} // namespace

QStringList memoOptionNames(MemoOptions options)
{
    QStringList out;
    // Only the eight known bits are read; for example 0x81 gives "pmoWrapCaret" and
    // "pmoAutoIndent".
    for (int i = 0; i < 8; ++i)
        if (options & (1u << i))
            out.append(QString::fromLatin1(kOptionNames[i]));
    return out;
}

MemoOptions memoOptionsFromNames(const QStringList &names)
{
    MemoOptions o = 0;
    // Names not in the table are ignored, and a repeated name sets its bit only once.
    for (int i = 0; i < 8; ++i)
        if (names.contains(QString::fromLatin1(kOptionNames[i])))
            o |= 1u << i;
    return o;
}

QString bytesToText(std::string_view bytes)
{
    const auto &t = byteChars();
    // One character per byte, so the text is as long as the input; the string is left
    // uninitialised and every slot is filled by the loop.
    QString out(qsizetype(bytes.size()), Qt::Uninitialized);
    QChar *d = out.data();
    for (unsigned char b : bytes)
        *d++ = t[b];
    return out;
}

std::string textToBytes(const QString &text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    for (QChar c : text) {
        const char16_t u = c.unicode();
        uint8_t b;
        // ASCII passes straight through; other characters go through the reverse table, and those
        // without a byte become '?', so they do not survive a save and reload.
        if (u < 0x80)
            out.push_back(char(u));
        else if (toolbox::unicodeToCp1252(u, b))
            out.push_back(char(b));
        else
            out.push_back('?'); // typed or pasted characters the code page lacks
    }
    return out;
}

// ---------------------------------------------------------------- MemoEdit

MemoEdit::MemoEdit(PlainMemo *owner, QWidget *parent) : QPlainTextEdit(parent), m_owner(owner) {}

bool MemoEdit::event(QEvent *event)
{
    // Ignoring the ShortcutOverride tells Qt the text control does not claim the key, so the
    // window's shortcut for Ctrl+Del or Ins fires instead. Returning true keeps the base class
    // from accepting it again.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Ctrl+Del and Ins belong to the window's commands, not to the text control.
        if ((k->key() == Qt::Key_Delete && k->modifiers() == Qt::ControlModifier) ||
            (k->key() == Qt::Key_Insert && k->modifiers() == Qt::NoModifier)) {
            event->ignore();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void MemoEdit::keyPressEvent(QKeyEvent *event)
{
    // Auto-indent gets the key first; the base class sees it only when handleIndentKey declines.
    if (m_owner->handleIndentKey(event))
        return;
    QPlainTextEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- MemoGutter

MemoGutter::MemoGutter(MemoEdit *edit, QWidget *parent) : QWidget(parent), m_edit(edit)
{
    // Repaints follow every scroll or edit of the memo.
    setFixedWidth(41);
    connect(edit, &QPlainTextEdit::updateRequest, this, [this](const QRect &, int) { update(); });
    // Wrapped paragraphs get their display lines when laid out, after the first paint.
    connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] { update(); });
}

void MemoGutter::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), palette().color(QPalette::Button)); // clBtnFace
    p.setFont(m_edit->font());
    p.setPen(palette().color(QPalette::ButtonText));
    // Turns the memo viewport's y into the gutter's own coordinates, going through both widgets'
    // positions in their shared parent.
    const int top0 = m_edit->viewport()->geometry().top() + m_edit->geometry().top() - geometry().top();
    QTextBlock block = m_edit->firstVisible();
    const int bottom = height();
    while (block.isValid()) {
        const QRectF g = m_edit->blockGeometry(block);
        // Blocks are walked from the first visible one until one starts below the gutter's bottom
        // edge.
        if (g.top() + top0 > bottom)
            break;
        if (block.isVisible()) {
            QTextLayout *layout = block.layout();
            // A block not yet laid out has no lines; it still gets one number, placed across the
            // whole block's height.
            const int lines = std::max(1, layout ? layout->lineCount() : 1);
            for (int i = 0; i < lines; ++i) {
                const QTextLine tl = layout && layout->lineCount() > i ? layout->lineAt(i) : QTextLine();
                const qreal y = g.top() + top0 + (tl.isValid() ? tl.y() : 0);
                const qreal h = tl.isValid() ? tl.height() : g.height();
                // Numbers are 1-based display lines: a paragraph wrapped into 3 lines whose first
                // line number is 4 shows 5, 6 and 7.
                p.drawText(QRectF(0, y, width() - 4, h), Qt::AlignRight | Qt::AlignVCenter,
                           QString::number(block.firstLineNumber() + i + 1));
            }
        }
        block = block.next();
    }
}

// ---------------------------------------------------------------- PlainMemo

PlainMemo::PlainMemo(QWidget *parent) : MemoControl(parent)
{
    // The memo and gutter belong to the given parent widget, so the window can place them;
    // PlainMemo itself is only a QObject beside them.
    m_edit = new MemoEdit(this, parent);
    m_gutter = new MemoGutter(m_edit, parent);
    m_edit->setObjectName(QStringLiteral("pmmoEditor"));
    m_gutter->setObjectName(QStringLiteral("pgutEditor"));
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_edit->setCursorWidth(2);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->document()->setDocumentMargin(2);
    // Both signals lead to the same check, and selMove fires only when the offset really differs.
    connect(m_edit, &QPlainTextEdit::cursorPositionChanged, this, &PlainMemo::caretMaybeMoved);
    connect(m_edit->document(), &QTextDocument::contentsChanged, this, &PlainMemo::caretMaybeMoved);
    connect(m_edit->document(), &QTextDocument::modificationChanged, this, &MemoControl::modifiedChanged);
    // The modified flag belongs to the text: any change sets it, also one that undo reverses.
    connect(m_edit->document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        // Undo back to the saved text would clear QTextDocument's flag; forcing it back to true
        // means any change, undone or not, leaves the document marked modified.
        if ((removed || added) && !m_edit->document()->isModified())
            m_edit->document()->setModified(true);
    });
}

QWidget *PlainMemo::widget() const { return m_edit; }
QWidget *PlainMemo::gutter() const { return m_gutter; }

void PlainMemo::caretMaybeMoved()
{
    const int64_t off = caretOffset();
    // Repeated signals for the same offset emit selMove only once.
    if (off != m_lastOffset) {
        m_lastOffset = off;
        Q_EMIT selMove();
    }
}

void PlainMemo::loadFromBytes(const std::string &bytes)
{
    // CR, LF and CR LF each end a paragraph; the widget wants "\n".
    std::string norm;
    norm.reserve(bytes.size());
    // For example "a\r\nb\rc\nd" becomes "a\nb\nc\nd": a CR eats the LF that follows it.
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            norm.push_back('\n');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            norm.push_back(c);
        }
    }
    m_edit->setPlainText(bytesToText(norm));
    m_edit->document()->setModified(true); // a load counts as a change; the window clears it
    // Clearing the last offset makes the following check emit selMove even when the caret is again
    // at offset 0.
    m_lastOffset = -1;
    caretMaybeMoved();
}

std::string PlainMemo::saveToBytes() const
{
    std::string out;
    const bool discard = m_options & pmoDiscardTrailingSpaces;
    // Blocks are joined with CR LF and none is added after the last: blocks "a" and "b" give
    // "a\r\nb". Trailing blanks are dropped only from the bytes written; the document keeps them.
    for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next()) {
        QString t = b.text();
        if (discard) {
            int n = int(t.size());
            while (n > 0 && (t[n - 1] == QLatin1Char(' ') || t[n - 1] == QLatin1Char('\t')))
                --n;
            t.truncate(n);
        }
        if (b != m_edit->document()->begin())
            out += "\r\n";
        out += textToBytes(t);
    }
    return out;
}

void PlainMemo::clear()
{
    m_edit->clear();
}

QString PlainMemo::text() const
{
    QString t = m_edit->toPlainText();
    // The widget separates paragraphs with "\n"; the interface wants "\r\n".
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}

bool PlainMemo::modified() const { return m_edit->document()->isModified(); }
void PlainMemo::setModified(bool modified) { m_edit->document()->setModified(modified); }
bool PlainMemo::canUndo() const { return m_edit->document()->isUndoAvailable(); }
bool PlainMemo::canRedo() const { return m_edit->document()->isRedoAvailable(); }
void PlainMemo::undo() { m_edit->undo(); }
void PlainMemo::redo() { m_edit->redo(); }
void PlainMemo::cutToClipboard()
{
    // Cut and copy act only on a selection; paste runs only when the clipboard holds text.
    if (m_edit->textCursor().hasSelection())
        m_edit->cut();
}
void PlainMemo::copyToClipboard()
{
    if (m_edit->textCursor().hasSelection())
        m_edit->copy();
}
void PlainMemo::pasteFromClipboard()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (mime && mime->hasText())
        m_edit->paste();
}
void PlainMemo::clearSelection() { m_edit->textCursor().removeSelectedText(); }
void PlainMemo::selectAll() { m_edit->selectAll(); }

int64_t PlainMemo::offsetOf(int position) const
{
    const QTextBlock b = m_edit->document()->findBlock(position);
    // Each break before the position counts one position but two offsets, so the block number is
    // added. In "ab\ncd", 'd' is at position 4 in block 1, giving offset 5, its index in
    // "ab\r\ncd".
    return int64_t(position) + (b.isValid() ? b.blockNumber() : 0);
}

int PlainMemo::positionOf(int64_t offset) const
{
    // Walk blocks: offset = position + block number.
    QTextDocument *doc = m_edit->document();
    int lo = 0, hi = doc->blockCount() - 1;
    // Binary search for the last block starting at or before the offset; mid rounds up, so lo
    // always advances and the loop ends.
    while (lo < hi) { // last block whose start offset <= offset
        const int mid = (lo + hi + 1) / 2;
        const QTextBlock b = doc->findBlockByNumber(mid);
        if (int64_t(b.position()) + mid <= offset)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock b = doc->findBlockByNumber(lo);
    // The offset is clamped into its block; an offset between CR and LF lands at the block's end.
    // Example: offset 3 in "ab\r\ncd" falls in block 0, and 3 clamps to 2, the end of "ab".
    const int64_t inBlock = std::clamp<int64_t>(offset - (int64_t(b.position()) + lo), 0, b.length() - 1);
    return int(b.position() + inBlock);
}

int64_t PlainMemo::selLength() const
{
    const QTextCursor c = m_edit->textCursor();
    // Caret minus anchor: negative when the selection was made backwards.
    return offsetOf(c.position()) - offsetOf(c.anchor());
}

QString PlainMemo::selText() const
{
    QString t = m_edit->textCursor().selectedText();
    // selectedText marks breaks with U+2029; the interface uses "\r\n".
    t.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return t;
}

int64_t PlainMemo::selStart() const { return offsetOf(m_edit->textCursor().selectionStart()); }

void PlainMemo::setSelection(int64_t anchor, int64_t caret)
{
    QTextCursor c(m_edit->document());
    // The anchor goes first, then the caret with KeepAnchor, so either direction of selection is
    // kept.
    c.setPosition(positionOf(anchor));
    c.setPosition(positionOf(caret), QTextCursor::KeepAnchor);
    m_edit->setTextCursor(c);
}

int64_t PlainMemo::caretOffset() const { return offsetOf(m_edit->textCursor().position()); }

int PlainMemo::caretLine() const
{
    const QTextCursor c = m_edit->textCursor();
    const QTextBlock b = c.block();
    const QTextLayout *layout = b.layout();
    int inBlock = 0;
    if (layout && layout->lineCount() > 0) {
        const QTextLine l = layout->lineForTextPosition(c.positionInBlock());
        // If the position lies in no laid-out line, the block's last display line is used.
        inBlock = l.isValid() ? l.lineNumber() : layout->lineCount() - 1;
    }
    return b.firstLineNumber() + inBlock;
}

int PlainMemo::caretColumn() const
{
    const QTextCursor c = m_edit->textCursor();
    const QTextLayout *layout = c.block().layout();
    if (layout && layout->lineCount() > 0) {
        const QTextLine l = layout->lineForTextPosition(c.positionInBlock());
        if (l.isValid())
            return c.positionInBlock() - l.textStart();
    }
    return c.positionInBlock();
}

QString PlainMemo::wordAtCaret() const
{
    const QTextCursor c = m_edit->textCursor();
    const QString t = c.block().text();
    const int pos = c.positionInBlock();
    int from = pos, to = pos;
    // Scans both ways to the nearest separators. With a space as separator, "foo bar" and the
    // caret at 5 give "bar"; with the caret at 3, on the space, the result is empty.
    while (from > 0 && !isSeparator(t[from - 1]))
        --from;
    while (to < t.size() && !isSeparator(t[to]))
        ++to;
    // On a separator there is no word.
    if (pos < t.size() && isSeparator(t[pos]))
        return QString();
    return t.mid(from, to - from);
}

// QTextDocument counts display lines, so a wrapped paragraph counts several.
int PlainMemo::lineCount() const { return m_edit->document()->lineCount(); }

QString PlainMemo::line(int index) const
{
    const QTextBlock b = m_edit->document()->findBlockByLineNumber(index);
    if (!b.isValid())
        return QString();
    const QTextLayout *layout = b.layout();
    const int inBlock = index - b.firstLineNumber();
    // A block not yet laid out is returned whole, as one line.
    if (!layout || layout->lineCount() <= inBlock || inBlock < 0)
        return b.text();
    const QTextLine l = layout->lineAt(inBlock);
    return b.text().mid(l.textStart(), l.textLength());
}

void PlainMemo::replaceLine(int index, const QString &text)
{
    const QTextBlock b = m_edit->document()->findBlockByLineNumber(index);
    if (!b.isValid())
        return;
    // By default the whole paragraph, without its break (length - 1); a laid-out display line
    // narrows it to that line's text.
    int start = b.position(), length = b.length() - 1;
    const QTextLayout *layout = b.layout();
    const int inBlock = index - b.firstLineNumber();
    if (layout && inBlock >= 0 && inBlock < layout->lineCount()) {
        const QTextLine l = layout->lineAt(inBlock);
        start = b.position() + l.textStart();
        length = l.textLength();
    }
    QTextCursor c(m_edit->document());
    // The edit block makes removing and inserting a single undo step; the cursor is then at the
    // end of the new text.
    c.beginEditBlock();
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    c.insertText(text);
    c.endEditBlock();
    m_edit->setTextCursor(c);
}

void PlainMemo::beginUpdate()
{
    // A nesting counter: only the outermost begin stops repainting and only the matching end
    // restores it; an extra endUpdate is ignored.
    if (m_updateDepth++ == 0)
        m_edit->viewport()->setUpdatesEnabled(false);
}

void PlainMemo::endUpdate()
{
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        m_edit->viewport()->setUpdatesEnabled(true);
        m_edit->viewport()->update();
    }
}

bool PlainMemo::findText(const FindRequest &request)
{
    if (request.text.isEmpty())
        return false;
    QString needle = request.text;
    // The haystack is the widget's text, where breaks are "\n", so a match index is directly a
    // cursor position.
    needle.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString hay = m_edit->toPlainText();
    const Qt::CaseSensitivity cs = request.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A word boundary is the text's edge, a line break or a separator.
    auto boundary = [&](qsizetype i) { // a line edge or a separator
        return i < 0 || i >= hay.size() || hay[i] == QLatin1Char('\n') || isSeparator(hay[i]);
    };
    auto whole = [&](qsizetype at) { return boundary(at - 1) && boundary(at + needle.size()); };
    const QTextCursor cur = m_edit->textCursor();
    qsizetype at = -1;
    if (request.down) {
        qsizetype from = cur.position();
        // A search down starts at the caret; after a down match the caret sits at the match's end,
        // so the next call finds the following one. A match failing the whole-word test restarts
        // the search one character later.
        while ((at = hay.indexOf(needle, from, cs)) >= 0 && request.wholeWord && !whole(at))
            from = at + 1;
    } else {
        // Upwards: the nearest match that starts before the caret.
        qsizetype from = qsizetype(cur.position()) - 1;
        // lastIndexOf finds the match starting at or before from; a rejected match moves from to
        // just before it.
        while (from >= 0 && (at = hay.lastIndexOf(needle, from, cs)) >= 0 && request.wholeWord && !whole(at))
            from = at - 1;
        // If the whole-word loop ran past the start, at still holds a rejected match and is
        // discarded.
        if (from < 0)
            at = -1;
    }
    if (at < 0)
        return false;
    QTextCursor c(m_edit->document());
    if (request.down) {
        c.setPosition(int(at));
        c.setPosition(int(at + needle.size()), QTextCursor::KeepAnchor);
    } else {
        // Searching up leaves the anchor at the match's end and the caret at its start.
        c.setPosition(int(at + needle.size()));
        c.setPosition(int(at), QTextCursor::KeepAnchor);
    }
    m_edit->setTextCursor(c);
    return true;
}

void PlainMemo::scrollInView() { m_edit->ensureCursorVisible(); }

bool PlainMemo::overwrite() const { return m_edit->overwriteMode(); }

void PlainMemo::setOverwrite(bool on)
{
    m_edit->setOverwriteMode(on);
    applyCaretWidth();
}

void PlainMemo::applyCaretWidth()
{
    // A wide caret shows overwrite mode at a glance.
    if (m_edit->overwriteMode() && (m_options & pmoWideOverwriteCaret))
        m_edit->setCursorWidth(std::max(2, m_edit->fontMetrics().horizontalAdvance(QLatin1Char('M'))));
    else
        m_edit->setCursorWidth(2);
}

void PlainMemo::setTabStops(int columns)
{
    // Tab width in columns, clamped to 1..64, becomes pixels from the space width: 4 columns with
    // a 7-pixel space give 28.
    m_tabStops = std::clamp(columns, 1, 64);
    m_edit->setTabStopDistance(m_tabStops * m_edit->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
}

void PlainMemo::setOptions(MemoOptions options)
{
    m_options = options;
    applyCaretWidth();
}

QFont PlainMemo::font() const { return m_edit->font(); }

void PlainMemo::setFont(const QFont &font)
{
    m_edit->setFont(font);
    m_gutter->setFont(font);
    // Tab distance and caret width both come from font metrics, so both are recomputed; the gutter
    // takes the same font to keep numbers level with the lines.
    setTabStops(m_tabStops);
    applyCaretWidth();
    m_gutter->update();
}

QColor PlainMemo::color() const { return m_edit->palette().color(QPalette::Base); }

void PlainMemo::setColor(const QColor &color)
{
    QPalette p = m_edit->palette();
    // The Base role is the text area's background.
    p.setColor(QPalette::Base, color);
    m_edit->setPalette(p);
}

bool PlainMemo::wordWrap() const { return m_edit->lineWrapMode() != QPlainTextEdit::NoWrap; }
void PlainMemo::setWordWrap(bool on)
{
    m_edit->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void PlainMemo::setPopupMenu(QMenu *menu)
{
    m_popup = menu;
    m_edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_edit, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu is read when the request arrives, so a later setPopupMenu replaces which menu
        // is shown.
        if (m_popup)
            m_popup->exec(m_edit->viewport()->mapToGlobal(pos));
    });
}

bool PlainMemo::handleIndentKey(QKeyEvent *event)
{
    // Only with auto-indent on and no modifier except the keypad one; other keys, and Shift+Enter,
    // go to the base class.
    if (!(m_options & pmoAutoIndent) || event->modifiers() & ~Qt::KeypadModifier)
        return false;
    QTextCursor c = m_edit->textCursor();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The new line starts where the text of the current one starts.
        const QString indent = indentOf(c.block().text().left(c.positionInBlock()));
        c.beginEditBlock();
        c.insertBlock();
        c.insertText(indent);
        c.endEditBlock();
        m_edit->setTextCursor(c);
        m_edit->ensureCursorVisible();
        return true;
    }
    if (event->key() == Qt::Key_Backspace && (m_options & pmoBackIndent) && !c.hasSelection()) {
        // In the leading blanks, Backspace goes back to the previous indent level above.
        const QString before = c.block().text().left(c.positionInBlock());
        // Only when everything before the caret is blank and non-empty; at column 0, plain
        // Backspace runs.
        if (before.isEmpty() || indentOf(before) != before)
            return false;
        const int col = int(before.size());
        int target = 0;
        for (QTextBlock b = c.block().previous(); b.isValid(); b = b.previous()) {
            const QString t = b.text();
            const QString ind = indentOf(t);
            // Blank lines are skipped. With "  a" above "      b" and the caret at column 6, "
            // b" has indent 6, not below 6, so "  a" sets the target to 2 and 4 characters are
            // removed.
            if (ind.size() < t.size() && ind.size() < col) {
                target = int(ind.size());
                break;
            }
        }
        c.setPosition(c.position() - (col - target), QTextCursor::KeepAnchor);
        c.removeSelectedText();
        m_edit->setTextCursor(c);
        return true;
    }
    return false;
}

} // namespace tessaro
