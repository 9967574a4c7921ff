#pragma once
// TPlusMemo: the widget that shows and edits a MemoText. Paragraphs are shown
// as display lines (word-wrapped by default); every character is drawn with
// the highlight state in effect at it. Text is bytes in its encoding: one
// Windows-1252 character per byte, or UTF-8 sequences that the caret, the
// selection and editing treat as single characters; control characters are
// shown as visible symbols.
#include "toolbox/memo/memotext.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QDrag;
class QMimeData;
class QTimer;

namespace toolbox {

class MemoLayout;
class MemoUndo;
class TPlusMemo;

// Options of the memo (a set of flags).
enum TPlusMemoOption : uint32_t {
    pmoAutoIndent = 1u << 0,            // Enter copies the indentation of the line
    pmoBackIndent = 1u << 1,            // Backspace in the indentation goes back one level
    pmoDiscardTrailingSpaces = 1u << 2, // saving drops trailing spaces and tabs
    pmoWrapCaret = 1u << 3,             // the caret may stand in free space past the line end
    pmoInsertKeyActive = 1u << 4,       // Ins toggles Overwrite
    pmoWideOverwriteCaret = 1u << 5,    // overwrite mode shows a block caret
    pmoLargeWordSelect = 1u << 6,       // a word is delimited by Separators only
    pmoAutoScrollBars = 1u << 7,        // scroll bars only when needed
};
using TPlusMemoOptions = uint32_t;

// Where a find starts and what counts as a match.
struct MemoFindOptions {
    bool forward = true;    // towards the end of the text
    bool matchCase = false; // otherwise letters compare by the ANSI rules
    bool wholeWord = false; // bounded by a line end or a separator on both sides
};

// `Lines`: the memo's display lines, addressed by display-line index.
class TPlusMemoLines {
public:
    int count() const;
    // Text of display line i, without a line break.
    std::string get(int i) const;
    std::string operator[](int i) const { return get(i); }
    // Replaces the text of display line i; the caret ends at the end of the new
    // text, the step can be undone and the modified flag is set. CR/LF in the
    // text start new paragraphs.
    void put(int i, std::string_view text);
    // Empties the text (one empty paragraph), forgets undo, sets modified.
    void clear();
    // Brackets nest; painting and signals wait until the outermost end.
    void beginUpdate();
    void endUpdate();

private:
    friend class TPlusMemo;
    explicit TPlusMemoLines(TPlusMemo *memo) : m_memo(memo) {}
    TPlusMemo *m_memo;
};

class TPlusMemo : public QAbstractScrollArea, private MemoTextListener {
    Q_OBJECT
public:
    explicit TPlusMemo(QWidget *parent = nullptr);
    ~TPlusMemo() override;

    // ---- the text -------------------------------------------------------------
    MemoText &memoText() { return *m_text; }
    const MemoText &memoText() const { return *m_text; }
    TPlusMemoLines &Lines() { return m_lines; }
    const TPlusMemoLines &Lines() const { return m_lines; }

    // Replaces the whole text (CR, LF and CR LF end a paragraph), puts the
    // caret at the start, forgets undo and sets the modified flag. The
    // encoding is detected (detectEncoding); a UTF-8 mark is kept aside and
    // written back by saveToBytes.
    void loadFromBytes(std::string_view bytes);
    // The same in a given encoding (the user's choice over the guess).
    void loadFromBytes(std::string_view bytes, TextEncoding encoding);
    TextEncoding Encoding() const { return m_text->encoding(); }
    // Re-encodes the whole text, keeping the caret on its character; false,
    // with nothing changed, when a character has no byte in `e`. Forgets undo.
    bool setEncoding(TextEncoding e);
    // Bytes of the memo's encoding as Qt text, and back: false when a
    // character has no byte in the encoding (`bad`: the first such).
    QString toQString(std::string_view bytes) const;
    bool fromQString(const QString &text, std::string &out, QString *bad = nullptr) const;
    // Asked when typed, pasted, dropped or inserted text holds a character
    // the encoding cannot hold (the first such is passed): Converted once it
    // has switched the encoding (setEncoding), LeaveOut to take the text
    // without the characters the encoding cannot hold, Refuse to drop the
    // text. Without a handler such text is refused with a beep; a character
    // never becomes '?'.
    enum class Unencodable { Refuse, Converted, LeaveOut };
    using UnencodableHandler = std::function<Unencodable(const QString &character)>;
    void setUnencodableHandler(UnencodableHandler handler);
    // fromQString through the handler: false when the text was refused or
    // nothing of it is left.
    bool encodeText(const QString &text, std::string &out);
    // Paragraphs joined by the line end the text was loaded with (CR LF for
    // a new one), none after the last; pmoDiscardTrailingSpaces drops
    // trailing spaces and tabs of each paragraph.
    std::string saveToBytes() const;

