// The editing commands: insertion at the caret, date/time, calculator, ASCII
// chart, find and find next, tab stops, insert mode, delete, auto indent.
#include "fixture.h"

#include "ascii.h"
#include "tabstops.h"

#include "toolbox/modal.h"

#include <QClipboard>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace tessaro::test {

namespace {
// Runs `drive` on the next modal dialog once it is shown; closes it if a
// failed assertion left it open.
template <class Dialog, class F> void whenShown(F drive)
{
    // The handler keeps its own copy of drive, so the callable does not need to outlive this call.
    toolbox::testing::whenModal<Dialog>([drive](Dialog &d) { drive(&d); });
}
} // namespace

TEST_F(EditorTest, InsertAtCaretInsertsAppendsAndUndoesInOneStep)
{
    open();
    setText("begin\r\n  x := 1;\r\nend.");
    // Offset 9 is the five letters of "begin" plus the CR LF pair (7), plus two spaces into the
    // second line.
    setCaret(7 + 2); // line 2, column 2 (0-based)
    w->InsertAtCaret(QStringLiteral("ab"));
    EXPECT_EQ(text(), QStringLiteral("begin\r\n  abx := 1;\r\nend."));
    EXPECT_EQ(w->pmmoEditor->caretLine(), 1);
    EXPECT_EQ(w->pmmoEditor->caretColumn(), 11); // end of that line
    EXPECT_TRUE(w->pmmoEditor->modified());
    // Action states are refreshed at idle time, so the test refreshes them now so that Undo is
    // enabled before it is triggered.
    w->ActionList1->updateNow();
    w->actEditUndo->trigger();
    // One undo removes both inserted characters, because the insertion is a single undo step.
    EXPECT_EQ(text(), QStringLiteral("begin\r\n  x := 1;\r\nend."));
    // A selection is dropped, not replaced.
    w->pmmoEditor->setSelection(0, 5);
    w->InsertAtCaret(QStringLiteral("!"));
    // The caret sits at the selection's end, offset 5, so "!" lands there and the selected text
    // survives.
    EXPECT_EQ(text(), QStringLiteral("begin!\r\n  x := 1;\r\nend."));
    EXPECT_EQ(w->pmmoEditor->selLength(), 0);
    // From the free space past the end of a line: appended without padding.
    setCaret(6);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(w->pmmoEditor, Qt::Key_Right);
    ASSERT_EQ(w->pmmoEditor->caretColumn(), 9);
    w->InsertAtCaret(QStringLiteral("{}"));
    EXPECT_EQ(text(), QStringLiteral("begin!{}\r\n  x := 1;\r\nend."));
    EXPECT_EQ(w->pmmoEditor->caretColumn(), 8);
}

// The month comes before the day whatever the separator. The time uses the locale's long format
// and is left out only at exactly midnight; one second past midnight keeps it.
TEST_F(EditorTest, InsertDateTimeWithFixedClockAndDotSeparator)
{
    locale.dateSeparator = QStringLiteral(".");
    locale.longTimeFormat = QStringLiteral("HH:mm:ss");
    clock.setLocal(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    open();
    setText("x");
    setCaret(1);
    w->actToolsInsertDateTime->trigger();
    EXPECT_EQ(text(), QStringLiteral("x03.05.2024 14:07:09 "));
    // Midnight: the date alone.
    clock.setLocal(QDateTime(QDate(1999, 12, 31), QTime(0, 0, 0)));
    setText("");
    w->actToolsInsertDateTime->trigger();
    EXPECT_EQ(text(), QStringLiteral("12.31.1999 "));
    EXPECT_EQ(dateTimeText(QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1)), locale), QStringLiteral("01.02.2001 00:00:01 "));
}

// An empty answer means the calculator was cancelled, and nothing is inserted. Each accepted value
// is written in the general format with a trailing space, and the next calculator opens with the
// last accepted value; a cancel at the start leaves the initial 0.
TEST_F(EditorTest, CalculatorInsertsResultAndKeepsItsValue)
{
    open();
    dialogs.answerCalculator(std::nullopt);
    w->actToolsCalculator->trigger();
    EXPECT_TRUE(text().isEmpty());
    EXPECT_FALSE(w->pmmoEditor->modified());
    dialogs.answerCalculator(12.5);
    w->actToolsCalculator->trigger();
    EXPECT_EQ(text(), QStringLiteral("12.5 "));
    dialogs.answerCalculator(1.0 / 3);
    w->actToolsCalculator->trigger();
    // One third is written with 15 significant digits: fifteen threes after "0.".
    EXPECT_EQ(text(), QStringLiteral("12.5 0.333333333333333 "));
    ASSERT_EQ(dialogs.asked().size(), 3u);
    EXPECT_EQ(dialogs.asked()[0].number, 0);
    EXPECT_EQ(dialogs.asked()[1].number, 0);
    EXPECT_EQ(dialogs.asked()[2].number, 12.5); // opens with its previous value
    // Large and small values switch to exponent form with a capital E and no plus sign, and the
    // given decimal separator replaces the point in the mantissa.
    EXPECT_EQ(floatToText(1e20, QLatin1Char(',')), QStringLiteral("1E20"));
    EXPECT_EQ(floatToText(-2.25, QLatin1Char(',')), QStringLiteral("-2,25"));
    EXPECT_EQ(floatToText(1.5e-7, QLatin1Char('.')), QStringLiteral("1.5E-7"));
}

