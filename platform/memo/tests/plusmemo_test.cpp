// The memo widget, driven by real key and mouse events (offscreen).
#include "toolbox/memo/plusgutter.h"
#include "toolbox/memo/plusmemo.h"

#include "testhighlighter.h"
#include "toolbox/qtkeys.h"
#include "toolbox/exception.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

using namespace toolbox;

namespace {

QFont testFont()
{
    QFont f("DejaVu Sans Mono");
    f.setPixelSize(13);
    return f;
}

class PlusMemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m = std::make_unique<TPlusMemo>();
        m->setFont(testFont());
        m->setOptions(pmoWrapCaret | pmoInsertKeyActive | pmoAutoScrollBars | pmoAutoIndent | pmoBackIndent);
        m->resize(500, 300);
        m->show();
        QApplication::setActiveWindow(m.get());
        m->setFocus();
        cw = QFontMetricsF(m->font()).horizontalAdvance(QLatin1Char('x'));
    }

    // Sizes the memo so that a display line holds `cols` characters and a half.
    void setColumns(double cols)
    {
        const int frame = m->width() - m->viewport()->width();
        m->resize(frame + int(6 + m->CaretWidth() + cols * cw) + 1, 300);
    }

    void type(const char *s) { QTest::keyClicks(m.get(), QString::fromLatin1(s)); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(m.get(), k, mods); }
    // Centre of the character at column `col` of visible row `row`.
    QPoint cell(int row, int col) const
    {
        return QPoint(3 + int((col + 0.5) * cw), m->lineTop(m->firstVisibleLine() + row) + m->lineHeight() / 2);
    }
    // Just right of the left edge of column `col`: the caret goes before it.
    QPoint edge(int row, int col) const
    {
        return QPoint(3 + int(col * cw) + 1, m->lineTop(m->firstVisibleLine() + row) + m->lineHeight() / 2);
    }
    std::string text() const { return m->saveToBytes(); }

    std::unique_ptr<TPlusMemo> m;
    double cw = 8;
};

TEST_F(PlusMemoTest, TypingInsertsAndOvertypesButNeverEatsTheBreak)
{
    m->loadFromBytes("abcdef\r\nxy");
    m->setCaretOffset(2);
    type("XY");
    EXPECT_EQ(text(), "abXYcdef\r\nxy");
    key(Qt::Key_Insert);
    ASSERT_TRUE(m->Overwrite());
    type("12");
    EXPECT_EQ(text(), "abXY12ef\r\nxy");
    type("345"); // two replace "ef", the third is appended before the break
    EXPECT_EQ(text(), "abXY12345\r\nxy");
    EXPECT_EQ(m->caretOffset(), 9);
    key(Qt::Key_Insert);
    EXPECT_FALSE(m->Overwrite());
    // A selection is replaced by what is typed, in either mode.
    m->setSelection(0, 2);
    type("Q");
    EXPECT_EQ(text(), "QXY12345\r\nxy");
}

TEST_F(PlusMemoTest, EnterIndentsAndBackspaceGoesBackOneLevel)
{
    m->loadFromBytes("begin\r\n  if x then\r\n    y;");
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Return);
    type("z");
    EXPECT_EQ(text(), "begin\r\n  if x then\r\n    y;\r\n    z");
    key(Qt::Key_Home);
    key(Qt::Key_Return);
    EXPECT_EQ(text(), "begin\r\n  if x then\r\n    y;\r\n\r\n    z") << "no indent taken from before the caret";
    // Back indentation: from column 4 to the "if" line's 2, then to 0.
    key(Qt::Key_Home);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Backspace);
    EXPECT_EQ(text(), "begin\r\n  if x then\r\n    y;\r\n\r\n  z");
    key(Qt::Key_Backspace);
    EXPECT_EQ(text(), "begin\r\n  if x then\r\n    y;\r\n\r\nz");
    // Without the options: plain newline, one character per Backspace.
    m->setOptions(m->Options() & ~(pmoAutoIndent | pmoBackIndent));
    m->loadFromBytes("    a");
    key(Qt::Key_End);
    key(Qt::Key_Return);
    EXPECT_EQ(text(), "    a\r\n");
    m->loadFromBytes("begin\r\n    a");
    m->setCaretOffset(11);
    key(Qt::Key_Backspace);
    EXPECT_EQ(text(), "begin\r\n   a");
}

TEST_F(PlusMemoTest, BackIndentOverTabsPadsWithSpaces)
{
    m->setTabStops(4);
    m->loadFromBytes("  ab\r\n\t\tc");
    m->setCaretOffset(8); // after the tabs
    key(Qt::Key_Backspace);
    EXPECT_EQ(text(), "  ab\r\n  c");
    EXPECT_EQ(m->caretColumn(), 2);
}

TEST_F(PlusMemoTest, UndoTakesAWordAtATime)
{
    m->loadFromBytes("");
    type("hello world");
    EXPECT_TRUE(m->canUndo());
    m->undo();
    EXPECT_EQ(text(), "hello ");
    m->undo();
    EXPECT_EQ(text(), "");
    EXPECT_FALSE(m->canUndo());
    EXPECT_TRUE(m->canRedo());
    m->redo();
    m->redo();
    EXPECT_EQ(text(), "hello world");
    EXPECT_EQ(m->caretOffset(), 11);
    EXPECT_FALSE(m->canRedo());

    // Backspacing through a word is one step; Enter is a step of its own.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Return);
    EXPECT_EQ(text(), "hello wo\r\n");
    m->undo();
    EXPECT_EQ(text(), "hello wo");
    m->undo();
    EXPECT_EQ(text(), "hello world");

    // Moving the caret ends the step; a new edit drops the redo history.
    type("ab");
    key(Qt::Key_Left);
    type("c");
    m->undo();
    EXPECT_EQ(text(), "hello worldab");
    EXPECT_EQ(m->caretOffset(), 12);
    type("Z");
    EXPECT_FALSE(m->canRedo());
    // Ctrl+Z through the keyboard as well.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), "hello worldab");
}

