#pragma once
// Inside TPlusMemo: state shared by the painting and the input halves.
#include "toolbox/memo/plusmemo.h"

#include "memolayout.h"
#include "memoundo.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>

#include <climits>
#include <QTimer>

namespace toolbox {

// A place on screen: a text position plus free space past the line end, and
// at a wrap point whether the caret shows at the end of the upper line.
struct MemoPlace {
    TextPos pos;
    int virtualCols = 0;
    bool atLineEnd = false;
};

class TPlusMemo::Impl {
public:
    explicit Impl(TPlusMemo *q);

    TPlusMemo *q;
    MemoText &text;
    MemoLayout layout;
    MemoUndo undo;

    // Selection: the anchor and the caret (with its free space and affinity).
    TextPos anchor;
    MemoPlace caret;
    double desiredX = -1; // kept while moving up and down

    // First visible display line, anchored to its paragraph so that
    // re-measuring other paragraphs does not make the view jump.
    int topPar = 0;
    int topSub = 0;
    int hScroll = 0;
    bool syncingScrollBars = false;

    // What the last paint showed, to repaint only what a command changed.
    int paintedTopPar = -1;
    int paintedTopSub = 0;
    int paintedHScroll = 0;
    bool paintedSelection = false;
    QRect paintedCaret;
    int dirtyFromPar = INT_MAX;
    int dirtyLastPar = -1;
    bool dirtyToBottom = false;
    int watchPar = 0;
    uint32_t watchState = 0;
    int reportedFirstLine = -1;
    int reportedTotal = -1;

    // Update bracket and deferred notifications.
    int updateDepth = 0;
    bool pendingChanged = false;
    // Work left for idle time: a long line's pending re-highlight, room for
    // edits in shown long lines. It starts once nothing happened for a short
    // while and goes on in slices of a few milliseconds.
    QTimer idleTimer;
    static constexpr int kIdleDelayMs = 20;
    static constexpr int64_t kIdleSliceNs = 2'000'000;
    int64_t reportedCaretOffset = 0;

    // Caret blinking.
    QTimer blinkTimer;
    bool caretShown = true;

    // Dragging the selection: a press inside it may start a drag; while
    // text is dragged over the memo, the drop place shows as a caret.
    bool dragCandidate = false;
    QPoint pressPos;
    bool dropShown = false;
    MemoPlace dropPlace;
    bool internalDropDone = false;
    DragRunner dragRunner;
    UnencodableHandler unencodable;
    // The selection last put in the primary selection.
    TextPos publishedAnchor, publishedCaret;

    // Mouse.
    bool dragging = false;
    bool wordDrag = false;
    TextPos wordFrom, wordTo;
    QTimer autoScrollTimer;
    QElapsedTimer lastDoubleClick;
    QPoint lastDoubleClickPos;
    QPoint lastMouse;

    static constexpr int kMargin = 3;

    // ---- layout and geometry (plusmemo.cpp) -------------------------------------------
    void relayoutAll();
    void updateWrapWidth();
    void widthChanged(); // after a resize or when first shown
    void paragraphsReplaced(int first, int oldCount, int newCount);
    int firstVisibleLine() const { return layout.firstLineOf(topPar) + topSub; }
    int fullyVisibleLines() const;
    void setTopLine(int line);
    void syncScrollBars();
    // Highlights and re-measures what the viewport shows.
    void prepareVisible(const QRect &painting);
    // One slice of the idle work; schedules the next one while any is left.
    void idleTurn();
    // Display line (sub) of a place within its paragraph, from its line starts.
    int subOf(const MemoPlace &p, const std::vector<int> &starts) const;
    int displayLineOf(const MemoPlace &p) const;
    double caretX(const MemoPlace &p, int *lineFrom = nullptr) const;
    MemoPlace hitTest(QPoint viewportPos) const;
    void scrollToCaret();
    void restartBlink();
    QRect caretRect() const;

    // ---- notifications ----------------------------------------------------------------
    void viewUpdate();
    void afterCommand(); // OnSelMove, changed, scrolling and painting after a command

    // ---- selection (plusmemo_edit.cpp) ---------------------------------------------------
    MemoSelection selection() const { return {anchor, caret.pos, caret.virtualCols}; }
    bool hasSelection() const { return anchor != caret.pos; }
    TextPos selFrom() const { return std::min(anchor, caret.pos); }
    TextPos selTo() const { return std::max(anchor, caret.pos); }
    void moveCaret(const MemoPlace &to, bool extend);
    TextPos clampPos(TextPos p) const;
    TextPos fromOffset(int64_t off) const;

    // ---- editing ---------------------------------------------------------------------------
    bool canEdit() const { return !q->m_readOnly; }
    // Starts (or continues) an undo step of `kind`.
    UndoStep &beginStep(UndoKind kind, bool wordChar);
    // Replaces [from, to) by `bytes` (breaks already CR LF), recording it.
    TextPos replace(TextPos from, TextPos to, std::string_view bytes);
    void finishStep();
    void deleteSelection();
    void typeText(std::string_view bytes);
    void backspace();
    void deleteForward();
    void newLine();
    void applyStep(UndoStep &s, bool forward);
    // Fills free space before the caret with spaces (inside the open step).
    void padFreeSpace();

    // ---- text for Qt: the clipboard, drops, input methods -----------------------------
    QString toQString(std::string_view bytes) const;
    // The selection as Qt text, LF between lines.
    QString selectionForExport() const;
    // Puts a new selection into the primary selection (X11) after a user selected text.
    void publishSelection();
    void startDrag();
    // Inserts `bytes` (breaks as CR LF) at `at` as one step and selects it.
    void insertAt(TextPos at, std::string_view bytes);

    // Characters before each paragraph (a break counts two), valid below
    // charStartsValid: the caret's character offset without a walk over the
    // whole text after every key.
    mutable std::vector<int64_t> charStarts;
    mutable int charStartsValid = 0;
    int64_t paragraphCharStart(int par) const;

    // ---- characters: bytes of one, in the text's encoding ---------------------------
    bool utf8() const { return text.encoding() == TextEncoding::Utf8; }
    int nextChar(int par, int off) const
    {
        return off + charLength(text.paragraphText(par), size_t(off), text.encoding());
    }
    int prevChar(int par, int off) const
    {
        return int(previousCharStart(text.paragraphText(par), size_t(off), text.encoding()));
    }
    // Offset `chars` characters after `off` (stops at the paragraph end).
    int advanceChars(int par, int off, int64_t chars) const;
    void load(std::string_view bytes, TextEncoding e, bool bom);

    // ---- words and search -------------------------------------------------------------
    bool isSeparator(uint8_t c) const;
    bool isWordChar(uint8_t c) const; // for double-click and Ctrl+arrows
    void wordBounds(TextPos at, TextPos &from, TextPos &to) const;
    bool find(std::string_view what, const MemoFindOptions &o);

    // ---- input ------------------------------------------------------------------------------
    bool handleKey(QKeyEvent *e);
    void verticalMove(int lines, bool extend);
    MemoPlace placeForLine(int line, double x) const;
};

// CR, LF and CR LF all become CR LF (the form the text model reports back).
std::string normalizeBreaks(std::string_view bytes);
// The position after `bytes` (breaks as CR LF) inserted at `at`.
TextPos advancePos(TextPos at, std::string_view bytes);

} // namespace toolbox
