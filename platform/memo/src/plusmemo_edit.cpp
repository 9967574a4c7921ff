// TPlusMemo: editing, undo, clipboard, find, keys and mouse.
#include "plusmemo_p.h"

#include "toolbox/ansi.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>

#include <algorithm>

namespace toolbox {

// Rewrites every line break as CRLF, so a lone CR, a lone LF and a CRLF pair each become one
// "\r\n". For example "a\nb\r\rc\r\n" gives "a\r\nb\r\n\r\nc\r\n", because each of the two CRs
// stands alone.
std::string normalizeBreaks(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // A CR directly followed by LF is one break, so the LF is skipped rather than
            // producing a second "\r\n".
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Returns the position just past `bytes` if they were inserted at `at`, counting only CRLF pairs
// as breaks, so the bytes must already be normalized. For example, at {2,5}, "ab" gives {2,7}, and
// "x\r\nyz" gives one break with lastBreak 1, so the result is {3, 5-1-2} = {3,2}.
TextPos advancePos(TextPos at, std::string_view bytes)
{
    size_t lastBreak = std::string_view::npos;
    int breaks = 0;
    // The next search starts past both bytes of the pair found, so "\r\n\r\n" counts as two
    // breaks.
    for (size_t i = bytes.find("\r\n"); i != std::string_view::npos; i = bytes.find("\r\n", i + 2)) {
        ++breaks;
        lastBreak = i;
    }
    if (breaks == 0)
        return {at.par, at.off + int(bytes.size())};
    return {at.par + breaks, int(bytes.size() - lastBreak - 2)};
}

// ---------------------------------------------------------------------------
// Selection

TextPos TPlusMemo::Impl::clampPos(TextPos p) const
{
    // The paragraph is clamped first because the valid offset range depends on that paragraph's
    // length.
    p.par = std::clamp(p.par, 0, text.paragraphCount() - 1);
    p.off = std::clamp(p.off, 0, text.paragraphLength(p.par));
    return p;
}

TextPos TPlusMemo::Impl::fromOffset(int64_t off) const
{
    // Offsets below zero or past the end of the text land on the start or the end.
    return text.fromAbsolute(std::clamp<int64_t>(off, 0, text.textLength()));
}

void TPlusMemo::Impl::moveCaret(const MemoPlace &to, bool extend)
{
    // Virtual columns survive only when the caret ends up exactly at its paragraph's end. Any
    // earlier offset drops them.
    caret = to;
    caret.pos = clampPos(caret.pos);
    if (caret.pos.off < text.paragraphLength(caret.pos.par))
        caret.virtualCols = 0; // free space exists only past the end
    // Without `extend` the anchor collapses onto the caret, which removes any selection. With it,
    // the old anchor stays and the selection grows or shrinks.
    if (!extend)
        anchor = caret.pos;
    // Closing the open undo step here means typing after any caret move starts a new step instead
    // of merging with typing done elsewhere.
    undo.closeOpen();
}

void TPlusMemo::setSelection(int64_t anchor, int64_t caret)
{
    // Both offsets go through fromOffset, so out-of-range values are clamped. desiredX -1 makes
    // the next vertical move measure a fresh column.
    d->undo.closeOpen();
    d->anchor = d->fromOffset(anchor);
    d->caret = MemoPlace{d->fromOffset(caret), 0, false};
    d->desiredX = -1;
    d->scrollToCaret();
    d->afterCommand();
}

// Selects from the first position to the end of the text. It also hands the selection to the
// primary selection, which keyPressEvent would otherwise do only for Shift keys.
void TPlusMemo::selectAll()
{
    d->undo.closeOpen();
    d->anchor = {0, 0};
    d->caret = MemoPlace{m_text->endPos(), 0, false};
    d->desiredX = -1;
    d->afterCommand();
    d->publishSelection();
}

// ---------------------------------------------------------------------------
// Editing primitives

UndoStep &TPlusMemo::Impl::beginStep(UndoKind kind, bool wordChar)
{
    // An open step of the same kind is reused only while caret and anchor still sit where that
    // step left them and the caret is not in free space. Typing "ab cd" keeps "ab " in one step,
    // since a non-word byte never splits a step. The word byte 'c' after the space starts a new
    // one, so undo removes "cd" first.
    if (UndoStep *s = undo.openStep(kind)) {
        // Typing goes on in the same step unless a new word begins.
        const bool sameSpot = s->after.caret == caret.pos && s->after.anchor == anchor && caret.virtualCols == 0;
        if (sameSpot && !(wordChar && !s->lastWasWord)) {
            s->lastWasWord = wordChar;
            return *s;
        }
    }
    // A fresh step is started with the selection as it stands before this edit.
    UndoStep &s = undo.push(kind, selection());
    s.lastWasWord = wordChar;
    return s;
}

// Deletes [from, to), inserts `bytes` at `from`, and returns the end of the inserted text, or
// `from` if nothing was inserted. The single op stores both parts, and applyStep replays them in
// that same order. A call that changes nothing records no op and leaves the modified flag alone.
TextPos TPlusMemo::Impl::replace(TextPos from, TextPos to, std::string_view bytes)
{
    MemoEditOp op;
    op.at = from;
    // A range with `to` not after `from` deletes nothing, so callers must pass the smaller
    // position first.
    if (from < to)
        op.removed = text.deleteText(from, to);
    TextPos end = from;
    if (!bytes.empty())
        end = text.insertText(from, bytes);
    op.inserted = std::string(bytes);
    if (!op.removed.empty() || !op.inserted.empty()) {
        undo.record(std::move(op));
        q->setModified(true);
        pendingChanged = true;
    }
    return end;
}

// Stores the selection after the edit in the step. The caret is not scrolled into view while
// updateDepth is nonzero.
void TPlusMemo::Impl::finishStep()
{
    undo.finish(selection());
    desiredX = -1;
    if (updateDepth == 0)
        scrollToCaret();
    afterCommand();
}

// Does not begin a step of its own. Callers begin one first so the deletion joins the same undo
// step as what follows.
void TPlusMemo::Impl::deleteSelection()
{
    if (!hasSelection())
        return;
    const TextPos from = selFrom(), to = selTo();
    replace(from, to, {});
    anchor = from;
    // The caret collapses onto the start of the removed range.
    caret = MemoPlace{from, 0, false};
}

// Turns virtual columns into real spaces so that text lands where the caret is drawn. With the
// caret at the end of "ab" and virtualCols 3, it inserts "   " and moves both ends to offset 5.
void TPlusMemo::Impl::padFreeSpace()
{
    if (caret.virtualCols <= 0)
        return;
    const TextPos end = replace(caret.pos, caret.pos, std::string(size_t(caret.virtualCols), ' '));
    caret = MemoPlace{end, 0, false};
    anchor = end;
}

void TPlusMemo::Impl::typeText(std::string_view bytes)
{
    if (!canEdit() || bytes.empty())
        return;
    // Overwrite applies only without a selection. With one, the selected text is replaced as in
    // insert mode.
    const bool over = q->m_overwrite && !hasSelection();
    // The first typed byte decides, through beginStep, whether this starts a new undo step at a
    // word start.
    beginStep(over ? UndoKind::Overtyping : UndoKind::Typing, isWordChar(uint8_t(bytes.front())));
    deleteSelection();
    padFreeSpace();
    const TextPos at = caret.pos;
    TextPos to = at;
    if (over) {
        // Overtyping replaces characters, never the paragraph break.
        to.off = advanceChars(at.par, at.off, charCount(bytes, 0, bytes.size(), text.encoding()));
    }
    const TextPos end = replace(at, to, bytes);
    anchor = end;
    caret = MemoPlace{end, 0, false};
    finishStep();
}

// Columns of a line prefix, tabs advancing to the next tab stop.
static int indentColumns(std::string_view s, int n, int tabStops)
{
    // With tabStops 4, the prefix " \tx" up to n=2 gives col 1 after the space and (1/4+1)*4 = 4
    // after the tab.
    int col = 0;
    for (int i = 0; i < n; ++i)
        col = s[size_t(i)] == '\t' ? (col / tabStops + 1) * tabStops : col + 1;
    return col;
}

void TPlusMemo::Impl::backspace()
{
    if (!canEdit())
        return;
    // A selection is deleted as its own step of kind Other, not merged into a run of backspaces.
    if (hasSelection()) {
        beginStep(UndoKind::Other, false);
        deleteSelection();
        finishStep();
        return;
    }
    if (caret.virtualCols > 0) {
        // In free space the caret only steps back.
        --caret.virtualCols;
        undo.closeOpen();
        afterCommand();
        return;
    }
    const TextPos c = caret.pos;
    // At a paragraph start, the break before it is removed, joining this paragraph onto the
    // previous one. The first paragraph has nothing to join.
    if (c.off == 0) {
        if (c.par == 0)
            return;
        beginStep(UndoKind::BackDeleting, false);
        const TextPos prev{c.par - 1, text.paragraphLength(c.par - 1)};
        replace(prev, c, {});
        anchor = prev;
        caret = MemoPlace{prev, 0, false};
        finishStep();
        return;
    }
    std::string_view t = text.paragraphText(c.par);
    // This is true only when every byte before the caret is a space or a tab.
    const bool inIndent = std::all_of(t.begin(), t.begin() + c.off, [](char ch) { return ch == ' ' || ch == '\t'; });
    if ((q->m_options & pmoBackIndent) && inIndent) {
        // Back to the indentation of the nearest line above that is indented less.
        const int ts = q->m_tabStops;
        const int col = indentColumns(t, c.off, ts);
        int target = 0;
        // At most 10000 paragraphs above are looked at. If none of them is indented less, the
        // target stays at column 0.
        for (int p = c.par - 1, seen = 0; p >= 0 && seen < 10000; --p, ++seen) {
            std::string_view u = text.paragraphText(p);
            size_t ws = u.find_first_not_of(" \t");
            if (ws == std::string_view::npos)
                continue; // blank lines say nothing about indentation
            int ic = indentColumns(u, int(ws), ts);
            if (ic < col) {
                target = ic;
                break;
            }
        }
        // k walks back until the prefix reaches at most the target column, and `pad` spaces make
        // up a tab that overshoots. With tab stop 4 and the line "  \t" with the caret at offset 3
        // (column 4), a target of 3 stops k at 2 (column 2). That range is replaced by one space,
        // so the caret ends at column 3.
        int k = c.off;
        while (k > 0 && indentColumns(t, k, ts) > target)
            --k;
        const int pad = target - indentColumns(t, k, ts);
        beginStep(UndoKind::Other, false);
        const TextPos end = replace({c.par, k}, c, std::string(size_t(pad), ' '));
        anchor = end;
        caret = MemoPlace{end, 0, false};
        finishStep();
        return;
    }
    // Whether the byte before the caret belongs to a word decides how beginStep groups runs of
    // backspaces.
    beginStep(UndoKind::BackDeleting, isWordChar(uint8_t(t[size_t(c.off - 1)])));
    // prevChar steps back one whole character, so a multi-byte character is deleted as a unit.
    const TextPos from{c.par, prevChar(c.par, c.off)};
    replace(from, c, {});
    anchor = from;
    caret = MemoPlace{from, 0, false};
    finishStep();
}

void TPlusMemo::Impl::deleteForward()
{
    if (!canEdit())
        return;
    if (hasSelection()) {
        beginStep(UndoKind::Other, false);
        deleteSelection();
        finishStep();
        return;
    }
    const TextPos c = caret.pos;
    const int L = text.paragraphLength(c.par);
    // Inside the paragraph, the next character is removed. The caret does not move, because the
    // deletion lies after it.
    if (c.off < L) {
        beginStep(UndoKind::Deleting, isWordChar(uint8_t(text.paragraphText(c.par)[size_t(c.off)])));
        replace(c, {c.par, nextChar(c.par, c.off)}, {});
    } else if (c.par + 1 < text.paragraphCount()) {
        // Joining from free space keeps the gap the user sees.
        beginStep(UndoKind::Deleting, false);
        // Here the caret is at the paragraph end. Padding first, then deleting up to {par+1, 0}
        // removes only the break, leaving the padded spaces before the joined text.
        padFreeSpace();
        replace(caret.pos, {caret.pos.par + 1, 0}, {});
    } else {
        // At the end of the last paragraph there is nothing to delete, and no step is finished.
        return;
    }
    // The anchor follows the caret, which padFreeSpace may have moved.
    anchor = caret.pos;
    finishStep();
}

void TPlusMemo::Impl::newLine()
{
    if (!canEdit())
        return;
    beginStep(UndoKind::Other, false);
    // With a selection, the new paragraph replaces it, and the caret is then at the selection's
    // start.
    deleteSelection();
    std::string ins = "\r\n";
    if (q->m_options & pmoAutoIndent) {
        std::string_view t = text.paragraphText(caret.pos.par);
        size_t n = 0;
        // Only whitespace before the caret is copied. On "    foo" with the caret at offset 2, the
        // new line starts with two spaces.
        while (n < size_t(caret.pos.off) && (t[n] == ' ' || t[n] == '\t'))
            ++n;
        ins.append(t.substr(0, n));
    }
    const TextPos end = replace(caret.pos, caret.pos, ins);
    anchor = end;
    caret = MemoPlace{end, 0, false};
    finishStep();
}

// Public insertion that replaces the selection and normalizes line breaks, so the stored text only
// ever holds CRLF breaks.
void TPlusMemo::insertText(std::string_view bytes)
{
    if (!d->canEdit())
        return;
    d->beginStep(UndoKind::Other, false);
    d->deleteSelection();
    d->padFreeSpace();
    // Breaks are normalized before insertion because advancePos, used by undo, counts only CRLF
    // pairs.
    const TextPos end = d->replace(d->caret.pos, d->caret.pos, normalizeBreaks(bytes));
    d->anchor = end;
    d->caret = MemoPlace{end, 0, false};
    d->finishStep();
}

// Deletes the selected text as one undo step. Without a selection, or when editing is not allowed,
// nothing happens.
void TPlusMemo::clearSelection()
{
    if (!d->canEdit() || !d->hasSelection())
        return;
    d->beginStep(UndoKind::Other, false);
    d->deleteSelection();
    d->finishStep();
}

// ---------------------------------------------------------------------------
// Undo and redo

void TPlusMemo::Impl::applyStep(UndoStep &s, bool forward)
{
    // Redo replays ops in recorded order, each deleting its removed bytes and then inserting its
    // new ones. Each op's `at` refers to the text as the previous ops left it.
    if (forward) {
        for (const MemoEditOp &op : s.ops) {
            if (!op.removed.empty())
                text.deleteText(op.at, advancePos(op.at, op.removed));
            if (!op.inserted.empty())
                text.insertText(op.at, op.inserted);
        }
    } else {
        // Undo walks the ops backwards and inverts each one: it removes what was inserted, then
        // puts back what was removed. The end of each range comes from advancePos over the stored
        // bytes.
        for (auto it = s.ops.rbegin(); it != s.ops.rend(); ++it) {
            if (!it->inserted.empty())
                text.deleteText(it->at, advancePos(it->at, it->inserted));
            if (!it->removed.empty())
                text.insertText(it->at, it->removed);
        }
    }
    const MemoSelection &sel = forward ? s.after : s.before;
    anchor = clampPos(sel.anchor);
    // Saved positions are clamped, and the virtual columns saved with the selection are restored
    // too.
    caret = MemoPlace{clampPos(sel.caret), sel.virtualCols, false};
    desiredX = -1;
    // The memo is marked modified after undo as well as redo.
    q->setModified(true);
    pendingChanged = true;
    scrollToCaret();
    afterCommand();
}

void TPlusMemo::undo()
{
    if (!d->canEdit() || !d->undo.canUndo())
        return;
    // The step is applied backwards and then moved to the redo side.
    UndoStep s = d->undo.takeUndo();
    d->applyStep(s, false);
    d->undo.pushRedo(std::move(s));
}

void TPlusMemo::redo()
{
    if (!d->canEdit() || !d->undo.canRedo())
        return;
    // The step is replayed forwards and handed back to the undo side through pushUndoKeepRedo
    // rather than push.
    UndoStep s = d->undo.takeRedo();
    d->applyStep(s, true);
    d->undo.pushUndoKeepRedo(std::move(s));
}

// ---------------------------------------------------------------------------
// Clipboard, primary selection, drag and drop

namespace {

// The MIME type that marks a drag of a memo's own selection; its data names
// the memo, so that a drop back into it moves its bytes as they are.
const QString kMemoDragType = QStringLiteral("application/x-toolbox-memo-drag");

// The widget's address as decimal bytes. It tells memos of this process apart, nothing more.
QByteArray memoId(const TPlusMemo *memo) { return QByteArray::number(quintptr(memo)); }

// Where the platform has no primary selection (not X11), the memos of the
// program share one, so that a middle click still pastes what was selected.
QString &sharedPrimary()
{
    // One function-local static, so every memo of the program reads and writes the same string.
    static QString text;
    return text;
}

void setPrimaryText(const QString &text)
{
    // On platforms where the clipboard supports a selection mode, the real primary selection is
    // used instead of the shared string.
    QClipboard *cb = QGuiApplication::clipboard();
    if (cb->supportsSelection())
        cb->setText(text, QClipboard::Selection);
    else
        sharedPrimary() = text;
}

QString primaryText()
{
    QClipboard *cb = QGuiApplication::clipboard();
    return cb->supportsSelection() ? cb->text(QClipboard::Selection) : sharedPrimary();
}

} // namespace

QString TPlusMemo::Impl::toQString(std::string_view bytes) const { return q->toQString(bytes); }

QString TPlusMemo::Impl::selectionForExport() const
{
    // Line breaks become plain LF in anything handed to the clipboard or to a drag.
    QString t = toQString(q->selText());
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

void TPlusMemo::Impl::publishSelection()
{
    // An unchanged range is not written again, so the selection clipboard is not rewritten on
    // every Shift key or mouse release. With no selection, nothing is published and the previous
    // primary text stays.
    if (!hasSelection() || (anchor == publishedAnchor && caret.pos == publishedCaret))
        return;
    publishedAnchor = anchor;
    publishedCaret = caret.pos;
    setPrimaryText(selectionForExport());
}

void TPlusMemo::copyToClipboard() const
{
    // Copying with no selection leaves the clipboard as it was.
    if (d->hasSelection())
        QGuiApplication::clipboard()->setText(d->selectionForExport());
}

void TPlusMemo::cutToClipboard()
{
    if (!d->canEdit() || !d->hasSelection())
        return;
    // Copy first and then delete as one undo step, so undo restores the text while the clipboard
    // keeps it.
    copyToClipboard();
    clearSelection();
}

bool TPlusMemo::canPaste() const
{
    const QMimeData *m = QGuiApplication::clipboard()->mimeData();
    return m && m->hasText();
}

void TPlusMemo::pasteFromClipboard()
{
    if (!d->canEdit() || !canPaste())
        return;
    const QString t = QGuiApplication::clipboard()->text();
    std::string bytes;
    // Empty clipboard text, or text that encodeText reports it cannot convert, inserts nothing.
    if (t.isEmpty() || !encodeText(t, bytes))
        return;
    // insertText normalizes the pasted breaks and replaces any selection.
    insertText(bytes);
}

QMimeData *TPlusMemo::createSelectionMimeData() const
{
    // Carries the text plus this memo's id. dropEvent compares the id to recognize a drop back
    // into the same memo.
    auto *m = new QMimeData;
    m->setText(d->selectionForExport());
    m->setData(kMemoDragType, memoId(this));
    return m;
}

void TPlusMemo::setDragRunner(DragRunner runner) { d->dragRunner = std::move(runner); }

// Inserts at `at` as one step and leaves the inserted text selected, with the anchor at its start
// and the caret at its end.
void TPlusMemo::Impl::insertAt(TextPos at, std::string_view bytes)
{
    beginStep(UndoKind::Other, false);
    const TextPos end = replace(at, at, bytes);
    anchor = at;
    caret = MemoPlace{end, 0, false};
    finishStep();
}

void TPlusMemo::Impl::startDrag()
{
    // Clearing these first means the mouse events delivered during the drag do not extend a
    // selection.
    dragCandidate = false;
    dragging = false;
    autoScrollTimer.stop();
    // The range is captured before the drag runs, since a drop back into this memo changes the
    // selection.
    const TextPos from = selFrom(), to = selTo();
    auto *drag = new QDrag(q);
    drag->setMimeData(q->createSelectionMimeData());
    internalDropDone = false;
    const Qt::DropAction action =
        dragRunner ? dragRunner(*drag) : drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    drag->deleteLater();
    // Moved into another program or another memo: the text leaves this one.
    if (action == Qt::MoveAction && !internalDropDone && canEdit() && from < to) {
        beginStep(UndoKind::Other, false);
        replace(from, to, {});
        anchor = from;
        caret = MemoPlace{from, 0, false};
        finishStep();
    }
    internalDropDone = false;
}

void TPlusMemo::dragEnterEvent(QDragEnterEvent *e)
{
    // Read-only memos and data without text refuse the drag, so no drop indicator is shown.
    if (m_readOnly || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
}

void TPlusMemo::dragMoveEvent(QDragMoveEvent *e)
{
    if (m_readOnly || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    // The drop position is drawn as an indicator. Virtual columns are dropped because a drop never
    // goes into free space.
    d->dropPlace = d->hitTest(e->position().toPoint());
    d->dropPlace.virtualCols = 0;
    d->dropShown = true;
    viewport()->update();
    e->acceptProposedAction();
}

void TPlusMemo::dragLeaveEvent(QDragLeaveEvent *e)
{
    d->dropShown = false;
    viewport()->update();
    e->accept();
}

void TPlusMemo::dropEvent(QDropEvent *e)
{
    d->dropShown = false;
    viewport()->update();
    const QMimeData *m = e->mimeData();
    if (m_readOnly || !m->hasText()) {
        e->ignore();
        return;
    }
    // A drag counts as this memo's own only if it carries this memo's id and the selection still
    // exists.
    const bool own = m->data(kMemoDragType) == memoId(this) && d->hasSelection();
    std::string dropped;
    // Foreign text that encodeText cannot convert is refused, so the source keeps its text.
    if (!own && !encodeText(m->text(), dropped)) {
        e->ignore();
        return;
    }
    MemoPlace place = d->hitTest(e->position().toPoint());
    const TextPos at = d->clampPos(place.pos);
    // The window system turns Ctrl into a copy; a drag of ours offers a move otherwise.
    const bool copy = (e->modifiers() & Qt::ControlModifier) || e->dropAction() == Qt::CopyAction;
    if (own) {
        // Our own selection: its bytes as they are, moved or copied.
        const TextPos from = d->selFrom(), to = d->selTo();
        // The selection's stored bytes are used, not the exported text, so CRLF breaks and bytes
        // stay exactly as they were.
        const std::string bytes = m_text->textBetween(from, to);
        if (copy) {
            d->insertAt(at, bytes);
            e->setDropAction(Qt::CopyAction);
        } else if (at >= from && at <= to) {
            // Dropped onto itself: nothing moves.
            e->setDropAction(Qt::IgnoreAction);
        } else {
            // A target after the selection gets the insert first and the delete second, so `at` is
            // not shifted by the deletion, and dropAbs is then reduced by the length. With a
            // selection from 2 to 5 dropped at 10, the text ends up at 7 to 10. A target before
            // the selection is not shifted by deleting first.
            const int64_t len = m_text->absolute(to) - m_text->absolute(from);
            int64_t dropAbs = m_text->absolute(at);
            d->beginStep(UndoKind::Other, false);
            if (at > to) {
                d->replace(at, at, bytes);
                d->replace(from, to, {});
                dropAbs -= len;
            } else {
                d->replace(from, to, {});
                d->replace(at, at, bytes);
            }
            // The moved text ends up selected. Both replaces belong to one undo step.
            d->anchor = m_text->fromAbsolute(dropAbs);
            d->caret = MemoPlace{m_text->fromAbsolute(dropAbs + len), 0, false};
            d->finishStep();
            e->setDropAction(Qt::MoveAction);
        }
        // startDrag, running in this same memo, reads this flag after the drag ends and skips its
        // own deletion.
        d->internalDropDone = true;
        e->accept();
        return;
    }
    // Foreign text is normalized to CRLF breaks before it is inserted and selected.
    const std::string bytes = normalizeBreaks(dropped);
    if (!bytes.empty())
        d->insertAt(at, bytes);
    e->accept();
    setFocus(Qt::MouseFocusReason);
}

// ---------------------------------------------------------------------------
// Words and find

bool TPlusMemo::Impl::isSeparator(uint8_t c) const
{
    // A byte is a separator only if it appears in m_separators.
    return q->m_separators.find(char(c)) != std::string::npos;
}

bool TPlusMemo::Impl::isWordChar(uint8_t c) const
{
    // ASCII digits, letters and underscore count as word bytes in either encoding.
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
        return true;
    // In UTF-8 every byte of a multi-byte character does, so that a word
    // never ends inside a character.
    if (c >= 0x80 && utf8())
        return true;
    // Letters of Windows-1252.
    return (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A ||
           c == 0x9C || c == 0x9E || c == 0x9F;
}

// Finds the word around `at` within its paragraph. On "foo bar", offset 3 (the space) selects
// "foo" because the byte before belongs to a word. The end offset 7 is clamped to 6 and selects
// "bar".
void TPlusMemo::Impl::wordBounds(TextPos at, TextPos &from, TextPos &to) const
{
    std::string_view t = text.paragraphText(at.par);
    const int L = int(t.size());
    from = to = at;
    if (L == 0)
        return;
    const bool large = q->m_options & pmoLargeWordSelect;
    auto inWord = [&](int i) {
        uint8_t c = uint8_t(t[size_t(i)]);
        // In large mode a word is any run without separators, spaces or tabs, so punctuation not
        // listed as a separator stays inside the word.
        return large ? !isSeparator(c) && c != ' ' && c != '\t' : isWordChar(c);
    };
    int i = std::min(at.off, L - 1);
    if (!inWord(i)) {
        if (i > 0 && inWord(i - 1)) {
            --i; // just after a word: that word
        } else {
            from.off = i;
            to.off = i + 1; // a lone separator selects itself
            return;
        }
    }
    int a = i, b = i + 1;
    while (a > 0 && inWord(a - 1))
        --a;
    while (b < L && inWord(b))
        ++b;
    from.off = a;
    to.off = b;
}

bool TPlusMemo::Impl::find(std::string_view what, const MemoFindOptions &o)
{
    if (what.empty())
        return false;
    // The pattern as lines; a match of several lines spans paragraph breaks.
    std::vector<std::string> pat;
    {
        // "ab\ncd" becomes the lines {"ab", "cd"}. A pattern ending in a break ends with an empty
        // line, which matches at the start of the following paragraph.
        const std::string norm = normalizeBreaks(what);
        size_t s = 0;
        for (;;) {
            size_t e = norm.find("\r\n", s);
            pat.emplace_back(norm.substr(s, e == std::string::npos ? std::string::npos : e - s));
            if (e == std::string::npos)
                break;
            s = e + 2;
        }
    }
    const auto &up = ansiUpperTable();
    const bool mc = o.matchCase;
    const bool u8 = utf8();
    const TextEncoding enc = text.encoding();
    auto same = [&](std::string_view a, std::string_view b) {
        // Lengths are compared in bytes, so in UTF-8 two characters whose encodings differ in
        // length never match, even if they fold alike.
        if (a.size() != b.size())
            return false;
        if (mc)
            return a == b;
        if (!u8) {
            for (size_t i = 0; i < a.size(); ++i)
                if (up[uint8_t(a[i])] != up[uint8_t(b[i])])
                    return false;
            return true;
        }
        // UTF-8: ASCII by the table, other characters by Unicode case folding.
        for (size_t i = 0; i < a.size();) {
            const uint8_t ca = uint8_t(a[i]), cb = uint8_t(b[i]);
            // Mixed ASCII and non-ASCII bytes never match, because the table compares only ASCII
            // pairs here.
            if (ca < 0x80 || cb < 0x80) {
                if (ca >= 0x80 || cb >= 0x80 || up[ca] != up[cb])
                    return false;
                ++i;
                continue;
            }
            int la, lb;
            const char32_t xa = charAt(a, i, enc, &la), xb = charAt(b, i, enc, &lb);
            // Characters of equal byte length match when they are equal or their case-folded
            // values are equal.
            if (la != lb || (xa != xb && QChar::toCaseFolded(xa) != QChar::toCaseFolded(xb)))
                return false;
            i += size_t(la);
        }
        return true;
    };
    const int n = text.paragraphCount();
    const int lines = int(pat.size());
    // Whether the pattern matches at (p, off); the match's end goes to `end`.
    auto matchAt = [&](int p, int off, TextPos &end) {
        std::string_view t = text.paragraphText(p);
        if (lines == 1) {
            // The bound check keeps the substring inside the paragraph before comparing.
            if (off + pat[0].size() > t.size() || !same(t.substr(size_t(off), pat[0].size()), pat[0]))
                return false;
            end = {p, off + int(pat[0].size())};
        } else {
            // A match over several lines needs the first pattern line to be exactly the tail of
            // paragraph p, every middle line a whole paragraph, and the last line a prefix of
            // paragraph p+lines-1.
            if (p + lines > n || size_t(off) + pat[0].size() != t.size() || !same(t.substr(size_t(off)), pat[0]))
                return false;
            for (int k = 1; k + 1 < lines; ++k)
                if (!same(text.paragraphText(p + k), pat[size_t(k)]))
                    return false;
            std::string_view last = text.paragraphText(p + lines - 1);
            const std::string &lp = pat.back();
            if (lp.size() > last.size() || !same(last.substr(0, lp.size()), lp))
                return false;
            end = {p + lines - 1, int(lp.size())};
        }
        // Whole-word matching tests the neighbouring bytes with isSeparator, not isWordChar. A
        // space bounds a word only if it is in m_separators, while the start and end of a
        // paragraph always count as bounds.
        if (o.wholeWord) {
            if (off > 0 && !isSeparator(uint8_t(t[size_t(off - 1)])))
                return false;
            std::string_view et = text.paragraphText(end.par);
            if (size_t(end.off) < et.size() && !isSeparator(uint8_t(et[size_t(end.off)])))
                return false;
        }
        return true;
    };
    const uint8_t first0 = pat[0].empty() ? 0 : uint8_t(pat[0][0]);
    // A cheap test of the first byte before the full comparison. A non-ASCII lead byte in UTF-8
    // lets any non-ASCII byte through, since case folding may change the lead byte.
    auto firstFits = [&](uint8_t c) {
        if (pat[0].empty())
            return true;
        if (mc)
            return c == first0;
        if (u8 && first0 >= 0x80)
            return c >= 0x80; // a character of several bytes: `same` folds it
        return up[c] == up[first0];
    };

    const TextPos from = caret.pos;
    TextPos mStart, mEnd;
    bool found = false;
    if (o.forward) {
        for (int p = from.par; p < n && !found; ++p) {
            std::string_view t = text.paragraphText(p);
            // The search starts at the caret offset in its own paragraph and at 0 in later ones.
            const int start = p == from.par ? from.off : 0;
            if (lines > 1) {
                // A multi-line match can only start where the first pattern line fills the
                // paragraph's tail, so each paragraph has one candidate offset.
                const int off = int(t.size()) - int(pat[0].size());
                if (off >= start && matchAt(p, off, mEnd)) {
                    mStart = {p, off};
                    found = true;
                }
                continue;
            }
            const int last = int(t.size()) - int(pat[0].size());
            // When the pattern line is longer than the paragraph, `last` is negative and the loop
            // does not run.
            for (int off = start; off <= last; ++off) {
                if (firstFits(uint8_t(t[size_t(off)])) && matchAt(p, off, mEnd)) {
                    mStart = {p, off};
                    found = true;
                    break;
                }
            }
        }
    } else {
        // Backwards: the match must end at or before the caret.
        for (int p = from.par; p >= 0 && !found; --p) {
            std::string_view t = text.paragraphText(p);
            if (lines > 1) {
                const int off = int(t.size()) - int(pat[0].size());
                // Besides starting in paragraph p, a multi-line match must end no later than the
                // caret.
                if (off >= 0 && p + lines - 1 <= from.par && matchAt(p, off, mEnd) && mEnd <= from) {
                    mStart = {p, off};
                    found = true;
                }
                continue;
            }
            int off = int(t.size()) - int(pat[0].size());
            // In the caret's paragraph, the start is limited so that a single-line match ends at
            // or before the caret.
            if (p == from.par)
                off = std::min(off, from.off - int(pat[0].size()));
            for (; off >= 0; --off) {
                if (firstFits(uint8_t(t[size_t(off)])) && matchAt(p, off, mEnd)) {
                    mStart = {p, off};
                    found = true;
                    break;
                }
            }
        }
    }
    if (!found)
        return false;
    undo.closeOpen();
    // A forward search leaves the caret at the match end, a backward one at its start, so
    // repeating the search moves on past the current match.
    anchor = o.forward ? mStart : mEnd;
    caret = MemoPlace{o.forward ? mEnd : mStart, 0, false};
    desiredX = -1;
    // Show the start of the match too when it fits.
    MemoPlace other{anchor, 0, false};
    // Scrolling to the other end first and then to the caret leaves the caret visible, and the
    // start of the match visible too when both fit.
    std::swap(caret, other);
    scrollToCaret();
    std::swap(caret, other);
    scrollToCaret();
    afterCommand();
    return true;
}

bool TPlusMemo::findText(std::string_view what, const MemoFindOptions &options) { return d->find(what, options); }

// ---------------------------------------------------------------------------
// Keys

void TPlusMemo::Impl::verticalMove(int lines, bool extend)
{
    // The first of a run of vertical moves records the caret's x. Later moves reuse it, so
    // crossing a short line does not lose the column.
    if (desiredX < 0)
        desiredX = caretX(caret);
    // Moves count display lines, clamped to the first and last line of the layout.
    const int line = std::clamp(displayLineOf(caret) + lines, 0, std::max(0, layout.totalLines() - 1));
    const double keep = desiredX;
    moveCaret(placeForLine(line, desiredX), extend);
    desiredX = keep;
}

bool TPlusMemo::Impl::handleKey(QKeyEvent *e)
{
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & (Qt::AltModifier | Qt::MetaModifier);

    // Standard shortcuts are checked before the Alt test, so they work whatever modifiers the
    // platform binds to them.
    if (e == QKeySequence::Copy) {
        q->copyToClipboard();
        return true;
    }
    if (e == QKeySequence::Cut) {
        q->cutToClipboard();
        return true;
    }
    if (e == QKeySequence::Paste) {
        q->pasteFromClipboard();
        return true;
    }
    if (e == QKeySequence::Undo) {
        q->undo();
        return true;
    }
    if (e == QKeySequence::Redo) {
        q->redo();
        return true;
    }
    if (e == QKeySequence::SelectAll) {
        q->selectAll();
        return true;
    }
    // Any other combination with Alt or Meta goes to the base class untouched.
    if (alt)
        return false;

    const int key = e->key();
    MemoPlace p = caret;
    const int L = text.paragraphLength(p.pos.par);
    auto finishMove = [&](bool keepX) {
        const double x = desiredX;
        moveCaret(p, shift);
        desiredX = keepX ? x : -1;
        scrollToCaret();
        afterCommand();
    };
    // Gives the display-line bounds within a wrapped paragraph. The last display line ends at the
    // paragraph length, any other one at the next line's start.
    auto lineBounds = [&](int &from, int &to, bool &last) {
        std::vector<int> starts;
        layout.lineStarts(p.pos.par, starts);
        const int sub = subOf(p, starts);
        from = starts[size_t(sub)];
        last = size_t(sub) + 1 == starts.size();
        to = last ? L : starts[size_t(sub) + 1];
    };

    switch (key) {
    case Qt::Key_Left:
        // Left without Shift on a selection only collapses it to its start. Ctrl still moves by
        // words.
        if (!shift && hasSelection() && !ctrl) {
            p = MemoPlace{selFrom(), 0, false};
        } else if (p.virtualCols > 0) {
            --p.virtualCols;
        } else if (ctrl) {
            std::string_view t = text.paragraphText(p.pos.par);
            int i = p.pos.off;
            if (i == 0 && p.pos.par > 0) {
                p.pos = {p.pos.par - 1, text.paragraphLength(p.pos.par - 1)};
            } else {
                // First non-word bytes and then word bytes are skipped, landing at the start of
                // the previous word. Since every UTF-8 byte above 0x7F counts as a word byte, this
                // never stops inside a character.
                while (i > 0 && !isWordChar(uint8_t(t[size_t(i - 1)])))
                    --i;
                while (i > 0 && isWordChar(uint8_t(t[size_t(i - 1)])))
                    --i;
                p.pos.off = i;
            }
        } else if (p.pos.off > 0) {
            p.pos.off = prevChar(p.pos.par, p.pos.off);
        } else if (p.pos.par > 0) {
            p.pos = {p.pos.par - 1, text.paragraphLength(p.pos.par - 1)};
        }
        p.atLineEnd = false;
        finishMove(false);
        return true;
    case Qt::Key_Right:
        if (!shift && hasSelection() && !ctrl) {
            p = MemoPlace{selTo(), 0, false};
        } else if (ctrl) {
            std::string_view t = text.paragraphText(p.pos.par);
            int i = p.pos.off;
            if (i >= L && p.pos.par + 1 < text.paragraphCount()) {
                p.pos = {p.pos.par + 1, 0};
            } else {
                // Skips the rest of the current word and then the gap, landing at the start of the
                // next word.
                while (i < L && isWordChar(uint8_t(t[size_t(i)])))
                    ++i;
                while (i < L && !isWordChar(uint8_t(t[size_t(i)])))
                    ++i;
                p.pos.off = i;
            }
            p.virtualCols = 0;
        } else if (p.pos.off < L) {
            p.pos.off = nextChar(p.pos.par, p.pos.off);
        } else if (q->m_options & pmoWrapCaret) {
            // Into free space, up to the wrap edge.
            if (!layout.wrapping() || caretX(p) + 2 * layout.cellWidth() <= layout.wrapWidth())
                ++p.virtualCols;
        } else if (p.pos.par + 1 < text.paragraphCount()) {
            p.pos = {p.pos.par + 1, 0};
        }
        p.atLineEnd = false;
        finishMove(false);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (ctrl) {
            // Ctrl+Up and Ctrl+Down scroll the view by one line and leave the caret where it is.
            setTopLine(firstVisibleLine() + (key == Qt::Key_Up ? -1 : 1));
            syncScrollBars();
            viewUpdate();
            return true;
        }
        verticalMove(key == Qt::Key_Up ? -1 : 1, shift);
        scrollToCaret();
        afterCommand();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // A page is one line fewer than the fully visible lines, and at least one, so one line
        // stays in view. The view and the caret move by the same count.
        const int page = std::max(1, fullyVisibleLines() - 1) * (key == Qt::Key_PageUp ? -1 : 1);
        setTopLine(firstVisibleLine() + page);
        verticalMove(page, shift);
        scrollToCaret();
        afterCommand();
        return true;
    }
    case Qt::Key_Home:
        if (ctrl) {
            p = MemoPlace{};
        } else {
            int from, to;
            bool last;
            lineBounds(from, to, last);
            p = MemoPlace{{p.pos.par, from}, 0, false};
        }
        finishMove(false);
        return true;
    case Qt::Key_End:
        if (ctrl) {
            p = MemoPlace{text.endPos(), 0, false};
        } else {
            int from, to;
            bool last;
            lineBounds(from, to, last);
            // The end of a display line that is not the paragraph's last has the same offset as
            // the next line's start. The flag asks for the caret to be shown at this line's end.
            p = MemoPlace{{p.pos.par, to}, 0, !last};
        }
        finishMove(false);
        return true;
    case Qt::Key_Backspace:
        // Ctrl+Backspace with no selection first selects back to the start of the word.
        // backspace() then deletes it through its selection branch as one step.
        if (ctrl && !hasSelection() && canEdit() && caret.virtualCols == 0 && caret.pos.off > 0) {
            // Ctrl+Backspace: the word before the caret.
            std::string_view t = text.paragraphText(caret.pos.par);
            int i = caret.pos.off;
            while (i > 0 && !isWordChar(uint8_t(t[size_t(i - 1)])))
                --i;
            while (i > 0 && isWordChar(uint8_t(t[size_t(i - 1)])))
                --i;
            anchor = {caret.pos.par, i};
        }
        backspace();
        return true;
    case Qt::Key_Delete:
        // Ctrl+Delete removes only a selection and does nothing without one.
        if (ctrl)
            q->clearSelection();
        else
            deleteForward();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        newLine();
        return true;
    case Qt::Key_Tab:
        // Ctrl+Tab is not handled here and goes on to the base class.
        if (ctrl)
            return false;
        typeText("\t");
        return true;
    case Qt::Key_Backtab:
        // Shift+Tab is consumed and does nothing.
        return true;
    case Qt::Key_Insert:
        if (!shift && !ctrl && (q->m_options & pmoInsertKeyActive)) {
            q->setOverwrite(!q->m_overwrite);
            return true;
        }
        return false;
    default:
        break;
    }
    // Other Ctrl combinations are never typed.
    if (ctrl)
        return false;
    const QString t = e->text();
    if (t.isEmpty())
        return false;
    // Text with any control character, or DEL, is refused as a whole.
    for (QChar c : t)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    std::string bytes;
    // A key whose text encodeText cannot convert is still consumed, but types nothing.
    if (q->encodeText(t, bytes))
        typeText(bytes);
    return true;
}

void TPlusMemo::keyPressEvent(QKeyEvent *e)
{
    if (d->handleKey(e)) {
        e->accept();
        // Shift keys and Select All publish the resulting selection as the primary selection.
        if ((e->modifiers() & Qt::ShiftModifier) || e == QKeySequence::SelectAll)
            d->publishSelection();
    } else {
        QAbstractScrollArea::keyPressEvent(e);
    }
}

bool TPlusMemo::event(QEvent *e)
{
    if (e->type() == QEvent::Show) {
        // The base class handles the show first, and only then is the width change handled.
        const bool r = QAbstractScrollArea::event(e);
        d->widthChanged();
        return r;
    }
    if (e->type() == QEvent::ShortcutOverride) {
        // Keys that type or move the caret belong to the memo even when a
        // window shortcut uses them; Ins and Ctrl combinations do not.
        auto *ke = static_cast<QKeyEvent *>(e);
        // Shift and keypad are ignored, so Shift+arrows and keypad keys are claimed like plain
        // keys.
        const Qt::KeyboardModifiers m = ke->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (m == Qt::NoModifier) {
            switch (ke->key()) {
            case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
            case Qt::Key_Home: case Qt::Key_End: case Qt::Key_PageUp: case Qt::Key_PageDown:
            case Qt::Key_Backspace: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Tab:
                // Accepting the override delivers the key as a key press to this widget instead of
                // firing a window shortcut.
                e->accept();
                return true;
            case Qt::Key_Delete:
                // Shift+Delete is not claimed and stays available to a shortcut.
                if (!(ke->modifiers() & Qt::ShiftModifier)) {
                    e->accept();
                    return true;
                }
                break;
            default:
                if (!ke->text().isEmpty() && ke->text().at(0).unicode() >= 0x20 && ke->text().at(0).unicode() != 0x7F) {
                    e->accept();
                    return true;
                }
            }
        }
    }
    return QAbstractScrollArea::event(e);
}

void TPlusMemo::inputMethodEvent(QInputMethodEvent *e)
{
    std::string bytes;
    // Only the committed string is typed. An empty commit, or one encodeText cannot convert,
    // changes nothing.
    if (!e->commitString().isEmpty() && encodeText(e->commitString(), bytes))
        d->typeText(bytes);
    e->accept();
}

QVariant TPlusMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Input methods place their window at the caret and may read the line.
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImCursorRectangle:
        return d->caretRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: {
        // In UTF-16 units of the surrounding text.
        const TextPos at = query == Qt::ImAnchorPosition && d->anchor.par == d->caret.pos.par ? d->anchor : d->caret.pos;
        // The byte prefix is converted to get its length in UTF-16 units.
        return int(toQString(m_text->paragraphText(at.par).substr(0, size_t(at.off))).size());
    }
    case Qt::ImSurroundingText:
        return toQString(m_text->paragraphText(d->caret.pos.par));
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---------------------------------------------------------------------------
// Mouse

void TPlusMemo::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::MiddleButton && d->canEdit()) {
        // Pastes the primary selection where the click is, as X11 programs do.
        const QString t = primaryText();
        std::string bytes;
        if (!t.isEmpty() && encodeText(t, bytes)) {
            MemoPlace p = d->hitTest(e->position().toPoint());
            p.virtualCols = 0;
            // The caret moves without extending, which drops any selection, so the paste inserts
            // rather than replaces.
            d->moveCaret(p, false);
            insertText(bytes);
        }
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const MemoPlace p = d->hitTest(e->position().toPoint());
    d->dragCandidate = false;
    // A press inside the selection becomes a drag candidate, except with Shift, in free space, or
    // while a third click of a triple click is still possible.
    if (d->hasSelection() && !(e->modifiers() & Qt::ShiftModifier) && p.virtualCols == 0 && p.pos >= d->selFrom() &&
        p.pos < d->selTo() && !(d->lastDoubleClick.isValid() && d->lastDoubleClick.elapsed() < QApplication::doubleClickInterval())) {
        // Inside the selection: a drag may follow; a plain click places the caret on release.
        d->dragCandidate = true;
        d->pressPos = e->position().toPoint();
        return;
    }
    // A third click counts only within the double-click interval and within the drag distance of
    // the double click.
    if (d->lastDoubleClick.isValid() && d->lastDoubleClick.elapsed() < QApplication::doubleClickInterval() &&
        (e->position().toPoint() - d->lastDoubleClickPos).manhattanLength() < QApplication::startDragDistance() &&
        !(e->modifiers() & Qt::ShiftModifier)) {
        // A third click selects the whole line, its break included.
        d->lastDoubleClick.invalidate();
        d->undo.closeOpen();
        const int par = p.pos.par;
        d->anchor = {par, 0};
        // The last paragraph has no break to include, so the selection ends at its text's end.
        d->caret = MemoPlace{par + 1 < m_text->paragraphCount() ? TextPos{par + 1, 0} : TextPos{par, m_text->paragraphLength(par)},
                             0, false};
        d->dragging = false;
        d->afterCommand();
        d->publishSelection();
        return;
    }
    // Shift extends the selection from the old anchor.
    d->moveCaret(p, e->modifiers() & Qt::ShiftModifier);
    d->desiredX = -1;
    d->dragging = true;
    d->wordDrag = false;
    d->lastMouse = e->position().toPoint();
    d->scrollToCaret();
    d->afterCommand();
}

void TPlusMemo::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (d->dragCandidate) {
        // The drag starts only once the left button is held and the pointer has moved the
        // platform's drag distance from the press.
        if ((e->buttons() & Qt::LeftButton) && (pos - d->pressPos).manhattanLength() >= QApplication::startDragDistance())
            d->startDrag();
        return;
    }
    if (!d->dragging) {
        // Highlight states may ask for a cursor of their own.
        const MemoPlace p = d->hitTest(pos);
        int cur = 0;
        // Only a character under the pointer supplies a cursor from its highlight state. Free
        // space and paragraph ends keep the I-beam.
        if (p.pos.off < m_text->paragraphLength(p.pos.par))
            cur = m_text->stateAtChar(p.pos.par, p.pos.off).Cursor;
        Qt::CursorShape shape = Qt::IBeamCursor;
        switch (cur) {
        case -2: shape = Qt::ArrowCursor; break;
        case -3: shape = Qt::CrossCursor; break;
        case -11: shape = Qt::WaitCursor; break;
        case -19: shape = Qt::BusyCursor; break;
        case -21: shape = Qt::PointingHandCursor; break;
        // Any other value keeps the I-beam.
        default: break;
        }
        if (viewport()->cursor().shape() != shape)
            viewport()->setCursor(shape);
        return;
    }
    d->lastMouse = pos;
    MemoPlace p = d->hitTest(pos);
    if (d->wordDrag) {
        TextPos f, t;
        d->wordBounds(p.pos, f, t);
        // Dragging before the double-clicked word anchors at that word's end and puts the caret at
        // the start of the word under the pointer. Otherwise the anchor is the word's start, and
        // the caret goes to the later of the current word's end and the original word's end.
        if (p.pos < d->wordFrom) {
            d->anchor = d->wordTo;
            d->caret = MemoPlace{f, 0, false};
        } else {
            d->anchor = d->wordFrom;
            d->caret = MemoPlace{std::max(t, d->wordTo), 0, false};
        }
    } else {
        d->moveCaret(p, true);
    }
    // The auto-scroll timer runs while the pointer is outside the viewport and stops once it
    // returns.
    if (viewport()->rect().contains(pos))
        d->autoScrollTimer.stop();
    else if (!d->autoScrollTimer.isActive())
        d->autoScrollTimer.start();
    d->scrollToCaret();
    d->afterCommand();
}

void TPlusMemo::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        // A press inside the selection with no drag places the caret at the release point and
        // drops the selection.
        if (d->dragCandidate) {
            // A click inside the selection that started no drag.
            d->dragCandidate = false;
            d->moveCaret(d->hitTest(e->position().toPoint()), false);
            d->desiredX = -1;
            d->afterCommand();
        }
        d->dragging = false;
        d->autoScrollTimer.stop();
        // The finished mouse selection goes to the primary selection.
        d->publishSelection();
    }
    QAbstractScrollArea::mouseReleaseEvent(e);
}

void TPlusMemo::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const MemoPlace p = d->hitTest(e->position().toPoint());
    TextPos f, t;
    // Selects the word under the pointer and arms word-by-word dragging for mouseMoveEvent.
    d->wordBounds(p.pos, f, t);
    d->undo.closeOpen();
    d->anchor = f;
    d->caret = MemoPlace{t, 0, false};
    d->wordFrom = f;
    d->wordTo = t;
    d->wordDrag = true;
    d->dragging = true;
    d->desiredX = -1;
    // The timer and position let mousePressEvent recognize a third click as a line selection.
    d->lastDoubleClick.start();
    d->lastDoubleClickPos = e->position().toPoint();
    d->afterCommand();
    d->publishSelection();
}

// Wheel scrolling is left entirely to the base class.
void TPlusMemo::wheelEvent(QWheelEvent *e) { QAbstractScrollArea::wheelEvent(e); }

} // namespace toolbox