TEST_F(PlusMemoTest, UndoSpaceDropsOldStepsButKeepsTheNewest)
{
    m->setUndoMaxSpace(10);
    type("aaaa bbbb cccc");
    int steps = 0;
    while (m->canUndo()) {
        m->undo();
        ++steps;
    }
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(text(), "aaaa ");
    m->loadFromBytes(std::string(100, 'x'));
    m->selectAll();
    key(Qt::Key_Delete);
    ASSERT_TRUE(m->canUndo());
    m->undo();
    EXPECT_EQ(text(), std::string(100, 'x'));
}

TEST_F(PlusMemoTest, LongLineWrapsAtWordsIntoDisplayLines)
{
    setColumns(20.5);
    m->loadFromBytes("The quick brown fox jumps over the lazy dog and keeps running\r\n"
                     "abcdefghijklmnopqrstuvwxyz\r\nshort");
    ASSERT_EQ(m->Lines().count(), 7);
    const char *want[] = {"The quick brown fox ", "jumps over the lazy ", "dog and keeps ", "running",
                          "abcdefghijklmnopqrst", "uvwxyz", "short"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(m->Lines()[i], want[i]) << "line " << i;
    // The caret's display line and column follow the wrap.
    m->setCaretOffset(35); // the "l" of "lazy"
    EXPECT_EQ(m->caretLine(), 1);
    EXPECT_EQ(m->caretColumn(), 15);
    m->setCaretOffset(63 + 22); // "w" of the alphabet
    EXPECT_EQ(m->caretLine(), 5);
    EXPECT_EQ(m->caretColumn(), 2);
    // End goes to the end of the display line, not of the paragraph.
    m->setCaretOffset(2);
    key(Qt::Key_End);
    EXPECT_EQ(m->caretLine(), 0);
    EXPECT_EQ(m->caretColumn(), 20);
    EXPECT_EQ(m->caretOffset(), 20);
    key(Qt::Key_Down);
    EXPECT_EQ(m->caretLine(), 1);
    // Without word wrap every paragraph is one line.
    m->setWordWrap(false);
    EXPECT_EQ(m->Lines().count(), 3);
    m->setWordWrap(true);
    EXPECT_EQ(m->Lines().count(), 7);
    // Tabs count to the next tab stop: 2 tabs of 8 plus 5 characters overflow 20.
    m->loadFromBytes("\t\tabcde fgh");
    EXPECT_EQ(m->Lines().count(), 2);
    EXPECT_EQ(m->Lines()[1], "abcde fgh");
}

TEST_F(PlusMemoTest, LinesPutReplacesADisplayLineAsOneStep)
{
    setColumns(20.5);
    m->loadFromBytes("first\r\nThe quick brown fox jumps over");
    m->setModified(false);
    m->Lines().put(2, "JUMPS");
    EXPECT_EQ(text(), "first\r\nThe quick brown fox JUMPS");
    EXPECT_EQ(m->caretOffset(), 7 + 25);
    EXPECT_TRUE(m->modified());
    m->undo();
    EXPECT_EQ(text(), "first\r\nThe quick brown fox jumps over");
    EXPECT_THROW(m->Lines().put(3, "x"), Exception);
    EXPECT_THROW((void)m->Lines().get(-1), Exception);
    m->Lines().clear();
    EXPECT_EQ(text(), "");
    EXPECT_EQ(m->Lines().count(), 1);
    EXPECT_FALSE(m->canUndo());
}

TEST_F(PlusMemoTest, CaretMovesIntoFreeSpacePastTheLineEnd)
{
    m->loadFromBytes("ab\r\nabcdefgh");
    key(Qt::Key_End);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(m->caretOffset(), 2);
    EXPECT_EQ(m->caretColumn(), 5);
    type("x");
    EXPECT_EQ(text(), "ab   x\r\nabcdefgh");
    // Down from column 7 keeps the column on a shorter line by free space.
    m->loadFromBytes("abcdefgh\r\nab");
    m->setCaretOffset(7);
    key(Qt::Key_Down);
    EXPECT_EQ(m->caretLine(), 1);
    EXPECT_EQ(m->caretColumn(), 7);
    EXPECT_EQ(m->caretOffset(), 12);
    // A click beyond the end lands in free space as well.
    QTest::mouseClick(m->viewport(), Qt::LeftButton, {}, edge(1, 6));
    EXPECT_EQ(m->caretColumn(), 6);
    EXPECT_EQ(m->caretOffset(), 12);
    // Without the option the caret stays at the end and Right goes on to the next line.
    m->setOptions(m->Options() & ~pmoWrapCaret);
    m->setCaretOffset(8);
    key(Qt::Key_Right);
    EXPECT_EQ(m->caretOffset(), 10);
    EXPECT_EQ(m->caretColumn(), 0);
    QTest::mouseClick(m->viewport(), Qt::LeftButton, {}, edge(1, 6));
    EXPECT_EQ(m->caretColumn(), 2);
}

TEST_F(PlusMemoTest, DoubleClickSelectsAWord)
{
    m->loadFromBytes("procedure TForm1.Button1Click(Sender: TObject);");
    QTest::mouseDClick(m->viewport(), Qt::LeftButton, {}, cell(0, 20));
    EXPECT_EQ(m->selText(), "Button1Click");
    // A large word runs between the separators only.
    m->setOptions(m->Options() | pmoLargeWordSelect);
    QTest::mouseDClick(m->viewport(), Qt::LeftButton, {}, cell(0, 20));
    EXPECT_EQ(m->selText(), "Button1Click(Sender");
    EXPECT_EQ(m->selLength(), 19);
    // Dragging selects; Shift+click extends.
    QTest::mouseClick(m->viewport(), Qt::LeftButton, {}, edge(0, 0));
    QTest::mouseClick(m->viewport(), Qt::LeftButton, Qt::ShiftModifier, edge(0, 9));
    EXPECT_EQ(m->selText(), "procedure");
    QTest::mousePress(m->viewport(), Qt::LeftButton, {}, edge(0, 16));
    QMouseEvent move(QEvent::MouseMove, QPointF(edge(0, 10)), m->viewport()->mapToGlobal(QPointF(edge(0, 10))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m->viewport(), &move);
    QTest::mouseRelease(m->viewport(), Qt::LeftButton, {}, edge(0, 10));
    EXPECT_EQ(m->selText(), "TForm1");
    EXPECT_EQ(m->selLength(), -6);
    // A third click selects the whole line with its break.
    m->loadFromBytes("first line\r\nsecond");
    QTest::mouseDClick(m->viewport(), Qt::LeftButton, {}, cell(0, 2));
    EXPECT_EQ(m->selText(), "first");
    QTest::mouseClick(m->viewport(), Qt::LeftButton, {}, cell(0, 2));
    EXPECT_EQ(m->selText(), "first line\r\n");
}

TEST_F(PlusMemoTest, FindWalksBothWaysWithoutWrapping)
{
    m->loadFromBytes("Foo food\r\nfoo(x) foo");
    const MemoFindOptions down{true, false, false}, up{false, false, false};
    const MemoFindOptions downWhole{true, false, true}, upCase{false, true, false};
    struct Step {
        MemoFindOptions o;
        bool found;
        int64_t anchor, caret;
    };
    // From the start down: Foo, foo(d), foo(, foo, then nothing; back up again.
    const Step walk[] = {
        {down, true, 0, 3},   {down, true, 4, 7},    {down, true, 10, 13}, {down, true, 17, 20},
        {down, false, 17, 20}, {up, true, 20, 17},   {up, true, 13, 10},   {upCase, true, 7, 4},
        {upCase, false, 7, 4},
    };
    m->setCaretOffset(0);
    for (const Step &s : walk) {
        EXPECT_EQ(m->findText("foo", s.o), s.found);
        EXPECT_EQ(m->anchorOffset(), s.anchor);
        EXPECT_EQ(m->caretOffset(), s.caret);
    }
    // Whole words: "food" and "foo(" are no whole-word matches ("(" is no separator).
    m->setCaretOffset(0);
    EXPECT_TRUE(m->findText("foo", downWhole));
    EXPECT_EQ(m->caretOffset(), 3);
    EXPECT_TRUE(m->findText("foo", downWhole));
    EXPECT_EQ(m->selStart(), 17);
    EXPECT_FALSE(m->findText("foo", downWhole));
    EXPECT_EQ(m->selStart(), 17);
    // Upwards from the end of that match finds it again, then the first one.
    const MemoFindOptions upWhole{false, false, true};
    EXPECT_TRUE(m->findText("FOO", upWhole));
    EXPECT_EQ(m->selStart(), 17);
    EXPECT_TRUE(m->findText("FOO", upWhole));
    EXPECT_EQ(m->selStart(), 0);
    EXPECT_EQ(m->caretOffset(), 0);
    // A pattern across a paragraph break.
    m->setCaretOffset(0);
    EXPECT_TRUE(m->findText("food\r\nfoo", down));
    EXPECT_EQ(m->selText(), "food\r\nfoo");
}

TEST_F(PlusMemoTest, LoadAndSaveAreByteExact)
{
    const char raw[] = "a\r\nb\nc\rd\te\0f\r\n\r\nlast";
    const std::string in(raw, sizeof raw - 1);
    m->loadFromBytes(in);
    EXPECT_EQ(m->Lines().count(), 6);
    EXPECT_EQ(m->Lines()[3], std::string("d\te\0f", 5));
    const char saved[] = "a\r\nb\r\nc\r\nd\te\0f\r\n\r\nlast";
    EXPECT_EQ(text(), std::string(saved, sizeof saved - 1));
    EXPECT_TRUE(m->modified()) << "a load sets the modified flag";
    // A text in CR LF form comes back byte for byte, whatever bytes it holds.
    std::string all;
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n')
            all.push_back(char(b));
    const std::string file = all + "\r\n" + all + "  \t\r\n";
    m->loadFromBytes(file);
    EXPECT_EQ(text(), file);
    m->setOptions(m->Options() | pmoDiscardTrailingSpaces);
    EXPECT_EQ(text(), all + "\r\n" + all + "\r\n");
    // Offsets count a break as two characters.
    m->loadFromBytes("ab\r\ncd");
    key(Qt::Key_Down);
    EXPECT_EQ(m->caretOffset(), 4);
}

TEST_F(PlusMemoTest, ControlCharactersAreShownVisibly)
{
    m->loadFromBytes(std::string("a\0b", 3));
    QImage img = m->viewport()->grab().toImage();
    const QRgb bg = img.pixel(2, 2);
    int ink = 0;
    for (int x = 3 + int(cw); x < 3 + int(2 * cw); ++x)
        for (int y = 0; y < m->lineHeight(); ++y)
            ink += img.pixel(x, y) != bg;
    EXPECT_GT(ink, 10);
}

TEST_F(PlusMemoTest, OnSelMoveOnlyWhenTheCaretMoved)
{
    m->loadFromBytes("abc\r\ndef");
    QSignalSpy spy(m.get(), &TPlusMemo::OnSelMove);
    type("x");
    EXPECT_EQ(spy.count(), 1);
    key(Qt::Key_Delete); // forward delete: the caret stays
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(text(), "xbc\r\ndef");
    key(Qt::Key_Right);
    EXPECT_EQ(spy.count(), 2);
    m->setCaretOffset(2);
    EXPECT_EQ(spy.count(), 2);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(m->selLength(), 1);
    key(Qt::Key_Backspace); // deletes the selection; the caret goes back
    EXPECT_EQ(spy.count(), 4);
    key(Qt::Key_Up); // already on the first line at the same place
    EXPECT_EQ(spy.count(), 4);
    m->Lines().beginUpdate();
    type("12");
    EXPECT_EQ(spy.count(), 4) << "signals wait for the end of an update bracket";
    m->Lines().endUpdate();
    EXPECT_EQ(spy.count(), 5);
}

TEST_F(PlusMemoTest, SelectionQueriesAndWordAtCaret)
{
    m->loadFromBytes("one two,three\r\nfour");
    m->setSelection(6, 2);
    EXPECT_EQ(m->selLength(), -4);
    EXPECT_EQ(m->selStart(), 2);
    EXPECT_EQ(m->selText(), "e tw");
    m->setSelection(10, 17);
    EXPECT_EQ(m->selText(), "ree\r\nfo");
    struct {
        int64_t at;
        const char *word;
    } const cases[] = {{0, "one"}, {1, "one"}, {3, ""}, {4, "two"}, {7, ""}, {8, "three"}, {13, "three"}, {15, "four"}};
    for (const auto &c : cases) {
        m->setCaretOffset(c.at);
        EXPECT_EQ(m->wordAtCaret(), c.word) << "at " << c.at;
    }
    m->loadFromBytes("a  b\r\n");
    m->setCaretOffset(2); // between two spaces
    EXPECT_EQ(m->wordAtCaret(), "");
    m->setCaretOffset(6); // an empty line
    EXPECT_EQ(m->wordAtCaret(), "");
    m->loadFromBytes("a");
    m->selectAll();
    EXPECT_EQ(m->selLength(), 1);
}

TEST_F(PlusMemoTest, ClipboardCarriesBytesAndBreaks)
{
    m->loadFromBytes(std::string("ab\0c\r\nde", 8));
    m->setSelection(1, 7);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf16(u"b\0c\nd", 5)); // LF for other programs
    m->cutToClipboard();
    EXPECT_EQ(text(), "ae");
    m->setCaretOffset(2);
    m->pasteFromClipboard();
    EXPECT_EQ(text(), std::string("aeb\0c\r\nd", 8));
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ny\u00e9"));
    m->setCaretOffset(0);
    m->pasteFromClipboard();
    EXPECT_EQ(text(), std::string("x\r\ny\xe9" "aeb\0c\r\nd", 13));
    // Nothing to copy without a selection: the clipboard keeps its text.
    m->copyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("x\ny\u00e9"));
    // Pasted text may end its lines any way.
    QGuiApplication::clipboard()->setText(QStringLiteral("1\r2\n3\r\n4"));
    m->loadFromBytes("");
    m->pasteFromClipboard();
    EXPECT_EQ(text(), "1\r\n2\r\n3\r\n4");
}