TEST_F(EditorTest, AsciiChartCode65)
{
    // The chart holds 256 codes in 8 rows of 32, so code c sits at row c / 32, column c % 32. For
    // example, 65 is at row 2, column 1, and 255 is at row 7, column 31.
    TfrmASCIIChart chart;
    EXPECT_EQ(chart.sgrdASCIIChart->rowCount(), 8);
    EXPECT_EQ(chart.sgrdASCIIChart->columnCount(), 32);
    EXPECT_EQ(chart.sgrdASCIIChart->item(2, 1)->text(), QStringLiteral("A"));
    EXPECT_EQ(chart.sgrdASCIIChart->item(7, 31)->text(), QString(QChar(0xFF)));
    EXPECT_EQ(chart.sgrdASCIIChart->item(4, 0)->text(), QString(QChar(0x20AC))); // 128: the euro sign
    EXPECT_TRUE(chart.textToInsert().isEmpty());
    EXPECT_TRUE(chart.edtCharactor->text().isEmpty());
    chart.selectCode(65);
    EXPECT_EQ(chart.edtCharactor->text(), QStringLiteral("A"));
    // The decimal code is prefixed with '#' and the hex code with '$' in two digits, so 10 shows
    // as "$0A".
    EXPECT_EQ(chart.edtDecimalCode->text(), QStringLiteral("#65"));
    EXPECT_EQ(chart.edtHexidecimal->text(), QStringLiteral("$41"));
    chart.selectCode(10);
    EXPECT_EQ(chart.edtHexidecimal->text(), QStringLiteral("$0A"));
    EXPECT_EQ(chart.edtCharactor->text(), QString(QChar(0x240A)));
    // The shown character is the control picture, but the inserted text is the real control
    // character.
    EXPECT_EQ(chart.textToInsert(), QStringLiteral("\n"));
    // Every control code shows the same way: its control picture.
    const std::pair<int, char16_t> shown[] = {{0, 0x2400}, {9, 0x2409}, {10, 0x240A}, {13, 0x240D},
                                              {31, 0x241F}, {127, 0x2421}, {0x81, 0xFFFD}, {0xA0, 0xA0}};
    for (const auto &[code, ch] : shown)
        EXPECT_EQ(chart.sgrdASCIIChart->item(code / 32, code % 32)->text(), QString(QChar(ch))) << code;

    open();
    setText("xy");
    setCaret(1);
    // Accepting inserts the chosen character at the caret, offset 1, between x and y.
    whenShown<TfrmASCIIChart>([](TfrmASCIIChart *d) {
        d->selectCode(65);
        d->accept();
    });
    w->actToolsASCIIChart->trigger();
    EXPECT_EQ(text(), QStringLiteral("xAy"));
    // Cancel empties the choice: nothing inserted, nothing modified.
    w->pmmoEditor->setModified(false);
    whenShown<TfrmASCIIChart>([](TfrmASCIIChart *d) {
        d->selectCode(66);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w->actToolsASCIIChart->trigger();
    EXPECT_EQ(text(), QStringLiteral("xAy"));
    EXPECT_FALSE(w->pmmoEditor->modified());
}

// The search text is the selection when there is one, otherwise the word around the caret; offset
// 9 lies inside "SysUtils".
TEST_F(EditorTest, FindPresetsSelectionOrWordAtCaret)
{
    open();
    setText("uses SysUtils, Classes;");
    w->pmmoEditor->setSelection(0, 13);
    w->actEditFind->trigger();
    EXPECT_EQ(w->dlgfndEditorSearch->findText(), QStringLiteral("uses SysUtils"));
    EXPECT_TRUE(w->dlgfndEditorSearch->isVisible());
    setCaret(9);
    w->actEditFind->trigger();
    EXPECT_EQ(w->dlgfndEditorSearch->findText(), QStringLiteral("SysUtils"));
    setCaret(4); // on the space
    w->actEditFind->trigger();
    EXPECT_EQ(w->dlgfndEditorSearch->findText(), QString());
}

TEST_F(EditorTest, FindNextWalksDownThenUpWithoutWrapping)
{
    open();
    setText("Foo foo\r\nxfoo FOO\r\nfoo(");
    // Find Next stays disabled until a first search has run.
    EXPECT_FALSE(w->actEditFindNext->isEnabled());
    FindOptions o;
    o.text = QStringLiteral("foo");
    w->dlgfndEditorSearch->setOptions(o);
    // The default options search down without match case or whole word. Matches sit at 0 and 4, at
    // 10 and 14 after the first CR LF, and at 19 after the second; once past the last match, Find
    // Next leaves it selected with the caret at its end, 22.
    setCaret(0);
    std::vector<int64_t> starts;
    for (int i = 0; i < 7; ++i) {
        if (i == 0)
            w->dlgfndEditorSearch->findNextButton()->click();
        else
            w->actEditFindNext->trigger();
        starts.push_back(w->pmmoEditor->selStart());
    }
    EXPECT_TRUE(w->actEditFindNext->isEnabled());
    EXPECT_FALSE(w->dlgfndEditorSearch->isVisible());
    // Offsets count a line break as two characters; the last match stays selected.
    EXPECT_EQ(starts, (std::vector<int64_t>{0, 4, 10, 14, 19, 19, 19}));
    EXPECT_EQ(w->pmmoEditor->caretOffset(), 22);
    o.down = false;
    w->dlgfndEditorSearch->setOptions(o);
    starts.clear();
    for (int i = 0; i < 6; ++i) {
        w->actEditFindNext->trigger();
        starts.push_back(w->pmmoEditor->selStart());
    }
    // The first upward search finds the match the caret stands behind.
    EXPECT_EQ(starts, (std::vector<int64_t>{19, 14, 10, 4, 0, 0}));
    EXPECT_EQ(w->pmmoEditor->caretOffset(), 0);
    // Match case and whole word: "foo(" is no whole word, "xfoo" neither.
    o = {QStringLiteral("foo"), true, true, true};
    w->dlgfndEditorSearch->setOptions(o);
    setCaret(0);
    starts.clear();
    for (int i = 0; i < 3; ++i) {
        w->actEditFindNext->trigger();
        starts.push_back(w->pmmoEditor->selStart());
    }
    // Starting at 0, only the "foo" at 4 meets both options, and repeated searches keep it
    // selected because nothing follows it.
    EXPECT_EQ(starts, (std::vector<int64_t>{4, 4, 4}));
}

// A failed search leaves the selection as it was and asks no dialog, but still counts as a search,
// so Find Next becomes enabled.
TEST_F(EditorTest, FindWithoutMatchIsSilentAndEnablesFindNext)
{
    open();
    setText("alpha beta");
    w->pmmoEditor->setSelection(0, 5);
    w->dlgfndEditorSearch->setFindText(QStringLiteral("gamma"));
    w->dlgfndEditorSearch->findNextButton()->click();
    EXPECT_EQ(w->pmmoEditor->selStart(), 0);
    EXPECT_EQ(w->pmmoEditor->selLength(), 5);
    EXPECT_TRUE(w->actEditFindNext->isEnabled());
    EXPECT_TRUE(dialogs.asked().empty());
}

// The memo starts with 8 tab stops and the dialog opens with the current value; a rejected dialog
// leaves the earlier 3 in place.
TEST_F(EditorTest, TabStopsDialogOkAndCancel)
{
    open();
    EXPECT_EQ(w->pmmoEditor->TabStops(), 8);
    whenShown<TfrmTabStops>([](TfrmTabStops *d) {
        EXPECT_EQ(d->rxsbnTabSpaces->value(), 8);
        EXPECT_EQ(d->rxsbnTabSpaces->minimum(), 1);
        EXPECT_EQ(d->rxsbnTabSpaces->maximum(), 20);
        d->rxsbnTabSpaces->setValue(3);
        d->accept();
    });
    w->actEditTabStops->trigger();
    EXPECT_EQ(w->pmmoEditor->TabStops(), 3);
    whenShown<TfrmTabStops>([](TfrmTabStops *d) {
        d->rxsbnTabSpaces->setValue(12);
        d->reject();
    });
    w->actEditTabStops->trigger();
    EXPECT_EQ(w->pmmoEditor->TabStops(), 3);
}

// One Insert press must flip the mode exactly once. Panel 3 names the mode, and the Insert action
// is checked in insert mode.
TEST_F(EditorTest, InsKeyTogglesModeOnceAndPanelFollows)
{
    open();
    w->pmmoEditor->setFocus();
    // Window shortcuts only reach an active window, so the test activates it before sending keys.
    QApplication::setActiveWindow(w.get());
    QTest::keyClick(w->pmmoEditor, Qt::Key_Insert);
    EXPECT_TRUE(w->pmmoEditor->Overwrite());
    EXPECT_EQ(panel(3), QStringLiteral("Overwrite"));
    w->ActionList1->updateNow();
    EXPECT_FALSE(w->actInsert->isChecked());
    QTest::keyClick(w->pmmoEditor, Qt::Key_Insert);
    EXPECT_FALSE(w->pmmoEditor->Overwrite());
    EXPECT_EQ(panel(3), QStringLiteral("Insert"));
    w->ActionList1->updateNow();
    EXPECT_TRUE(w->actInsert->isChecked());
}

TEST_F(EditorTest, CtrlDelDeletesTheSelection)
{
    open();
    setText("one two three");
    QApplication::setActiveWindow(w.get());
    w->pmmoEditor->setFocus();
    // Offsets 4 up to 8 select "two ", so Ctrl+Del leaves "one three".
    w->pmmoEditor->setSelection(4, 8);
    QTest::keyClick(w->pmmoEditor, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("one three"));
}

// Offset 18 is the end of the second line, 7 + 11. With auto indent on, Return copies its
// four-space indent; once the action is toggled off, Return adds none and the memo option flag is
// cleared.
TEST_F(EditorTest, AutoIndentFollowsThePreviousLine)
{
    open();
    setText("begin\r\n    x := 1;");
    setCaret(18);
    w->actAutoIndent->trigger();
    w->ActionList1->updateNow();
    EXPECT_TRUE(w->actAutoIndent->isChecked());
    EXPECT_TRUE(w->rxsbrEditor->button(QStringLiteral("actAutoIndent")) == nullptr); // not on the bar by default
    QTest::keyClick(w->pmmoEditor, Qt::Key_Return);
    QTest::keyClicks(w->pmmoEditor, QStringLiteral("y"));
    EXPECT_EQ(text(), QStringLiteral("begin\r\n    x := 1;\r\n    y"));
    w->actAutoIndent->trigger();
    QTest::keyClick(w->pmmoEditor, Qt::Key_Return);
    EXPECT_EQ(text(), QStringLiteral("begin\r\n    x := 1;\r\n    y\r\n"));
    EXPECT_EQ(w->pmmoEditor->Options() & pmoAutoIndent, 0u);
}

// With the clipboard cleared and no selection, Cut, Copy, Delete, Paste and Undo are all disabled.
// After a cut, Paste and Undo become enabled, and Select All then Paste replaces the remaining "c"
// with "ab".
TEST_F(EditorTest, EditActionsFollowSelectionUndoAndClipboard)
{
    open();
    QGuiApplication::clipboard()->clear();
    setText("abc");
    w->ActionList1->updateNow();
    EXPECT_FALSE(w->EditCut1->isEnabled());
    EXPECT_FALSE(w->EditCopy1->isEnabled());
    EXPECT_FALSE(w->actEditDelete->isEnabled());
    EXPECT_FALSE(w->EditPaste1->isEnabled());
    EXPECT_FALSE(w->actEditUndo->isEnabled());
    w->pmmoEditor->setSelection(0, 2);
    w->ActionList1->updateNow();
    EXPECT_TRUE(w->EditCopy1->isEnabled());
    w->EditCut1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ab"));
    w->ActionList1->updateNow();
    EXPECT_TRUE(w->EditPaste1->isEnabled());
    EXPECT_TRUE(w->actEditUndo->isEnabled());
    EXPECT_FALSE(w->actEditRedo->isEnabled());
    w->actEditSelectAll->trigger();
    w->EditPaste1->trigger();
    EXPECT_EQ(text(), QStringLiteral("ab"));
    w->actEditUndo->trigger();
    w->ActionList1->updateNow();
    EXPECT_TRUE(w->actEditRedo->isEnabled());
    w->actEditRedo->trigger();
    EXPECT_EQ(text(), QStringLiteral("ab"));
}

// The separator comes from the locale's short date format; the C locale's format has none between
// its fields, so "/" is used instead.
TEST(LocaleFormatsTest, DateSeparatorOfTheLocaleOrSlash)
{
    const struct {
        const char *locale;
        const char *separator;
    } cases[] = {
        {"C", "/"}, // short date "d MMM yyyy": no separator, so the fallback
        {"en_US", "/"},
        {"de_DE", "."},
        {"nl_NL", "-"},
    };
    for (const auto &c : cases) {
        const QLocale loc = QString::fromLatin1(c.locale) == QLatin1String("C") ? QLocale::c() : QLocale(QString::fromLatin1(c.locale));
        EXPECT_EQ(LocaleFormats::fromLocale(loc).dateSeparator, QString::fromLatin1(c.separator))
            << c.locale << ": " << loc.dateFormat(QLocale::ShortFormat).toStdString();
    }
}

} // namespace tessaro::test
