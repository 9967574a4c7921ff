// The window itself: actions, menus, toolbar, status panels, hints, view
// toggles and the settings kept in tessaro.ini.
#include "fixture.h"
#include "toolbox/qtkeys.h"

#include "toolbox/inifile.h"

#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>

namespace tessaro::test {

// GroupThousands puts a comma before each group of three digits counted from the right, so
// "1234567" splits as 1|234|567. Strings of three digits or fewer, and the empty string, come back
// unchanged.
TEST(GroupThousands, CommasEveryThreeDigitsFromTheRight)
{
    const std::pair<const char *, const char *> cases[] = {
        {"0", "0"},       {"12", "12"},           {"999", "999"},           {"1000", "1,000"},
        {"12345", "12,345"}, {"123456", "123,456"}, {"1234567", "1,234,567"}, {"", ""},
    };
    // Streaming the input into each expectation names the failing case in the output.
    for (const auto &[in, out] : cases)
        EXPECT_EQ(GroupThousands(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(HighlightInfoText, RoundTripsAndRejectsDamage)
{
    // The info is built from a flag, a style set and two colours, one a raw number and one a named
    // constant, so both ways of writing a colour are exercised.
    const toolbox::THighlightInfo info(true, toolbox::fsBold | toolbox::fsStrikeOut, 0x123456, toolbox::clNavy);
    const QString text = highlightInfoToText(info);
    // The text has four comma-separated fields: the flag as True or False, the style set in
    // brackets, then the two colours. A colour with no name is written as a dollar sign and eight
    // hex digits, so 0x123456 is padded to $00123456.
    EXPECT_EQ(text, QStringLiteral("True,[fsBold,fsStrikeOut],$00123456,clNavy"));
    toolbox::THighlightInfo back;
    ASSERT_TRUE(highlightInfoFromText(text, back));
    EXPECT_TRUE(back == info);
    // Each bad text breaks one rule: it is empty, has too few fields, has an unknown flag word,
    // names an unknown colour, or has a hex colour that does not parse.
    for (const char *bad : {"", "True", "True,[fsBold],clBlack", "Maybe,[],clBlack,clRed", "False,[],clPink,clRed",
                            "False,[],$zz,clRed"}) {
        // Parsing into a copy of the good info shows that a rejected text leaves the target
        // exactly as it was, not half-filled.
        toolbox::THighlightInfo untouched = info;
        EXPECT_FALSE(highlightInfoFromText(QString::fromLatin1(bad), untouched)) << bad;
        EXPECT_TRUE(untouched == info);
    }
}

TEST_F(EditorTest, StatusPanelsGroupDigits)
{
    open();
    // With word wrap off, display lines equal file lines, so the Line panel can be checked against
    // the paragraph count.
    w->pmmoEditor->setWordWrap(false);
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    text += std::string(1200, 'x');
    setText(text);
    const int64_t lastStart = int64_t(text.size()) - 1200;
    // Offset lastStart+1100 sits after 1100 characters of that paragraph, so the one-based Column
    // panel reads 1,101.
    setCaret(lastStart + 1100);
    EXPECT_EQ(panel(0), QStringLiteral("Offset: ") + GroupThousands(QString::number(lastStart + 1100)));
    EXPECT_EQ(panel(1), QStringLiteral("Line: 1,501"));
    EXPECT_EQ(panel(2), QStringLiteral("Column: 1,101"));
    EXPECT_TRUE(panel(0).contains(QLatin1Char(',')));
    // The modified panel holds a single space while the text is unmodified, and setText clears the
    // flag.
    EXPECT_EQ(panel(4), QStringLiteral(" "));
    // Typing one character both sets Modified and moves the caret on one column, to 1,102.
    type(QStringLiteral("a"));
    EXPECT_EQ(panel(4), QStringLiteral("Modified "));
    EXPECT_EQ(panel(2), QStringLiteral("Column: 1,102"));
    // The design widths are the least the panels get.
    const int design[5] = {100, 90, 90, 90, 70};
    for (int i = 0; i < 5; ++i)
        EXPECT_GE(w->panels[i]->width(), design[i]) << i;
}

// A nine-megabyte file: every panel shows its text whole.
// The Offset panel counts characters: a UTF-8 character is one, whatever
// its bytes (a paragraph break is two, as the memo counts it).
TEST_F(EditorTest, OffsetPanelCountsCharactersNotBytes)
{
    // The file holds a comment made of multi-byte UTF-8 characters, a paragraph break and one more
    // character.
    writeAll(dir.file("u.pas"), "// \xD0\x96\xD1\x91\xD0\xBB\xD1\x82\xD1\x8B\xD0\xB9\r\nx");
    open({path("u.pas")});
    ASSERT_EQ(w->pnlEncoding->text(), QStringLiteral("UTF-8"));
    QApplication::setActiveWindow(w.get());
    w->pmmoEditor->setFocus();
    // Ctrl+End puts the caret after the last character. Its offset, 12, counts each character once
    // and the break as two, which is well below the file's byte length.
    QTest::keyClick(w->pmmoEditor, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(panel(0), QStringLiteral("Offset: 12"));
    // Six characters typed at the end move the offset from 12 to 18, one per character, although
    // each takes two bytes in UTF-8.
    toolbox::testing::typeText(w->pmmoEditor, QString::fromUtf8("Жёлтый"));
    EXPECT_EQ(panel(0), QStringLiteral("Offset: 18"));
    QTest::keyClick(w->pmmoEditor, Qt::Key_Home, Qt::ControlModifier);
    // From the start, five Right presses pass five characters, so the offset is 5 whichever of
    // them are multi-byte.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(w->pmmoEditor, Qt::Key_Right);
    EXPECT_EQ(panel(0), QStringLiteral("Offset: 5"));
    // An edit above the caret moves it on by the characters typed.
    toolbox::testing::typeText(w->pmmoEditor, QString::fromUtf8("ё"));
    // The one character inserted at offset 5 pushes the end from 18 to 19.
    QTest::keyClick(w->pmmoEditor, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(panel(0), QStringLiteral("Offset: 19"));
    // A long text groups its digits.
    setText(std::string(1000, 'a') + "\xD0\x96");
    QTest::keyClick(w->pmmoEditor, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(panel(0), QStringLiteral("Offset: 1,001"));
}

TEST_F(EditorTest, StatusPanelsFitTheirLargestTexts)
{
    open();
    std::string text;
    // Each line is 999 characters plus a two-character break, 1001 in all, so 9000 lines make
    // 9,009,000 characters, an offset that needs two commas.
    for (int i = 0; i < 9000; ++i)
        text += std::string(999, 'x') + "\r\n";
    setText(text);
    // The caret goes 500 characters before the last line's end, at 9,008,498; typing one character
    // moves it to 9,008,499, the value checked below.
    setCaret(int64_t(text.size()) - 2 - 500);
    type(QStringLiteral("a"));
    w->actInsert->trigger(); // Overwrite, the longer mode text
    EXPECT_EQ(panel(0), QStringLiteral("Offset: 9,008,499"));
    EXPECT_EQ(panel(3), QStringLiteral("Overwrite"));
    EXPECT_EQ(panel(4), QStringLiteral("Modified "));
    // Each panel's content area must be at least as wide as its own text measured in its own font,
    // so none of the longest texts is clipped.
    for (int i = 0; i < 5; ++i) {
        QLabel *p = w->panels[i];
        EXPECT_LE(p->fontMetrics().horizontalAdvance(p->text()), p->contentsRect().width()) << i << " " << p->text().toStdString();
    }
}

TEST_F(EditorTest, DisplayLinesCountWrappedParagraphs)
{
    open();
    // A 400-pixel-wide window makes the 300-character paragraph wrap over several display lines;
    // processEvents lets the resize take effect first.
    w->resize(400, 300);
    QApplication::processEvents();
    setText(std::string(300, 'w') + "\r\nnext");
    // Offset 304 is two characters into "next", because the first paragraph is 300 characters plus
    // a two-character break. So the column reads 3 while the display line is past 1.
    setCaret(302 + 2); // "next", column 2
    EXPECT_GT(w->pmmoEditor->caretLine(), 1);
    EXPECT_EQ(panel(2), QStringLiteral("Column: 3"));
    // Here Lines() is indexed by display line, and the caret's display line holds the whole of
    // "next".
    EXPECT_EQ(toolbox::ansiToQString(w->pmmoEditor->Lines().get(w->pmmoEditor->caretLine())), QStringLiteral("next"));
}

// Go to Line takes the file's line, not the display line the gutter counts
// under word wrap; the position panels' hint shows the file line and column.
TEST_F(EditorTest, GoToLineCountsTheFilesLines)
{
    open();
    w->resize(400, 300);
    QApplication::processEvents();
    setText(std::string(300, 'w') + "\r\nsecond\r\nthird");
    // The answer is queued before Ctrl+G so that the input dialog raised by the shortcut is
    // answered with "3".
    dialogs.answerInput(QStringLiteral("3"));
    QTest::keyClick(w->pmmoEditor, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(w->pmmoEditor->caretOffset(), 300 + 2 + 6 + 2);
    EXPECT_GT(w->pmmoEditor->caretLine(), 2); // the display line is further down
    EXPECT_EQ(w->panels[1]->toolTip(), QStringLiteral("File line 3, column 1"));
    ASSERT_FALSE(dialogs.asked().empty());
    EXPECT_EQ(dialogs.asked().back().caption, QStringLiteral("Go to Line"));
    // The prompt's range runs from 1 to the file's paragraph count, here 3.
    EXPECT_EQ(dialogs.asked().back().prompt, QStringLiteral("Line number (1-3):"));
    EXPECT_EQ(dialogs.asked().back().text, QStringLiteral("1")); // it opened at the caret's line
    setCaret(300 + 2 + 4);
    EXPECT_EQ(w->panels[2]->toolTip(), QStringLiteral("File line 2, column 5"));
    // Past the end: the last line; not a number: an error, the caret stays.
    dialogs.answerInput(QStringLiteral("99"));
    w->actEditGoToLine->trigger();
    EXPECT_EQ(w->pmmoEditor->caretOffset(), 300 + 2 + 6 + 2);
    dialogs.answerInput(QStringLiteral("x1"));
    // The error message box is scripted with OK so that it is answered instead of recorded as
    // unexpected.
    dialogs.answerMessage(mrOk);
    w->actEditGoToLine->trigger();
    EXPECT_EQ(lastMessage(), QStringLiteral("'x1' is not a valid line number."));
    EXPECT_EQ(w->pmmoEditor->caretOffset(), 300 + 2 + 6 + 2);
    // An absent answer stands for cancelling the input dialog, and the caret must not move.
    dialogs.answerInput(std::nullopt);
    w->actEditGoToLine->trigger();
    EXPECT_EQ(w->pmmoEditor->caretOffset(), 300 + 2 + 6 + 2);
    // No dialog was raised beyond the scripted ones.
    EXPECT_TRUE(dialogs.unexpected().empty());
}

TEST_F(EditorTest, ActionsCarryCaptionsShortcutsAndHints)
{
    open();
    // Each row gives an action's caption with its accelerator ampersand, its shortcut as
    // key-sequence text (empty when it has none), its tooltip and its status-bar hint.
    struct Row {
        QAction *action;
        const char *caption, *shortcut, *tooltip, *status;
    } rows[] = {
        {w->FileNew1, "&New", "Ctrl+N", "New", "Create a new file"},
        {w->FileSaveAs1, "Save &As...", "", "Save As", "Save current file with different name"},
        {w->actEditDelete, "&Delete", "Ctrl+Del", "Delete", "Deletes all of the selected text."},
        {w->actInsert, "&Insert/Overwrite", "Ins", "Insert/Overwrite", "Toggles between Insert and Overwrite modes"},
        {w->actEditFind, "Find...", "Ctrl+F", "Find", "Searches for a specific peace of text."},
        {w->actEditFindNext, "Find &Next", "F3", "Find Next", "Searches for another occurrence."},
        {w->actEditGoToLine, "&Go to Line...", "Ctrl+G", "Go to Line", "Moves the caret to a line of the file"},
        {w->actViewCustomizeToolbar, "&Customize Toolbar...", "", "Customize Toolbar", "Costomize the Toolbar to your taste"},
        {w->actEditTabStops, "Ta&b Stops...", "", "Tab Stops...", "Set spaces between tab-stop"},
        {w->actToolsASCIIChart, "&ASCII Chart...", "", "ASCII chart", "Inserts character from an ASCII chart"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.action->text(), QString::fromLatin1(r.caption));
        EXPECT_EQ(r.action->shortcut().toString(), QString::fromLatin1(r.shortcut));
        EXPECT_EQ(r.action->toolTip(), QString::fromLatin1(r.tooltip));
        EXPECT_EQ(r.action->statusTip(), QString::fromLatin1(r.status));
    }
    // The window owns exactly 30 actions, and Cancel Print starts disabled.
    EXPECT_EQ(w->actions().size(), 30);
    EXPECT_FALSE(w->actCancelPrint->isEnabled());
    QStringList menus;
    for (QAction *a : w->menuBar()->actions())
        menus << a->text() + QLatin1Char('|') + a->statusTip();
    EXPECT_EQ(menus, (QStringList{"&File|File related commands", "&Edit|Edit commands", "&View|View commands",
                                  "Tools|Miscanalious tools", "&Help|Help topics"}));
    // Lists a menu's entries: "-" for a separator, the submenu's object name for a submenu entry,
    // and the action's object name otherwise.
    auto names = [](QMenu *m) {
        QStringList out;
        for (QAction *a : m->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->objectName() : a->objectName());
        return out;
    };
    // Menu bar entry 0 is File and entry 2 is View; the names fix both the order of the entries
    // and where the separators fall.
    EXPECT_EQ(names(w->menuBar()->actions()[0]->menu()),
              (QStringList{"FileNew1", "FileOpen1", "Reopen1", "ReopenEncoding1", "FileSave1", "FileSaveAs1", "-", "actFilePrint",
                           "actCancelPrint", "-", "FileExit1"}));
    EXPECT_EQ(names(w->menuBar()->actions()[2]->menu()),
              (QStringList{"actViewToolbar", "actViewStatusBar", "actViewGutter", "-", "actViewFlatButtons",
                           "actViewCustomizeToolbar", "-", "actViewDisplayOptions", "actEditTabStops", "actAutoIndent"}));
    EXPECT_EQ(names(w->pmmoToolbar), (QStringList{"actViewToolbar", "-", "actViewFlatButtons", "actViewCustomizeToolbar"}));
    QStringList popup;
    for (QAction *a : w->ppmuEditor->actions())
        popup << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(popup, (QStringList{"actEditRedo", "actEditUndo", "-", "EditCut1", "EditCopy1", "EditPaste1",
                                  "actEditDelete", "-", "actEditSelectAll", "-", "actInsert"}));
}

TEST_F(EditorTest, ToolbarDefaultsSectionsAndOwnHints)
{
    open();
    // The toolbar groups its buttons into five sections that match the menu bar, and its default
    // layout holds 16 buttons in this order.
    EXPECT_EQ(w->rxsbrEditor->sections(), (QStringList{"File", "Edit", "View", "Tools", "Help"}));
    EXPECT_EQ(w->rxsbrEditor->buttonLayout(),
              (QStringList{"FileNew1", "FileOpen1", "FileSave1", "actFilePrint", "actEditUndo", "actEditRedo",
                           "EditCut1", "EditCopy1", "EditPaste1", "actEditDelete", "actEditSelectAll",
                           "actToolsInsertDateTime", "actEditFind", "actEditFindNext", "actToolsCalculator",
                           "actToolsASCIIChart"}));
    // Section 2, View, offers 8 buttons to choose from when customizing.
    EXPECT_EQ(w->rxsbrEditor->sectionItems(2).size(), 8);
    SpeedButton *print = w->rxsbrEditor->button(QStringLiteral("actFilePrint"));
    ASSERT_NE(print, nullptr);
    // The Print button takes its tooltip from its action but has no status text of its own, unlike
    // the Save button.
    EXPECT_EQ(print->toolTip(), QStringLiteral("Print"));
    EXPECT_EQ(print->statusTip(), QString());
    SpeedButton *save = w->rxsbrEditor->button(QStringLiteral("FileSave1"));
    EXPECT_EQ(save->statusTip(), QStringLiteral("Save current file"));
    EXPECT_EQ(save->size(), QSize(24, 23));
    // A button follows its action's state, and clicking it runs the action.
    setText("abc");
    w->pmmoEditor->setSelection(0, 1);
    // updateNow runs the action list's update rules at once instead of waiting for idle time, so
    // Delete becomes enabled for the one-character selection.
    w->ActionList1->updateNow();
    SpeedButton *del = w->rxsbrEditor->button(QStringLiteral("actEditDelete"));
    EXPECT_TRUE(del->isEnabled());
    // Clicking the button triggers Delete on the selected "a", leaving "bc". With the selection
    // gone, the next update disables the button again.
    del->click();
    EXPECT_EQ(text(), QStringLiteral("bc"));
    w->ActionList1->updateNow();
    EXPECT_FALSE(del->isEnabled());
}

TEST_F(EditorTest, HintsShowInTheSimplePanel)
{
    open();
    // A status tip event sent to the window shows its text in the status bar's message area, and
    // the position panels are hidden while it is shown.
    QStatusTipEvent tip(w->FileSave1->statusTip());
    QApplication::sendEvent(w.get(), &tip);
    EXPECT_EQ(w->sbrEditor->currentMessage(), QStringLiteral("Save current file"));
    EXPECT_FALSE(w->panels[0]->isVisible());
    // An empty tip clears the message and brings the panels back.
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(w.get(), &none);
    EXPECT_EQ(w->sbrEditor->currentMessage(), QString());
    EXPECT_TRUE(w->panels[0]->isVisible());
    // Resting on a toolbar button shows its status text; Print has none of its own.
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(w->rxsbrEditor->button(QStringLiteral("FileSave1")), &enter);
    EXPECT_EQ(w->sbrEditor->currentMessage(), QStringLiteral("Save current file"));
    QApplication::sendEvent(w->rxsbrEditor->button(QStringLiteral("FileSave1")), &leave);
    EXPECT_EQ(w->sbrEditor->currentMessage(), QString());
    // Print has no status text, so entering it leaves the message empty and the panels visible.
    QApplication::sendEvent(w->rxsbrEditor->button(QStringLiteral("actFilePrint")), &enter);
    EXPECT_EQ(w->sbrEditor->currentMessage(), QString());
    EXPECT_TRUE(w->panels[0]->isVisible());
}

TEST_F(EditorTest, UpdateRulesRunWhenIdleAfterInput)
{
    open();
    // Undo starts disabled. Each processEvents lets the idle-time update rules run after input:
    // Undo is enabled once text is typed, and Copy once Shift+Left selects a character.
    QApplication::processEvents();
    EXPECT_FALSE(w->actEditUndo->isEnabled());
    type(QStringLiteral("abc"));
    QApplication::processEvents();
    EXPECT_TRUE(w->actEditUndo->isEnabled());
    QTest::keyClick(w->pmmoEditor, Qt::Key_Left, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_TRUE(w->EditCopy1->isEnabled());
}

// A quote typed into a long line turns the rest of it into a string: the
// keystroke colours what is shown, and the rest is re-coloured once the user
// pauses, with nothing else asking for it.
TEST_F(EditorTest, TheRestOfALongLineIsReColouredWhenIdle)
{
    open();
    toolbox::TPlusMemo &memo = *w->pmmoEditor;
    std::string line;
    // The line repeats a ten-character statement until it holds at least 60,000 characters, all in
    // one paragraph.
    while (line.size() < 60000)
        line += "x := 'a'; ";
    memo.loadFromBytes(line);
    memo.setFocus();
    // Offset 100 is the start of the eleventh repetition. The repaint colours the shown part
    // before the keystroke.
    memo.setCaretOffset(100);
    memo.viewport()->repaint();
    // The typed quote opens a string, which changes the colouring of everything after it on the
    // line.
    QTest::keyClick(&memo, Qt::Key_Apostrophe);
    QApplication::processEvents();
    const toolbox::MemoText &text = memo.memoText();
    // Right after the keystroke paragraph 0 is still pending. The loop waits up to five seconds,
    // in 10 ms steps, for the value to reach -1, which means nothing is left to re-colour.
    ASSERT_EQ(text.pendingParagraph(), 0);
    for (int waited = 0; waited < 5000 && text.pendingParagraph() >= 0; waited += 10)
        QTest::qWait(10);
    EXPECT_EQ(text.pendingParagraph(), -1);
    // Every run as a fresh highlight of the text colours it.
    toolbox::MemoText fresh;
    fresh.setHighlighter(w->oophltEditor);
    fresh.loadFromBytes(memo.saveToBytes());
    fresh.prepareAll();
    // Collects each run's start and highlight state from paragraph 0; the other bound of the run
    // is ignored.
    auto runs = [](const toolbox::MemoText &m) {
        std::vector<std::pair<int, toolbox::THighlightState>> out;
        m.forEachRun(0, [&](int from, int, const toolbox::THighlightState &s) { out.emplace_back(from, s); });
        return out;
    };
    const auto got = runs(text), want = runs(fresh);
    // More than two runs in the fresh colouring keeps the comparison from passing trivially.
    ASSERT_GT(want.size(), 2u);
    EXPECT_TRUE(got == want) << got.size() << " runs, fresh " << want.size();
}

TEST_F(EditorTest, ViewTogglesAndCustomizeFollowsToolbar)
{
    open();
    // updateNow applies the update rules so that the checked and enabled states show the window
    // before the toggles.
    w->ActionList1->updateNow();
    EXPECT_TRUE(w->actViewToolbar->isChecked());
    EXPECT_TRUE(w->actViewCustomizeToolbar->isEnabled());
    // Each of the four view commands flips its setting once: Flat Buttons turns on while the other
    // three turn off.
    w->actViewToolbar->trigger();
    w->actViewStatusBar->trigger();
    w->actViewGutter->trigger();
    w->actViewFlatButtons->trigger();
    w->ActionList1->updateNow();
    EXPECT_FALSE(w->rxsbrEditor->isVisible());
    EXPECT_FALSE(w->sbrEditor->isVisible());
    EXPECT_FALSE(w->pgutEditor->isVisible());
    EXPECT_FALSE(w->actViewToolbar->isChecked());
    EXPECT_FALSE(w->actViewStatusBar->isChecked());
    EXPECT_FALSE(w->actViewGutter->isChecked());
    EXPECT_TRUE(w->actViewFlatButtons->isChecked());
    // With the toolbar hidden, Customize Toolbar is disabled.
    EXPECT_FALSE(w->actViewCustomizeToolbar->isEnabled());
}

TEST_F(EditorTest, CustomizingMovesButtonsBetweenListAndBar)
{
    open();
    w->actViewCustomizeToolbar->trigger();
    EXPECT_TRUE(w->rxsbrEditor->customizing());
    SpeedBarCustomizeDialog *dialog = nullptr;
    // The customize dialog is a separate top-level window, so it is found by scanning those
    // windows for its type.
    for (QWidget *x : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<SpeedBarCustomizeDialog *>(x))
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    // Row 4 is the Help section, whose only button is About.
    dialog->sectionList()->setCurrentRow(4);
    ASSERT_EQ(dialog->buttonList()->count(), 1);
    EXPECT_EQ(dialog->buttonList()->item(0)->text(), QStringLiteral("About"));
    // Activating a list item adds its button at the end of the bar.
    Q_EMIT dialog->buttonList()->itemActivated(dialog->buttonList()->item(0));
    EXPECT_EQ(w->rxsbrEditor->buttonLayout().last(), QStringLiteral("HelpAbout1"));
    // insertButton with index 0 and removeButton change the layout directly while customizing, and
    // buttonLayout shows both changes.
    w->rxsbrEditor->insertButton(QStringLiteral("HelpAbout1"), 0);
    w->rxsbrEditor->removeButton(QStringLiteral("actEditRedo"));
    EXPECT_EQ(w->rxsbrEditor->buttonLayout().first(), QStringLiteral("HelpAbout1"));
    EXPECT_FALSE(w->rxsbrEditor->buttonLayout().contains(QStringLiteral("actEditRedo")));
    // Closing the dialog ends customizing once the close has been processed.
    dialog->close();
    QApplication::processEvents();
    EXPECT_FALSE(w->rxsbrEditor->customizing());
}

TEST_F(EditorTest, SettingsSurviveARestart)
{
    writeAll(dir.file("a.pas"), "a");
    writeAll(dir.file("b.pas"), "b");
    // Opening a.pas from the command line and then b.pas puts both in the recent-files list,
    // newest first.
    open({path("a.pas")});
    ASSERT_TRUE(w->OpenDocument(path("b.pas")));
    w->actViewToolbar->trigger();
    w->actViewStatusBar->trigger();
    w->actViewGutter->trigger();
    w->actViewFlatButtons->trigger();
    // Insert switches to Overwrite and AutoIndent flips. Together with the tab stops, font,
    // colour, removed button and highlighter edits, these give values to check after the restart.
    w->actInsert->trigger();
    w->actAutoIndent->trigger();
    w->pmmoEditor->setTabStops(4);
    QFont f = w->pmmoEditor->Font();
    f.setPixelSize(17);
    f.setBold(true);
    w->pmmoEditor->setFont(f);
    w->pmmoEditor->setColor(Qt::yellow);
    w->rxsbrEditor->removeButton(QStringLiteral("FileOpen1"));
    w->oophltEditor->CommentBrace().SetForeground(toolbox::clRed);
    w->oophltEditor->KeywordsOOP().SetStyle(toolbox::fsItalic | toolbox::fsUnderline);
    w->oophltEditor->CommentParAst().SetForeground(toolbox::clGreen); // not kept
    w->resize(640, 400);
    // destroy closes the visible window first, so the settings are written as they are at the
    // program's end.
    destroy();

    toolbox::IniFile settings(ini().toStdString());
    // Item_0 holds the latest file and Item_1 the earlier one, and there is no third entry.
    EXPECT_EQ(settings.readString("Display\\TfrmEditor.rxmruRepon", "Item_0", ""), path("b.pas").toStdString());
    EXPECT_EQ(settings.readString("Display\\TfrmEditor.rxmruRepon", "Item_1", ""), path("a.pas").toStdString());
    EXPECT_FALSE(settings.valueExists("Display\\TfrmEditor.rxmruRepon", "Item_2"));
    EXPECT_TRUE(settings.sectionExists("Display\\TfrmEditorrxsbrEditor"));
    EXPECT_EQ(settings.readString("Display", "pmmoEditor.TabStops", ""), "4");
    EXPECT_EQ(settings.readString("Display", "sbrEditor.Visible", ""), "False");
    // Only keys with a dot are compared, and the expected list fixes which of them are stored and
    // in what order.
    std::vector<std::string> props;
    for (const std::string &k : settings.readSection("Display"))
        if (k.find('.') != std::string::npos)
            props.push_back(k);
    // CommentParAst has no key in the list, which is why its change is lost, and the memo's colour
    // has no key either.
    EXPECT_EQ(props, (std::vector<std::string>{
                         "sbrEditor.Visible", "rxsbrEditor.Visible", "pmmoEditor.Overwrite", "pmmoEditor.Font",
                         "oophltEditor.ASMHighlight", "oophltEditor.Directives", "oophltEditor.KeywordsASM",
                         "oophltEditor.Strings", "oophltEditor.Numbers", "oophltEditor.CommentBrace",
                         "oophltEditor.Keywords", "oophltEditor.KeywordsOOP", "rxsbrEditor.Options",
                         "pgutEditor.Visible", "pmmoEditor.TabStops", "pmmoEditor.Options"}));
    // Only the last field of CommentBrace changed, to clRed; its italic style and the other colour
    // are stored as they were.
    EXPECT_EQ(settings.readString("Display", "oophltEditor.CommentBrace", ""), "False,[fsItalic],clBlack,clRed");
    EXPECT_EQ(settings.readString("Display", "oophltEditor.KeywordsOOP", ""),
              "False,[fsItalic,fsUnderline],clBlack,clTeal");
    // The toolbar options record dragging plus the flat buttons turned on above.
    EXPECT_EQ(settings.readString("Display", "rxsbrEditor.Options", ""), "[sbAllowDrag,sbFlatBtns]");

    // open() builds a new window that reads the same ini file.
    open();
    EXPECT_TRUE(w->rxsbrEditor->isHidden());
    EXPECT_TRUE(w->sbrEditor->isHidden());
    EXPECT_TRUE(w->pgutEditor->isHidden());
    EXPECT_TRUE(w->rxsbrEditor->flatButtons());
    EXPECT_TRUE(w->pmmoEditor->Overwrite());
    EXPECT_EQ(panel(3), QStringLiteral("Overwrite"));
    EXPECT_TRUE(w->pmmoEditor->Options() & pmoAutoIndent);
    // pmoDiscardTrailingSpaces is set after the restart as well.
    EXPECT_TRUE(w->pmmoEditor->Options() & pmoDiscardTrailingSpaces);
    EXPECT_EQ(w->pmmoEditor->TabStops(), 4);
    EXPECT_EQ(w->pmmoEditor->Font().pixelSize(), 17);
    EXPECT_TRUE(w->pmmoEditor->Font().bold());
    EXPECT_EQ(w->pmmoEditor->Color(), QColor(Qt::white)); // not kept
    EXPECT_EQ(w->oophltEditor->CommentBrace().Foreground(), uint32_t(toolbox::clRed));
    EXPECT_EQ(w->oophltEditor->KeywordsOOP().Style(), toolbox::fsItalic | toolbox::fsUnderline);
    EXPECT_EQ(w->oophltEditor->CommentParAst().Foreground(), uint32_t(toolbox::clNavy)); // the design copy
    EXPECT_EQ(w->rxmruRepon->items(), (QStringList{path("b.pas"), path("a.pas")}));
    EXPECT_TRUE(w->Reopen1->isEnabled());
    EXPECT_FALSE(w->rxsbrEditor->buttonLayout().contains(QStringLiteral("FileOpen1")));
    // The window size is restored too.
    EXPECT_EQ(w->size(), QSize(640, 400));
    EXPECT_TRUE(w->CurrentFileName.isEmpty()); // the document itself is not reopened
}

TEST_F(EditorTest, SettingsAreWrittenOnCloseAndOnDestroyOnlyOnce)
{
    open();
    w->actViewGutter->trigger();
    type(QStringLiteral("x"));
    dialogs.answerMessage(mrCancel);
    // mrCancel answers the question about saving changes, so the close is refused, yet the
    // settings have already been written.
    EXPECT_FALSE(tryClose()); // written, although the window stays
    toolbox::IniFile first(ini().toStdString());
    EXPECT_EQ(first.readString("Display", "pgutEditor.Visible", ""), "False");
    w->actViewGutter->trigger();
    // The gutter is toggled back and the modified flag cleared, so destruction asks nothing, and
    // the second write shows the gutter visible.
    w->pmmoEditor->setModified(false);
    w.reset(); // destroyed without a completed close: written again
    toolbox::IniFile second(ini().toStdString());
    EXPECT_EQ(second.readString("Display", "pgutEditor.Visible", ""), "True");
}

} // namespace tessaro::test