// Selecting with the mouse or the keyboard puts the text into the primary
// selection (the clipboard keeps its own); a middle click pastes it where it
// clicks, in this memo or another one.
TEST_F(PlusMemoTest, SelectionGoesToPrimaryAndMiddleClickPastesAtTheClick)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    m->loadFromBytes("hello world\r\nsecond");
    QTest::mousePress(m->viewport(), Qt::LeftButton, Qt::NoModifier, edge(0, 0));
    QTest::mouseMove(m->viewport(), edge(0, 5));
    QTest::mouseRelease(m->viewport(), Qt::LeftButton, Qt::NoModifier, edge(0, 5));
    ASSERT_EQ(m->selText(), "hello");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("clip"));

    TPlusMemo other;
    other.setFont(testFont());
    other.resize(300, 200);
    other.show();
    other.loadFromBytes("abc def");
    const QPoint at(3 + int(4 * cw) + 1, other.lineTop(0) + other.lineHeight() / 2);
    QTest::mouseClick(other.viewport(), Qt::MiddleButton, Qt::NoModifier, at);
    EXPECT_EQ(other.saveToBytes(), "abc hellodef");
    EXPECT_EQ(other.caretOffset(), 9);

    // Keyboard selection across a break: LF in the selection, CR LF pasted.
    m->setCaretOffset(6);
    key(Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(m->selText(), "world\r\nsecond");
    QTest::mouseClick(other.viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(2, at.y()));
    EXPECT_EQ(other.saveToBytes(), "world\r\nsecondabc hellodef");
    // And into this memo itself, at the click: the selection stays as it was.
    QTest::mouseClick(m->viewport(), Qt::MiddleButton, Qt::NoModifier, edge(0, 0));
    EXPECT_EQ(text(), "world\r\nsecondhello world\r\nsecond");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("clip"));
}