    // ---- properties -------------------------------------------------------------
    bool Overwrite() const { return m_overwrite; }
    void setOverwrite(bool on);
    int TabStops() const { return m_tabStops; }
    void setTabStops(int columns); // at least 1
    TPlusMemoOptions Options() const { return m_options; }
    void setOptions(TPlusMemoOptions options);
    // The memo's font is the widget's font; its colour is the text colour.
    QFont Font() const { return font(); }
    QColor FontColor() const { return m_fontColor; }
    void setFontColor(const QColor &c);
    // Font for states with the AltFont style bit.
    QFont AltFont() const { return m_altFont; }
    void setAltFont(const QFont &f);
    QColor Color() const { return m_color; }
    void setColor(const QColor &c);
    std::string Separators() const { return m_separators; }
    void setSeparators(std::string_view separators);
    TPlusHighlighter *Highlighter() const { return m_text->highlighter(); }
    // Attaching or detaching highlights the text afresh (lazily).
    void setHighlighter(TPlusHighlighter *h);
    // A memo that has not been shown yet has no width and wraps nothing; it
    // wraps at its real width from when it is first shown.
    bool WordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool on);
    int CaretWidth() const { return m_caretWidth; }
    void setCaretWidth(int pixels);
    // Bytes of text the undo history may hold; the latest step is always kept.
    int UndoMaxSpace() const;
    void setUndoMaxSpace(int bytes);

    // ---- queries ----------------------------------------------------------------
    bool modified() const { return m_modified; }
    void setModified(bool on);
    bool canUndo() const;
    bool canRedo() const;
    // Offsets count a paragraph break as two characters.
    int64_t caretOffset() const;
    int64_t anchorOffset() const;
    int64_t selStart() const;
    // Signed: positive when the caret is at the selection's end.
    int64_t selLength() const;
    bool hasSelection() const { return selLength() != 0; }
    std::string selText() const;
    // Display line of the caret and its column in it (both from 0; the column
    // counts characters, and free space past the line end).
    int caretLine() const;
    int caretColumn() const;
    // The caret's paragraph (the file's line) and offset in it.
    TextPos caretPos() const;
    // The word around the caret, delimited by Separators; empty when the
    // caret is on a separator (at a line end: the word before it).
    std::string wordAtCaret() const;

    // ---- operations -------------------------------------------------------------
    // Selects [anchor, caret] by offsets (clamped); the caret is scrolled into view.
    void setSelection(int64_t anchor, int64_t caret);
    void setCaretOffset(int64_t offset) { setSelection(offset, offset); }
    void selectAll();
    void clearSelection(); // deletes the selected text
    // The clipboard gets LF between lines, as other programs expect; pasted
    // and dropped text may have any line ends.
    void cutToClipboard();
    void copyToClipboard() const;
    void pasteFromClipboard();
    bool canPaste() const;
    // What a drag of the selection carries: its text, and a mark that lets
    // this memo recognise its own drag when the text is dropped back.
    QMimeData *createSelectionMimeData() const;
    // Runs a drag of the selection and returns the action the drop took
    // (default: QDrag::exec). Tests put in a runner that sends drop events.
    using DragRunner = std::function<Qt::DropAction(QDrag &drag)>;
    void setDragRunner(DragRunner runner);
    void undo();
    void redo();
    // Replaces the selection (or inserts at the caret) as one undoable step.
    void insertText(std::string_view bytes);
    // Searches from the caret without wrapping; selects and shows a match.
    bool findText(std::string_view what, const MemoFindOptions &options);
    void scrollInView();

    // ---- geometry for the gutter, the printer and tests -----------------------
    int displayLineCount() const;
    int firstVisibleLine() const;
    int visibleLineCount() const; // lines that fit, a partly shown last one included
    int lineHeight() const;
    // Top of display line i in viewport coordinates (may be outside it).
    int lineTop(int i) const;
    // Baseline offset from a line's top.
    int lineAscent() const;
    // Display line and paragraph range [from, to) of paragraph offsets.
    struct DisplayLine {
        int paragraph = 0;
        int from = 0;
        int to = 0;
    };
    DisplayLine displayLine(int i) const;

Q_SIGNALS:
    // The caret's offset has changed.
    void OnSelMove();
    // The text has changed (also by undo, redo and load).
    void changed();
    void modifiedChanged(bool modified);
    void overwriteChanged(bool overwrite);
    // Scrolled, resized or relaid out: the gutter repaints.
    void viewChanged();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class TPlusMemoLines;
    class Impl;
    // Loads bytes in the encoding the text already has.
    void loadBytes(std::string_view bytes);
    void paragraphsReplaced(int first, int oldCount, int newCount) override;
    void paragraphEdited(int par, int off, int removed, int inserted) override;

    std::unique_ptr<MemoText> m_text;
    std::unique_ptr<Impl> d;
    TPlusMemoLines m_lines{this};

    bool m_overwrite = false;
    int m_tabStops = 8;
    TPlusMemoOptions m_options = pmoAutoIndent | pmoWrapCaret | pmoInsertKeyActive | pmoAutoScrollBars;
    QColor m_fontColor = Qt::black;
    QFont m_altFont;
    QColor m_color = Qt::white;
    std::string m_separators = "\t ,.:;";
    bool m_wordWrap = true;
    bool m_readOnly = false;
    int m_caretWidth = 1;
    bool m_modified = false;
};

// Windows-1252 bytes <-> text for the clipboard and for callers that hold
// QStrings. Characters without a byte become '?'.
QString ansiToQString(std::string_view bytes);
std::string qstringToAnsi(const QString &text);

// A colour value as the platform stores it: 0x00BBGGRR, or a system colour
// (0x80000000 | index) resolved through the application's palette.
QColor colorFromTColor(uint32_t tcolor);

} // namespace toolbox
