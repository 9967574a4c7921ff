/*
 * PlainMemo fulfils the MemoControl interface by owning two widgets: a MemoEdit, the
 * QPlainTextEdit subclass that holds the text, and a MemoGutter that paints beside it. widget()
 * and gutter() hand both to the window that lays them out. MemoEdit keeps a pointer back to its
 * PlainMemo. The public handleIndentKey and isSeparator give the widget's own key handling a way
 * to reach the memo's settings. The gutter asks the edit which block is first on screen and where
 * each block lies, and draws its numbers from those answers. Offsets given to callers count every
 * line break as two characters, and offsetOf and positionOf convert between them and the widget's
 * own positions.
 */
#pragma once
// The memo built on Qt's plain-text editor: bytes shown one Windows-1252
// character each, display lines with word wrap, the editor's search rules,
// auto indent, and a gutter that numbers display lines.
#include "memocontrol.h"

#include <QPlainTextEdit>
#include <QTextBlock>

namespace tessaro {

class PlainMemo;

// The text widget itself; PlainMemo drives it.
class MemoEdit : public QPlainTextEdit {
public:
    // Keeps owner so the widget's event handlers can reach the memo's settings.
    MemoEdit(PlainMemo *owner, QWidget *parent);
    // For the gutter.
    QTextBlock firstVisible() const { return firstVisibleBlock(); }
    // Both wrapped queries are protected in QPlainTextEdit. Shifting the block's document
    // rectangle by contentOffset gives its place in viewport coordinates, which is where the
    // gutter must draw the matching number.
    QRectF blockGeometry(const QTextBlock &b) const { return blockBoundingGeometry(b).translated(contentOffset()); }

protected:
    // Overridden alongside keyPressEvent; both have access to m_owner.
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The memo that created this widget and whose settings its event handlers consult.
    PlainMemo *m_owner;
};

class MemoGutter : public QWidget {
public:
    MemoGutter(MemoEdit *edit, QWidget *parent);
    // A fixed width of 41 pixels and no preferred height, so the surrounding layout decides how
    // tall the gutter is.
    QSize sizeHint() const override { return QSize(41, 0); }

protected:
    // Paints numbers for the blocks MemoEdit reports as visible, placed by blockGeometry.
    void paintEvent(QPaintEvent *event) override;

private:
    // The edit whose visible blocks this gutter numbers; set once in the constructor.
    MemoEdit *m_edit;
};

class PlainMemo : public MemoControl {
    Q_OBJECT
public:
    // Creates the MemoEdit and MemoGutter that widget() and gutter() return.
    explicit PlainMemo(QWidget *parent);

    QWidget *widget() const override;
    QWidget *gutter() const override;
    MemoEdit *edit() const { return m_edit; }

    void loadFromBytes(const std::string &bytes) override;
    std::string saveToBytes() const override;
    void clear() override;
    QString text() const override;

    bool modified() const override;
    void setModified(bool modified) override;

    bool canUndo() const override;
    bool canRedo() const override;
    void undo() override;
    void redo() override;
    void cutToClipboard() override;
    void copyToClipboard() override;
    void pasteFromClipboard() override;
    void clearSelection() override;
    void selectAll() override;

    int64_t selLength() const override;
    QString selText() const override;
    int64_t selStart() const override;
    void setSelection(int64_t anchor, int64_t caret) override;
    int64_t caretOffset() const override;
    int caretLine() const override;
    int caretColumn() const override;
    QString wordAtCaret() const override;

    int lineCount() const override;
    QString line(int index) const override;
    void replaceLine(int index, const QString &text) override;
    void beginUpdate() override;
    void endUpdate() override;

    bool findText(const FindRequest &request) override;
    void scrollInView() override;

    bool overwrite() const override;
    void setOverwrite(bool on) override;
    int tabStops() const override { return m_tabStops; }
    void setTabStops(int columns) override;
    MemoOptions options() const override { return m_options; }
    void setOptions(MemoOptions options) override;
    QFont font() const override;
    void setFont(const QFont &font) override;
    QFont altFont() const override { return m_altFont; }
    void setAltFont(const QFont &font) override { m_altFont = font; }
    QColor color() const override;
    void setColor(const QColor &color) override;
    QString separators() const override { return m_separators; }
    void setSeparators(const QString &separators) override { m_separators = separators; }
    bool wordWrap() const override;
    void setWordWrap(bool on) override;
    void setPopupMenu(QMenu *menu) override;

    // A character counts as a separator when it appears anywhere in m_separators. With the default
    // set, that means a tab, a blank, a comma, a period, a colon or a semicolon.
    bool isSeparator(QChar c) const { return m_separators.contains(c); }
    // The key handling of auto indent; true when the key was used.
    bool handleIndentKey(QKeyEvent *event);

private:
    int64_t offsetOf(int position) const;  // document position -> offset with two-character breaks
    // The reverse of offsetOf: takes an offset with two-character breaks back to a document
    // position.
    int positionOf(int64_t offset) const;
    void caretMaybeMoved();
    void applyCaretWidth();

    MemoEdit *m_edit;
    MemoGutter *m_gutter;
    // Columns between tab stops; 8 unless setTabStops changes it.
    int m_tabStops = 8;
    MemoOptions m_options = 0;
    QFont m_altFont;
    // Replaced as a whole by setSeparators; there is no merging with the default set.
    QString m_separators = QStringLiteral("\t ,.:;");
    // No popup menu until setPopupMenu supplies one.
    QMenu *m_popup = nullptr;
    int m_updateDepth = 0;
    int64_t m_lastOffset = -1;
};

// Windows-1252 bytes <-> the characters the memo shows.
QString bytesToText(std::string_view bytes);
std::string textToBytes(const QString &text);

} // namespace tessaro