// Sends a drag's data to `target` as the window system would at `at`, with
// the keyboard modifiers of the user; returns the action the drop took.
Qt::DropAction dropAt(QWidget *target, QPoint at, const QMimeData *data, Qt::KeyboardModifiers mods)
{
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    const Qt::DropAction proposed = (mods & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
    QDragEnterEvent enter(at, offered, data, Qt::LeftButton, mods);
    enter.setDropAction(proposed);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent move(at, offered, data, Qt::LeftButton, mods);
    move.setDropAction(proposed);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), offered, data, Qt::LeftButton, mods);
    drop.setDropAction(proposed);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// Dragging the selection moves it (Ctrl: copies it) to where it is dropped,
// as one undoable step; a drop onto itself changes nothing.
TEST_F(PlusMemoTest, DraggingTheSelectionMovesOrCopiesIt)
{
    struct Case {
        int dropCol;
        Qt::KeyboardModifiers mods;
        const char *after;
        int selFrom, selTo;
    } cases[] = {
        {13, Qt::NoModifier, "one threetwo ", 9, 13},     // moved to the end
        {0, Qt::NoModifier, "two one three", 0, 4},       // moved to the start
        {13, Qt::ControlModifier, "one two threetwo ", 13, 17}, // copied
        {5, Qt::NoModifier, "one two three", 4, 8},       // onto itself
    };
    for (const Case &c : cases) {
        m->loadFromBytes("one two three");
        m->setSelection(4, 8); // "two "
        QPoint target = edge(0, c.dropCol);
        int runs = 0;
        m->setDragRunner([&](QDrag &drag) {
            ++runs;
            return dropAt(m->viewport(), target, drag.mimeData(), c.mods);
        });
        QTest::mousePress(m->viewport(), Qt::LeftButton, Qt::NoModifier, cell(0, 5));
        QTest::mouseMove(m->viewport(), cell(0, 5) + QPoint(QApplication::startDragDistance() + 2, 0));
        QTest::mouseRelease(m->viewport(), Qt::LeftButton, Qt::NoModifier, target);
        EXPECT_EQ(runs, 1) << c.after;
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(m->selStart(), c.selFrom) << c.after;
        EXPECT_EQ(m->selStart() + std::abs(m->selLength()), c.selTo) << c.after;
        m->undo();
        EXPECT_EQ(text(), "one two three") << c.after;
    }
    // Dropped into another program as a move: the text leaves the memo.
    m->loadFromBytes("one two three");
    m->setSelection(4, 8);
    QLineEdit elsewhere;
    m->setDragRunner([&](QDrag &drag) {
        EXPECT_EQ(drag.mimeData()->text(), QStringLiteral("two "));
        return Qt::MoveAction;
    });
    QTest::mousePress(m->viewport(), Qt::LeftButton, Qt::NoModifier, cell(0, 5));
    QTest::mouseMove(m->viewport(), cell(0, 5) + QPoint(0, QApplication::startDragDistance() + 2));
    QTest::mouseRelease(m->viewport(), Qt::LeftButton, Qt::NoModifier, cell(0, 5));
    EXPECT_EQ(text(), "one three");
    // A click inside the selection without a drag just places the caret.
    m->setSelection(0, 3);
    QTest::mouseClick(m->viewport(), Qt::LeftButton, Qt::NoModifier, edge(0, 1));
    EXPECT_FALSE(m->hasSelection());
    EXPECT_EQ(m->caretOffset(), 1);
}

