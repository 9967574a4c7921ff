#pragma once
// What the editor window needs of its memo and gutter, in one place, so the
// window does not depend on how the text control is built.
#include <QFont>
#include <QObject>
#include <QString>

#include <cstdint>
#include <string>

class QWidget;
class QMenu;

namespace tessaro {

// Memo options the window stores and switches.
enum MemoOption : unsigned {
    pmoWrapCaret = 1u << 0,
    pmoInsertKeyActive = 1u << 1,
    pmoWideOverwriteCaret = 1u << 2,
    pmoLargeWordSelect = 1u << 3,
    pmoAutoScrollBars = 1u << 4,
    pmoBackIndent = 1u << 5,
    pmoDiscardTrailingSpaces = 1u << 6,
    pmoAutoIndent = 1u << 7,
};
using MemoOptions = unsigned;
QStringList memoOptionNames(MemoOptions options);
MemoOptions memoOptionsFromNames(const QStringList &names);

struct FindRequest {
    QString text;
    bool down = true;
    bool matchCase = false;
    bool wholeWord = false;
};

class MemoControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MemoControl() override = default;

    virtual QWidget *widget() const = 0; // the memo itself
    virtual QWidget *gutter() const = 0; // the line-number gutter beside it

    // Document as bytes: CR, LF and CR LF end a paragraph when loading; saving
    // joins paragraphs with CR LF and drops trailing blanks when the option says so.
    virtual void loadFromBytes(const std::string &bytes) = 0;
    virtual std::string saveToBytes() const = 0;
    virtual void clear() = 0;
    virtual QString text() const = 0; // paragraphs joined by "\r\n"

    virtual bool modified() const = 0;
    virtual void setModified(bool modified) = 0;

    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void cutToClipboard() = 0;
    virtual void copyToClipboard() = 0;
    virtual void pasteFromClipboard() = 0;
    virtual void clearSelection() = 0; // deletes the selected text
    virtual void selectAll() = 0;

    virtual int64_t selLength() const = 0; // signed: its sign is the direction
    virtual QString selText() const = 0;   // breaks as "\r\n"
    virtual int64_t selStart() const = 0;
    virtual void setSelection(int64_t anchor, int64_t caret) = 0; // character offsets
    virtual int64_t caretOffset() const = 0;   // a paragraph break counts two
    virtual int caretLine() const = 0;        // display line, 0-based
    virtual int caretColumn() const = 0;      // within the display line, 0-based
    virtual QString wordAtCaret() const = 0;  // delimited by the separators

    // Display lines (one paragraph may take several when word wrap is on).
    virtual int lineCount() const = 0;
    virtual QString line(int index) const = 0;
    // Replaces a display line as one undoable step; the caret ends at its end.
    virtual void replaceLine(int index, const QString &text) = 0;
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;

    // From the caret, without wrapping; selects the match (caret at its end when
    // searching down, at its start when searching up).
    virtual bool findText(const FindRequest &request) = 0;
    virtual void scrollInView() = 0;

    virtual bool overwrite() const = 0;
    virtual void setOverwrite(bool on) = 0;
    virtual int tabStops() const = 0;
    virtual void setTabStops(int columns) = 0;
    virtual MemoOptions options() const = 0;
    virtual void setOptions(MemoOptions options) = 0;
    virtual QFont font() const = 0;
    virtual void setFont(const QFont &font) = 0;
    virtual QFont altFont() const = 0;
    virtual void setAltFont(const QFont &font) = 0;
    virtual QColor color() const = 0;
    virtual void setColor(const QColor &color) = 0;
    virtual QString separators() const = 0;
    virtual void setSeparators(const QString &separators) = 0;
    virtual bool wordWrap() const = 0;
    virtual void setWordWrap(bool on) = 0;
    virtual void setPopupMenu(QMenu *menu) = 0;

Q_SIGNALS:
    void selMove();         // the caret's offset changed
    void modifiedChanged(); // the modified flag changed
};

} // namespace tessaro