// Text dropped from another program goes in at the drop point, with its
// line ends made the memo's; a read-only memo takes no drop.
TEST_F(PlusMemoTest, TextFromAnotherProgramIsInsertedAtTheDropPoint)
{
    m->loadFromBytes("abcdef\r\nxyz");
    QMimeData data;
    data.setText(QStringLiteral("1\n2"));
    EXPECT_EQ(dropAt(m->viewport(), edge(1, 2), &data, Qt::NoModifier), Qt::MoveAction);
    EXPECT_EQ(text(), "abcdef\r\nxy1\r\n2z");
    EXPECT_EQ(m->selText(), "1\r\n2");
    m->undo();
    EXPECT_EQ(text(), "abcdef\r\nxyz");
    m->setReadOnly(true);
    EXPECT_EQ(dropAt(m->viewport(), edge(0, 2), &data, Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_EQ(text(), "abcdef\r\nxyz");
}

TEST_F(PlusMemoTest, ReadOnlyRefusesEditsButCopies)
{
    m->loadFromBytes("abc");
    m->setReadOnly(true);
    type("x");
    key(Qt::Key_Backspace);
    key(Qt::Key_Return);
    m->selectAll();
    m->cutToClipboard();
    m->clearSelection();
    EXPECT_EQ(text(), "abc");
    m->copyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
    key(Qt::Key_Home);
    EXPECT_EQ(m->caretOffset(), 0);
    // Tab leaves a read-only memo for the next control.
    QWidget box;
    auto *memo = new TPlusMemo(&box);
    auto *other = new QLineEdit(&box);
    memo->setReadOnly(true);
    box.show();
    QApplication::setActiveWindow(&box);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(memo->saveToBytes(), "");
}

TEST_F(PlusMemoTest, DrawsEachCharacterWithItsState)
{
    toolbox::testing::TestHighlighter hl;
    m->setHighlighter(&hl);
    m->loadFromBytes("begin x\r\n# note\r\nplain");
    QImage img = m->viewport()->grab().toImage();
    // Pixels within a small distance of a colour (text is antialiased).
    auto countColour = [&](int row, QRgb c, int fromCol, int toCol) {
        int n = 0;
        for (int x = 3 + int(fromCol * cw); x < 3 + int(toCol * cw); ++x)
            for (int y = row * m->lineHeight(); y < (row + 1) * m->lineHeight(); ++y) {
                const QRgb p = img.pixel(x, y);
                n += std::abs(qRed(p) - qRed(c)) + std::abs(qGreen(p) - qGreen(c)) + std::abs(qBlue(p) - qBlue(c)) < 60;
            }
        return n;
    };
    const QRgb teal = qRgb(0, 0x80, 0x80), yellow = qRgb(0xFF, 0xFF, 0), black = qRgb(0, 0, 0);
    EXPECT_GT(countColour(0, teal, 0, 5), 10) << "keyword drawn in its colour";
    EXPECT_EQ(countColour(0, teal, 6, 7), 0);
    EXPECT_GT(countColour(0, black, 6, 7), 1) << "plain text in the font colour";
    EXPECT_GT(countColour(1, yellow, 0, 6), 6 * int(cw) * m->lineHeight() / 2) << "background filled";
    EXPECT_EQ(countColour(2, yellow, 0, 5), 0);
    // The memo's own colours: background and the font colour of plain text.
    m->setColor(QColor(0, 0, 0x80));
    m->setFontColor(Qt::white);
    img = m->viewport()->grab().toImage();
    EXPECT_EQ(img.pixel(m->viewport()->width() - 5, m->viewport()->height() - 5) & 0xFFFFFF, 0x000080u);
    EXPECT_GT(countColour(2, qRgb(255, 255, 255), 0, 5), 5) << "plain text in the font colour";
    m->setHighlighter(nullptr);
}

TEST_F(PlusMemoTest, HighlightsOnlyWhatIsShown)
{
    toolbox::testing::TestHighlighter hl;
    m->setHighlighter(&hl);
    std::string big;
    for (int i = 0; i < 5000; ++i)
        big += "begin x := " + std::to_string(i) + "; end\r\n";
    m->loadFromBytes(big);
    (void)m->viewport()->grab();
    EXPECT_GT(hl.keywordCalls, 0);
    EXPECT_LT(hl.keywordCalls, 100);
    EXPECT_EQ(m->Lines().count(), 5001);
    // Going to the end sweeps the start/stop pass in order, lazily.
    hl.startStopParagraphs.clear();
    key(Qt::Key_End, Qt::ControlModifier);
    (void)m->viewport()->grab();
    ASSERT_FALSE(hl.startStopParagraphs.empty());
    EXPECT_TRUE(std::is_sorted(hl.startStopParagraphs.begin(), hl.startStopParagraphs.end()));
    EXPECT_EQ(hl.startStopParagraphs.back(), 5000);
    EXPECT_LT(hl.keywordCalls, 200);
    EXPECT_EQ(m->caretLine(), 5000);
    EXPECT_GE(m->caretLine(), m->firstVisibleLine());
    EXPECT_LT(m->caretLine(), m->firstVisibleLine() + m->visibleLineCount());
    EXPECT_EQ(m->verticalScrollBar()->value(), m->firstVisibleLine());
    EXPECT_EQ(m->verticalScrollBar()->maximum(), 5001 - m->viewport()->height() / m->lineHeight());
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(m->firstVisibleLine(), 0);
    EXPECT_EQ(m->verticalScrollBar()->value(), 0);
    m->setHighlighter(nullptr);
}

TEST_F(PlusMemoTest, WrapFollowsTheWidthOfHighlightedText)
{
    // A proportional font whose bold is wider: the wrap is measured with the
    // styles once the paragraph is highlighted.
    QFont f("DejaVu Sans");
    f.setPixelSize(13);
    m->setFont(f);
    toolbox::testing::TestHighlighter hl;
    m->setHighlighter(&hl);
    const char *line = "begin begin begin begin x";
    const double plain = QFontMetricsF(f).horizontalAdvance(QString::fromLatin1(line));
    QFont bold = f;
    bold.setBold(true);
    ASSERT_GT(QFontMetricsF(bold).horizontalAdvance(QStringLiteral("begin begin begin begin ")) +
                  QFontMetricsF(f).horizontalAdvance(QStringLiteral("x")),
              plain + 4);
    const int frame = m->width() - m->viewport()->width();
    m->resize(frame + 6 + m->CaretWidth() + int(plain) + 3, 300);
    m->loadFromBytes(line);
    (void)m->viewport()->grab();
    ASSERT_EQ(m->Lines().count(), 2);
    EXPECT_EQ(m->Lines()[1], "begin x");
    m->setCaretOffset(0);
    key(Qt::Key_End);
    EXPECT_EQ(m->caretOffset(), 18);
    EXPECT_EQ(m->caretLine(), 0);
    m->setHighlighter(nullptr);
}

TEST_F(PlusMemoTest, WithoutWrapTheViewScrollsSideways)
{
    m->setWordWrap(false);
    m->loadFromBytes(std::string(300, 'a') + "\r\nb");
    EXPECT_EQ(m->Lines().count(), 2);
    EXPECT_GT(m->horizontalScrollBar()->maximum(), int(300 * cw) - m->viewport()->width());
    key(Qt::Key_End);
    EXPECT_EQ(m->caretColumn(), 300);
    EXPECT_GT(m->horizontalScrollBar()->value(), int(300 * cw) - m->viewport()->width());
    key(Qt::Key_Home);
    EXPECT_EQ(m->horizontalScrollBar()->value(), 0);
}

// Collects the regions the viewport paints.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget *w) { w->installEventFilter(this); }
    QRegion painted;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(e)->region();
        return false;
    }
};

TEST_F(PlusMemoTest, RepaintsTheEditedLineAndWhereHighlightingCarriesOn)
{
    toolbox::testing::CarryHighlighter hl;
    m->setHighlighter(&hl);
    m->loadFromBytes("a\r\nb\r\nc\r\nd\r\ne");
    QApplication::processEvents();
    (void)m->viewport()->grab();
    const int lh = m->lineHeight();
    const QRect row0(10, 1, 50, lh - 2), row3(10, 3 * lh + 1, 50, lh - 2);
    PaintSpy spy(m->viewport());
    m->setCaretOffset(3); // line "b"
    QApplication::processEvents();
    spy.painted = QRegion();
    type("x");
    QApplication::processEvents();
    EXPECT_TRUE(spy.painted.intersects(QRect(10, lh + 1, 50, lh - 2)));
    EXPECT_FALSE(spy.painted.intersects(row3)) << "a plain edit repaints its own line";
    EXPECT_FALSE(spy.painted.intersects(row0));
    spy.painted = QRegion();
    type("{");
    QApplication::processEvents();
    EXPECT_TRUE(spy.painted.contains(row3)) << "the comment now runs on below";
    EXPECT_TRUE(spy.painted.contains(QRect(10, 4 * lh + 1, 50, lh - 2)));
    EXPECT_FALSE(spy.painted.intersects(row0));
    // Every line below the brace is now drawn on the comment's background.
    QImage img = m->viewport()->grab().toImage();
    EXPECT_EQ(img.pixel(4, 3 * lh + 1) & 0xFFFFFF, 0xFFFF00u) << "yellow behind \"d\"";
    m->setHighlighter(nullptr);
}

// Random editing through the keyboard: after every few steps the display
// lines must equal those of a memo that loads the same text afresh, and
// undoing everything must give back the text we started with.
TEST_F(PlusMemoTest, RandomEditsKeepLinesAndUndoConsistent)
{
    const unsigned seed = std::getenv("MEMO_SEED") ? unsigned(std::atoi(std::getenv("MEMO_SEED"))) : 20261212u;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    toolbox::testing::TestHighlighter hl;
    m->setHighlighter(&hl);
    m->setUndoMaxSpace(1 << 30);
    setColumns(30.5);
    std::string start;
    for (int i = 0; i < 40; ++i)
        start += "  if x then begin y := " + std::to_string(i * 7919) + "; end // line\r\n";
    m->loadFromBytes(start);
    TPlusMemo fresh;
    fresh.setFont(m->font());
    fresh.resize(m->size());
    fresh.show();
    const char *words[] = {"begin", " ", "x", "\t", "end;", "procedure Foo", "a := b + c"};
    int edits = 0;
    for (int step = 0; step < 600; ++step) {
        switch (rng() % 14) {
        case 0: case 1: case 2: type(words[rng() % 7]); ++edits; break;
        case 3: key(Qt::Key_Return); ++edits; break;
        case 4: key(Qt::Key_Backspace); ++edits; break;
        case 5: key(Qt::Key_Delete); ++edits; break;
        case 6: key(rng() % 2 ? Qt::Key_Up : Qt::Key_Down, rng() % 3 ? Qt::NoModifier : Qt::ShiftModifier); break;
        case 7: key(rng() % 2 ? Qt::Key_Left : Qt::Key_Right, rng() % 3 ? Qt::NoModifier : Qt::ShiftModifier); break;
        case 8: key(rng() % 2 ? Qt::Key_Home : Qt::Key_End); break;
        case 9: m->insertText("one\r\ntwo three four five six seven\r\n"); ++edits; break;
        case 10: m->undo(); break;
        case 11: m->redo(); break;
        case 12: key(Qt::Key_Insert); break;
        case 13: m->resize(200 + int(rng() % 400), 300); break;
        }
        ASSERT_LE(m->caretOffset(), int64_t(text().size())) << "step " << step;
        if (step % 25 == 0) {
            (void)m->viewport()->grab();
            fresh.resize(m->size());
            fresh.loadFromBytes(text());
            ASSERT_EQ(m->Lines().count(), fresh.Lines().count()) << "step " << step;
            for (int i = 0; i < fresh.Lines().count(); ++i)
                ASSERT_EQ(m->Lines()[i], fresh.Lines()[i]) << "step " << step << " line " << i;
            // At a wrap point the caret may show at the end of the upper line.
            fresh.setCaretOffset(m->caretOffset());
            const int line = m->caretLine();
            if (line != fresh.caretLine()) {
                ASSERT_EQ(line, fresh.caretLine() - 1) << "step " << step;
                ASSERT_EQ(size_t(m->caretColumn()), m->Lines()[line].size()) << "step " << step;
            }
        }
    }
    ASSERT_GT(edits, 200);
    while (m->canUndo())
        m->undo();
    EXPECT_EQ(text(), start);
    m->setHighlighter(nullptr);
}

// A UTF-8 document: the caret, the mouse, the selection and editing step
// over whole characters, and the bytes around an edit stay as they were.
// A line long enough to be laid out through an index that follows edits:
// after each edit the wrap, the sideways scroll range, the caret's place and
// the picture are those of a memo that laid the same text out afresh.
TEST_F(PlusMemoTest, LongLineLayoutFollowsEditsAsAFreshLayoutWould)
{
    const unsigned seed = std::getenv("MEMO_SEED") ? unsigned(std::atoi(std::getenv("MEMO_SEED"))) : 20261213u;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    // Words, tabs, and a word longer than a display line.
    const std::string words[] = {"begin", "x", "end;", "\t", "a := b + c", std::string(70, 'w'), "  "};
    auto word = [&] { return words[rng() % std::size(words)]; };
    std::string line;
    while (line.size() < 40000) {
        line += word();
        line += ' ';
    }
    TPlusMemo fresh;
    fresh.setFont(m->font());
    fresh.resize(m->size());
    fresh.show();
    for (bool wrap : {true, false}) {
        m->setWordWrap(wrap);
        fresh.setWordWrap(wrap);
        m->loadFromBytes("first\r\n" + line + "\r\nlast");
        for (int step = 0; step < 40; ++step) {
            const int64_t at = 7 + int64_t(rng() % (m->saveToBytes().size() - 13));
            m->setCaretOffset(at);
            if (rng() % 3 == 0)
                key(rng() % 2 ? Qt::Key_Backspace : Qt::Key_Delete);
            else
                m->insertText(word());
            if (step % 4 != 3)
                continue;
            QApplication::processEvents();
            fresh.loadFromBytes(m->saveToBytes());
            fresh.setCaretOffset(m->caretOffset());
            QApplication::processEvents();
            ASSERT_EQ(m->displayLineCount(), fresh.displayLineCount()) << "wrap " << wrap << ", step " << step;
            for (int i = 0; i < m->displayLineCount(); ++i) {
                const auto a = m->displayLine(i), b = fresh.displayLine(i);
                ASSERT_TRUE(a.paragraph == b.paragraph && a.from == b.from && a.to == b.to)
                    << "wrap " << wrap << ", step " << step << ", display line " << i << ": " << a.from << "-" << a.to
                    << " against " << b.from << "-" << b.to;
            }
            ASSERT_EQ(m->caretLine(), fresh.caretLine());
            // The same view of both (where the view stands depends on the way
            // the caret came).
            fresh.verticalScrollBar()->setValue(m->verticalScrollBar()->value());
            fresh.horizontalScrollBar()->setMaximum(m->horizontalScrollBar()->maximum());
            fresh.horizontalScrollBar()->setValue(m->horizontalScrollBar()->value());
            QApplication::processEvents();
            ASSERT_EQ(m->firstVisibleLine(), fresh.firstVisibleLine());
            ASSERT_EQ(m->viewport()->grab().toImage(), fresh.viewport()->grab().toImage())
                << "wrap " << wrap << ", step " << step;
        }
    }
}

TEST_F(PlusMemoTest, Utf8TextIsEditedByCharacters)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string line0 = "// \xD0\x96\xD1\x83\xD0\xBA und \xC3\x84pfel"; // Жук und Äpfel
    m->loadFromBytes(bom + line0 + "\nx\xF0\x9F\x98\x80y");
    ASSERT_EQ(m->Encoding(), TextEncoding::Utf8);
    EXPECT_EQ(m->memoText().paragraphText(0), line0); // the mark is kept aside
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Right);
    EXPECT_EQ(m->caretOffset(), 5); // after "Ж"
    EXPECT_EQ(m->caretColumn(), 4);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(m->selText(), "\xD1\x83");
    toolbox::testing::typeText(m.get(), QString::fromUtf8("\xD0\xB6")); // typed "ж" replaces "у"
    EXPECT_EQ(m->memoText().paragraphText(0), "// \xD0\x96\xD0\xB6\xD0\xBA und \xC3\x84pfel");
    key(Qt::Key_Backspace);
    key(Qt::Key_Delete);
    EXPECT_EQ(m->memoText().paragraphText(0), "// \xD0\x96 und \xC3\x84pfel");
    // The mouse lands between characters (a monospaced font: one cell each).
    QTest::mouseClick(m->viewport(), Qt::LeftButton, Qt::NoModifier, edge(0, 10));
    EXPECT_EQ(m->caretOffset(), 3 + 2 + 5 + 2); // before "pfel"
    key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(m->selText(), "\xC3\x84");
    // A character of four bytes, and Ctrl+Right over a word of several-byte letters.
    m->setCaretOffset(m->memoText().paragraphStart(1) + 1);
    key(Qt::Key_Right);
    EXPECT_EQ(m->caretPos().off, 5);
    m->setCaretOffset(3);
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(m->caretOffset(), 3 + 2 + 1);
    EXPECT_EQ(text(), bom + "// \xD0\x96 und \xC3\x84pfel\nx\xF0\x9F\x98\x80y");
    // Copied as text, found regardless of case.
    m->setSelection(3, 5);
    m->copyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("\xD0\x96"));
    m->setCaretOffset(0);
    std::string what;
    ASSERT_TRUE(m->fromQString(QString::fromUtf8("\xD0\xB6 UND \xC3\xA4"), what));
    EXPECT_TRUE(m->findText(what, MemoFindOptions{}));
    EXPECT_EQ(m->selText(), "\xD0\x96 und \xC3\x84");
}

// A character that Windows-1252 cannot hold never becomes '?': without a
// handler it is refused; the handler may refuse the text, take it without
// such characters, or switch the text to UTF-8, which re-encodes what is
// there and keeps the caret on its character.
TEST_F(PlusMemoTest, UnencodableCharacterIsRefusedOrSwitchesToUtf8)
{
    const QString zhe = QString::fromUtf8("\xD0\x96");
    m->loadFromBytes("caf\xE9!");
    ASSERT_EQ(m->Encoding(), TextEncoding::Windows1252);
    m->setCaretOffset(4);
    toolbox::testing::typeText(m.get(), zhe);
    EXPECT_EQ(text(), "caf\xE9!");
    QStringList asked;
    TPlusMemo::Unencodable answer = TPlusMemo::Unencodable::Refuse;
    m->setUnencodableHandler([&](const QString &c) {
        asked << c;
        return answer;
    });
    QGuiApplication::clipboard()->setText(QStringLiteral("a") + zhe + QStringLiteral("b") + zhe);
    m->pasteFromClipboard();
    EXPECT_EQ(text(), "caf\xE9!");
    EXPECT_EQ(asked, QStringList{zhe});
    EXPECT_FALSE(m->canUndo());
    answer = TPlusMemo::Unencodable::LeaveOut;
    m->pasteFromClipboard();
    EXPECT_EQ(text(), "caf\xE9" "ab!");
    m->undo();
    EXPECT_EQ(text(), "caf\xE9!");
    toolbox::testing::typeText(m.get(), zhe); // nothing is left to type
    EXPECT_EQ(text(), "caf\xE9!");
    EXPECT_FALSE(m->canUndo());
    m->setUnencodableHandler([&](const QString &) {
        return m->setEncoding(TextEncoding::Utf8) ? TPlusMemo::Unencodable::Converted
                                                   : TPlusMemo::Unencodable::Refuse;
    });
    toolbox::testing::typeText(m.get(), zhe);
    EXPECT_EQ(m->Encoding(), TextEncoding::Utf8);
    EXPECT_EQ(text(), "caf\xC3\xA9\xD0\x96!");
    EXPECT_EQ(m->caretOffset(), 7);
    // Back to Windows-1252 is refused while "Ж" is there.
    EXPECT_FALSE(m->setEncoding(TextEncoding::Windows1252));
    EXPECT_EQ(text(), "caf\xC3\xA9\xD0\x96!");
    // A file forced to Windows-1252 shows its bytes one by one.
    m->loadFromBytes("\xD0\x96", TextEncoding::Windows1252);
    EXPECT_EQ(m->Encoding(), TextEncoding::Windows1252);
    key(Qt::Key_Right);
    EXPECT_EQ(m->caretOffset(), 1);
}

TEST(PlusGutter, NumbersDisplayLinesLevelAndRightAligned)
{
    QWidget w;
    auto *lay = new QHBoxLayout(&w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *g = new TPlusGutter;
    auto *m = new TPlusMemo;
    g->setBaseWidth(41);
    g->setFont(testFont());
    m->setFont(testFont());
    g->setMemo(m);
    lay->addWidget(g);
    lay->addWidget(m);
    w.resize(400, 300);
    w.show();
    std::string t;
    for (int i = 0; i < 40; ++i)
        t += "line\r\n";
    m->loadFromBytes(t);
    m->verticalScrollBar()->setValue(5); // first visible: display line 6
    QImage img = g->grab().toImage();
    const QRgb bg = img.pixel(1, 1);
    const int dy = g->mapFromGlobal(m->viewport()->mapToGlobal(QPoint(0, 0))).y();
    // Ink of each row: it must lie within the memo's line, ending at one right edge.
    auto inkRange = [&](int row, int &left, int &right) {
        left = img.width();
        right = -1;
        for (int y = dy + row * m->lineHeight(); y < dy + (row + 1) * m->lineHeight(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != bg) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
    };
    int l6, r6, l10, r10;
    inkRange(0, l6, r6);   // "6"
    inkRange(4, l10, r10); // "10"
    ASSERT_GE(r6, 0);
    EXPECT_NEAR(r6, r10, 1);
    EXPECT_LT(l10, l6) << "two digits reach further left";
    EXPECT_GT(r6, 41 - 10);
    g->setVisible(false);
    EXPECT_FALSE(g->Visible());
}

// The last number of a long file shows whole, in any font: its ink stays off
// the gutter's left edge. A short file gives the design width back.
TEST(PlusGutter, WidensToItsLargestNumber)
{
    QWidget w;
    auto *lay = new QHBoxLayout(&w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *g = new TPlusGutter;
    auto *m = new TPlusMemo;
    g->setBaseWidth(41);
    g->setFont(testFont());
    m->setFont(testFont());
    g->setMemo(m);
    lay->addWidget(g);
    lay->addWidget(m);
    w.resize(400, 300);
    w.show();
    m->loadFromBytes(std::string(286180, '\n')); // 286,181 lines
    auto lastRowInk = [&](int &left, int &right) {
        QApplication::processEvents();
        m->setCaretOffset(m->memoText().textLength());
        QImage img = g->grab().toImage();
        const QRgb bg = img.pixel(img.width() - 1, 0);
        const int dy = g->mapFromGlobal(m->viewport()->mapToGlobal(QPoint(0, 0))).y();
        const int row = m->displayLineCount() - 1 - m->firstVisibleLine();
        left = img.width();
        right = -1;
        for (int y = dy + row * m->lineHeight(); y < dy + (row + 1) * m->lineHeight(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != bg) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
    };
    for (int px : {13, 24}) {
        QFont f = testFont();
        f.setPixelSize(px);
        g->setFont(f);
        m->setFont(f);
        int left, right;
        lastRowInk(left, right);
        ASSERT_GE(right, 0) << px;
        const int inkWidth = right - left + 1;
        EXPECT_GE(left, 2) << px << ": the leading digit is cut";
        // Six digits' worth of ink, not five.
        EXPECT_GT(inkWidth, QFontMetrics(f).horizontalAdvance(QStringLiteral("28618"))) << px;
        EXPECT_GT(g->width(), 41) << px;
    }
    m->loadFromBytes("a\nb");
    QApplication::processEvents();
    EXPECT_EQ(g->width(), 41);
}

} // namespace
