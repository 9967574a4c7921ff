// New, Open, Reopen, Save, Save As and closing, with every answer of the prompts.
#include "fixture.h"
#include "toolbox/qtkeys.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <filesystem>

namespace tessaro::test {

namespace {
// Exact prompt expected when a modified untitled document is closed; the two spaces after the
// first sentence are part of the text.
const QString kUntitledExiting =
    QStringLiteral("The currently untitled file has been modified.  Do you wish to save it before exiting?");
}

TEST_F(EditorTest, StartsUntitledWithDesignState)
{
    open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tessaro"));
    EXPECT_EQ(w->applicationTitle(), QStringLiteral("Tessaro"));
    EXPECT_TRUE(w->CurrentFileName.isEmpty());
    EXPECT_FALSE(w->PrintCancelled);
    EXPECT_EQ(panel(0), QStringLiteral("Offset: 0"));
    EXPECT_EQ(panel(1), QStringLiteral("Line: 1"));
    EXPECT_EQ(panel(2), QStringLiteral("Column: 1"));
    EXPECT_EQ(panel(3), QStringLiteral("Insert"));
    // Panel 4 holds a single space while nothing is modified; after an edit it reads "Modified ",
    // as the save test below shows.
    EXPECT_EQ(panel(4), QStringLiteral(" "));
    EXPECT_FALSE(w->Reopen1->isEnabled());
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(EditorTest, CommandLineFileIsOpened)
{
    writeAll(dir.file("a.pas"), "unit a;\r\ninterface\r\nend.");
    // Only the first argument is expected to be loaded; the second names a file that was never
    // written.
    open({path("a.pas"), path("ignored.pas")});
    EXPECT_EQ(w->CurrentFileName, path("a.pas"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tessaro - ") + path("a.pas"));
    // The file's CR LF line ends come back unchanged through text(), and loading alone leaves the
    // document unmodified.
    EXPECT_EQ(text(), QStringLiteral("unit a;\r\ninterface\r\nend."));
    EXPECT_FALSE(w->pmmoEditor->modified());
    EXPECT_EQ(panel(4), QStringLiteral(" "));
}

TEST_F(EditorTest, RelativeCommandLineNameBecomesFullPath)
{
    writeAll(dir.file("rel.pas"), "x");
    // The working folder is changed just around open() and restored before the checks, so the
    // stored name must already have been made absolute at open time; the recent list holds that
    // same absolute name.
    const QString old = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir.path()));
    open({QStringLiteral("rel.pas")});
    QDir::setCurrent(old);
    EXPECT_EQ(w->CurrentFileName, QFileInfo(path("rel.pas")).absoluteFilePath());
    EXPECT_EQ(w->rxmruRepon->items(), QStringList{w->CurrentFileName});
}

TEST_F(EditorTest, MissingCommandLineFileShowsErrorAndLeavesUntitled)
{
    // The error box appears inside open(), so its answer is scripted before the call.
    dialogs.answerMessage(mrOk);
    open({path("missing.pas")});
    // Exactly one dialog, an error box with only OK; nothing is loaded, the title stays bare and
    // the recent list stays empty.
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.last().message.text, QStringLiteral("Cannot open file ") + path("missing.pas"));
    EXPECT_EQ(dialogs.last().message.type, MsgDlgType::Error);
    EXPECT_EQ(dialogs.last().message.buttons, MsgDlgButtons(mbOK));
    EXPECT_TRUE(w->CurrentFileName.isEmpty());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tessaro"));
    EXPECT_TRUE(text().isEmpty());
    EXPECT_TRUE(w->rxmruRepon->items().isEmpty());
}

TEST_F(EditorTest, FolderIsNoFileToOpen)
{
    writeAll(dir.file("a.pas"), "keep");
    open({path("a.pas")});
    // The caret is at offset 0 after loading, so typing gives "xkeep" and marks the document
    // modified; each OpenDocument call then asks to save first, answered No here.
    type(QStringLiteral("x"));
    dialogs.answerMessage(mrNo); // discard the change
    // Called directly, OpenDocument lets the read failure escape as EFOpenError; through
    // runCommand the same failure shows the error box, which needs an OK after the No for the save
    // prompt.
    EXPECT_THROW(w->OpenDocument(QString::fromStdString(dir.path())), EFOpenError);
    dialogs.answerMessage(mrNo);
    dialogs.answerMessage(mrOk); // the error box
    w->runCommand([&] { w->OpenDocument(QString::fromStdString(dir.path())); });
    EXPECT_EQ(lastMessage(), QStringLiteral("Cannot open file ") + QString::fromStdString(dir.path()));
    // Answering No does not clear the editor before the failed read: the modified text and the
    // file name survive.
    EXPECT_EQ(w->CurrentFileName, path("a.pas"));
    EXPECT_EQ(text(), QStringLiteral("xkeep"));
}

TEST_F(EditorTest, ClosingUnmodifiedAsksNothing)
{
    open();
    w->FileExit1->trigger(); // as the close box
    // Pending events are processed before visibility is checked, and an unmodified document must
    // close without any prompt.
    QApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(EditorTest, ClosingModifiedUntitledFollowsTheAnswer)
{
    // Per case: the answer to the exit prompt, whether a save dialog is scripted (only Yes reaches
    // it, since the untitled document has no name, and it is cancelled), and whether the window
    // closes.
    struct Case {
        ModalResult answer;
        bool saveDialogAnswered; // Yes only: the save dialog is cancelled
        bool closes;
    } cases[] = {{mrCancel, false, false}, {mrNo, false, true}, {mrYes, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.answer));
        // Every case builds a fresh window so one answer's effects cannot carry into the next.
        dialogs.clear();
        open();
        type(QStringLiteral("x"));
        dialogs.answerMessage(c.answer);
        if (c.saveDialogAnswered)
            dialogs.answerSave(std::nullopt);
        EXPECT_EQ(tryClose(), c.closes);
        // ASSERT rather than EXPECT, so asked()[0] is never read from an empty list.
        ASSERT_GE(dialogs.asked().size(), 1u);
        const MessageRequest &m = dialogs.asked()[0].message;
        EXPECT_EQ(m.text, kUntitledExiting);
        EXPECT_EQ(m.type, MsgDlgType::Confirmation);
        EXPECT_EQ(m.buttons, mbYesNoCancel);
        EXPECT_TRUE(m.caption.isEmpty()); // the confirmation title "Confirm"
        // PromptVerb holds the word used in the last save prompt, here the lower-case "exiting".
        EXPECT_EQ(w->PromptVerb, QStringLiteral("exiting"));
        if (!c.closes) {
            EXPECT_TRUE(w->pmmoEditor->modified());
        }
        // allAnswered shows every scripted answer was used, so in the Yes case the save dialog
        // really appeared; an empty unexpected() shows no unscripted dialog came up.
        EXPECT_TRUE(dialogs.allAnswered());
        EXPECT_TRUE(dialogs.unexpected().empty());
        // The flag is cleared before the window is destroyed so destruction finds nothing modified
        // to ask about.
        w->pmmoEditor->setModified(false);
        w.reset();
    }
}

TEST_F(EditorTest, ClosingModifiedNamedWithYesSavesAndCloses)
{
    writeAll(dir.file("a.pas"), "begin");
    open({path("a.pas")});
    // Offset 5 is the end of "begin", so the typed text is appended and the file becomes "begin
    // end."; a named document is saved under its own name with no save dialog, then the window
    // closes.
    setCaret(5);
    type(QStringLiteral(" end."));
    dialogs.answerMessage(mrYes);
    EXPECT_TRUE(tryClose());
    // A named document's prompt starts "The file, " followed by the full path, unlike the untitled
    // wording.
    EXPECT_EQ(lastMessage(), QStringLiteral("The file, ") + path("a.pas") +
                                 QStringLiteral(" has been modified.  Do you wish to save it before exiting?"));
    EXPECT_EQ(fileBytes(path("a.pas")), "begin end.");
}

TEST_F(EditorTest, NewOnModifiedDocumentUsesClearing)
{
    writeAll(dir.file("a.pas"), "one");
    open({path("a.pas")});
    // Typing at offset 0 makes "zone" and sets the modified flag, so File > New must ask first.
    type(QStringLiteral("z"));
    // Cancel: nothing changes.
    dialogs.answerMessage(mrCancel);
    w->FileNew1->trigger();
    // The verb is capitalised here, unlike the "exiting" used on close, and it goes into the
    // prompt exactly as stored.
    EXPECT_EQ(w->PromptVerb, QStringLiteral("Clearing"));
    EXPECT_EQ(lastMessage(), QStringLiteral("The file, ") + path("a.pas") +
                                 QStringLiteral(" has been modified.  Do you wish to save it before Clearing?"));
    EXPECT_EQ(text(), QStringLiteral("zone"));
    EXPECT_EQ(w->CurrentFileName, path("a.pas"));
    // No: cleared, untitled, the file untouched.
    dialogs.answerMessage(mrNo);
    w->FileNew1->trigger();
    // After No the editor is empty, untitled and unmodified, and the file on disk keeps its bytes
    // because nothing was saved.
    EXPECT_TRUE(text().isEmpty());
    EXPECT_TRUE(w->CurrentFileName.isEmpty());
    EXPECT_FALSE(w->pmmoEditor->modified());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tessaro"));
    EXPECT_EQ(w->applicationTitle(), QStringLiteral("Tessaro"));
    EXPECT_EQ(fileBytes(path("a.pas")), "one");
    // Yes with a cancelled save dialog: the document stays.
    type(QStringLiteral("new"));
    // The new document is untitled, so Yes leads to a save dialog; cancelling it aborts New and
    // leaves the text and its modified flag.
    dialogs.answerMessage(mrYes);
    dialogs.answerSave(std::nullopt);
    w->FileNew1->trigger();
    EXPECT_EQ(text(), QStringLiteral("new"));
    EXPECT_TRUE(w->pmmoEditor->modified());
    EXPECT_TRUE(dialogs.unexpected().empty());
}

TEST_F(EditorTest, OpenWhileModifiedFollowsTheAnswer)
{
    writeAll(dir.file("a.pas"), "aaa");
    writeAll(dir.file("b.pas"), "bbb");
    open({path("a.pas")});
    type(QStringLiteral("1"));
    // When opening, the prompt names the target file after "loading " and ends with a question
    // mark.
    const QString prompt = QStringLiteral("The file, ") + path("a.pas") +
                           QStringLiteral(" has been modified.  Do you wish to save it before loading ") +
                           path("b.pas") + QLatin1Char('?');
    // Cancel
    dialogs.answerOpen(QStringList{path("b.pas")});
    dialogs.answerMessage(mrCancel);
    // The prompt names b.pas, so the file is taken from the open dialog before the save prompt;
    // Cancel then leaves a.pas loaded and modified.
    w->FileOpen1->trigger();
    EXPECT_EQ(lastMessage(), prompt);
    EXPECT_EQ(text(), QStringLiteral("1aaa"));
    EXPECT_EQ(w->CurrentFileName, path("a.pas"));
    // No: b is read, a keeps its bytes.
    dialogs.answerMessage(mrNo);
    // The comparison with false just expects OpenDocument to report success; No reads b without
    // writing a.
    EXPECT_FALSE(w->OpenDocument(path("b.pas")) == false);
    EXPECT_EQ(text(), QStringLiteral("bbb"));
    EXPECT_EQ(fileBytes(path("a.pas")), "aaa");
    // Yes: the modified b is saved first, then a is read.
    type(QStringLiteral("2"));
    // The caret is at 0 in the freshly read b, so the typed "2" gives "2bbb"; Yes writes b under
    // its own name with no dialog before a is read, and the loaded a is unmodified.
    dialogs.answerMessage(mrYes);
    EXPECT_TRUE(w->OpenDocument(path("a.pas")));
    EXPECT_EQ(fileBytes(path("b.pas")), "2bbb");
    EXPECT_EQ(w->CurrentFileName, path("a.pas"));
    EXPECT_FALSE(w->pmmoEditor->modified());
    EXPECT_TRUE(dialogs.unexpected().empty());
}

TEST_F(EditorTest, OpenWithYesWhoseSaveIsCancelledReadsNothing)
{
    writeAll(dir.file("b.pas"), "bbb");
    open();
    type(QStringLiteral("draft"));
    dialogs.answerMessage(mrYes);
    dialogs.answerSave(std::nullopt);
    // Cancelling the save dialog reached through Yes makes OpenDocument return false without
    // reading b: the draft stays, still untitled, and the recent list stays empty.
    EXPECT_FALSE(w->OpenDocument(path("b.pas")));
    EXPECT_EQ(lastMessage(), QStringLiteral("The currently untitled file has been modified.  Do you wish to save "
                                            "it before loading ") + path("b.pas") + QLatin1Char('?'));
    EXPECT_EQ(text(), QStringLiteral("draft"));
    EXPECT_TRUE(w->CurrentFileName.isEmpty());
    EXPECT_TRUE(w->rxmruRepon->items().isEmpty());
}

TEST_F(EditorTest, SaveAsOntoExistingFileAnsweredNoOrCancelWritesNothing)
{
    writeAll(dir.file("a.pas"), "old a");
    writeAll(dir.file("b.pas"), "old b");
    open({path("a.pas")});
    type(QStringLiteral("X"));
    // No and Cancel on the overwrite prompt behave alike: SaveDocumentAs returns false and nothing
    // changes on disk or in the window, while OverwriteFileName still holds the name that was
    // asked about.
    for (ModalResult answer : {mrNo, mrCancel}) {
        dialogs.answerSave(path("b.pas"));
        dialogs.answerMessage(answer);
        EXPECT_FALSE(w->SaveDocumentAs());
        EXPECT_EQ(lastMessage(), QStringLiteral("The file ") + path("b.pas") + QStringLiteral(" already exists.  Overwrite it?"));
        EXPECT_EQ(w->OverwriteFileName, path("b.pas"));
        EXPECT_EQ(fileBytes(path("b.pas")), "old b");
        EXPECT_EQ(w->CurrentFileName, path("a.pas"));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Tessaro - ") + path("a.pas"));
        EXPECT_TRUE(w->pmmoEditor->modified());
    }
    // The save dialog was offered the current name.
    EXPECT_EQ(dialogs.asked()[0].file.fileName, path("a.pas"));
    // asked()[0] is the first save dialog of the loop; its filter is pipe-separated description
    // and pattern pairs, and the default extension has no dot.
    EXPECT_EQ(dialogs.asked()[0].file.filter, QStringLiteral("Pascal Source-Code (*.pas)|*.pas|All Files (*.*)|*.*"));
    EXPECT_EQ(dialogs.asked()[0].file.defaultExt, QStringLiteral("pas"));
    dialogs.answerSave(path("b.pas"));
    dialogs.answerMessage(mrYes);
    EXPECT_TRUE(w->SaveDocumentAs());
    // Yes overwrites b with the editor text, "X" typed at offset 0 of "old a", and both window and
    // application titles switch to b.
    EXPECT_EQ(fileBytes(path("b.pas")), "Xold a");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tessaro - ") + path("b.pas"));
    EXPECT_EQ(w->applicationTitle(), w->windowTitle());
}

TEST_F(EditorTest, SaveKeepsTheFirstLineEndDropsTrailingBlanksAndNeverTouchesRecentFiles)
{
    // The first line end is CR LF; the first line has two trailing spaces, the second a trailing
    // tab, and an LF CR pair follows it.
    writeAll(dir.file("a.pas"), "line one  \r\nline two\t\n\rlast");
    open({path("a.pas")});
    type(QStringLiteral("!"));
    EXPECT_EQ(panel(4), QStringLiteral("Modified "));
    w->FileSave1->trigger();
    // Every break is written as CR LF because the first one was, the trailing spaces and tab are
    // dropped, the LF CR pair becomes two breaks with an empty line between, and "!" sits at
    // offset 0.
    EXPECT_EQ(fileBytes(path("a.pas")), "!line one\r\nline two\r\n\r\nlast");
    EXPECT_EQ(panel(4), QStringLiteral(" "));
    dialogs.answerSave(path("c.pas"));
    // c.pas does not exist, so no overwrite prompt; Save As changes the title, yet the recent list
    // still holds only a.pas, which came from opening it.
    w->FileSaveAs1->trigger();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tessaro - ") + path("c.pas"));
    EXPECT_EQ(w->rxmruRepon->items(), QStringList{path("a.pas")});
    EXPECT_TRUE(dialogs.unexpected().empty());
}

TEST_F(EditorTest, FailingWriteKeepsOldFileNameAndModifiedFlag)
{
    writeAll(dir.file("a.pas"), "keep me");
    open({path("a.pas")});
    type(QStringLiteral("new "));
    // A folder that does not exist, and a name taken by a folder.
    std::filesystem::create_directory(dir.file("taken.pas"));
    // The taken name exists, so it first raises the overwrite prompt, answered Yes, before the
    // write fails; the missing folder goes straight to the error box.
    for (const QString &target : {path("nofolder/b.pas"), path("taken.pas")}) {
        dialogs.answerSave(target);
        if (target.endsWith(QStringLiteral("taken.pas")))
            dialogs.answerMessage(mrYes); // overwrite it
        dialogs.answerMessage(mrOk);
        w->FileSaveAs1->trigger();
        EXPECT_EQ(lastMessage(), QStringLiteral("Cannot create file ") + target);
        // A failed write leaves the previous file name, title and modified flag in place, and
        // neither a.pas nor the blocking folder is touched.
        EXPECT_EQ(w->CurrentFileName, path("a.pas"));
        EXPECT_TRUE(w->pmmoEditor->modified());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Tessaro - ") + path("a.pas"));
    }
    EXPECT_EQ(fileBytes(path("a.pas")), "keep me");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken.pas")));
    // A failed save chosen in the close prompt keeps the window open.
    w->CurrentFileName = path("taken.pas");
    // CurrentFileName is set directly so that Yes in the exit prompt saves straight to the blocked
    // name; the failure shows the error box and the close is refused with the edits still
    // modified.
    dialogs.answerMessage(mrYes);
    dialogs.answerMessage(mrOk);
    EXPECT_FALSE(tryClose());
    EXPECT_EQ(lastMessage(), QStringLiteral("Cannot create file ") + path("taken.pas"));
    EXPECT_TRUE(w->pmmoEditor->modified());
}

TEST_F(EditorTest, PercentSignsInNamesAreShownVerbatim)
{
    writeAll(dir.file("100%s%d.pas"), "x");
    open({path("100%s%d.pas")});
    type(QStringLiteral("y"));
    dialogs.answerMessage(mrCancel);
    // The name contains printf-style sequences; AskToSave returns the chosen button, and the
    // expected prompt holds the name character for character.
    EXPECT_EQ(w->AskToSave(QStringLiteral("exiting")), mrCancel);
    EXPECT_EQ(lastMessage(), QStringLiteral("The file, ") + path("100%s%d.pas") +
                                 QStringLiteral(" has been modified.  Do you wish to save it before exiting?"));
}

TEST_F(EditorTest, RecentFilesOrderCaptionsAndLimit)
{
    open();
    auto name = [this](int i) { return path("f") + QString::number(i) + QStringLiteral(".pas"); };
    // Eleven files f0 to f10 are opened in order, one more than the list keeps, so the oldest
    // entry must fall off.
    for (int i = 0; i < 11; ++i)
        writeAll(name(i).toStdString(), "x");
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(w->OpenDocument(name(i)));
    QStringList items = w->rxmruRepon->items();
    // Newest first: f10 heads the list of 10 and f1 ends it.
    ASSERT_EQ(items.size(), 10);
    EXPECT_EQ(items.first(), path("f10.pas"));
    EXPECT_EQ(items.last(), path("f1.pas")); // f0 dropped
    // Reading a file again (other letter case) moves it to the top, once.
    ASSERT_TRUE(w->OpenDocument(path("f5.pas")));
    // F3.pas differs from the listed f3.pas only in letter case; added directly it goes on top, f5
    // moves to second and the list stays at 10.
    w->rxmruRepon->add(path("F3.pas"));
    items = w->rxmruRepon->items();
    EXPECT_EQ(items.size(), 10);
    EXPECT_EQ(items[0], path("F3.pas"));
    EXPECT_EQ(items[1], path("f5.pas"));
    EXPECT_EQ(items.count(path("f5.pas")), 1);
    EXPECT_TRUE(w->Reopen1->isEnabled());
    const auto acts = w->Reopen1->actions();
    ASSERT_EQ(acts.size(), 10);
    // Each caption is an accelerator, a tab and the full path; accelerators run &1 to &9 and the
    // tenth entry uses &A.
    EXPECT_EQ(acts[0]->text(), QStringLiteral("&1\t") + path("F3.pas"));
    EXPECT_EQ(acts[8]->text(), QStringLiteral("&9\t") + items[8]);
    EXPECT_EQ(acts[9]->text(), QStringLiteral("&A\t") + items[9]);
}

TEST_F(EditorTest, ReopenOfVanishedFileFailsAndKeepsEntry)
{
    writeAll(dir.file("gone.pas"), "x");
    writeAll(dir.file("here.pas"), "y");
    open({path("gone.pas")});
    ASSERT_TRUE(w->OpenDocument(path("here.pas")));
    std::filesystem::remove(dir.file("gone.pas"));
    dialogs.answerMessage(mrOk);
    // Entry 1 is gone.pas, opened before here.pas; with the file deleted, reopening it shows the
    // error, keeps the entry where it was and leaves here.pas loaded.
    w->Reopen1->actions()[1]->trigger();
    QApplication::processEvents(); // the submenu's click is queued
    EXPECT_EQ(lastMessage(), QStringLiteral("Cannot open file ") + path("gone.pas"));
    EXPECT_EQ(w->rxmruRepon->items(), (QStringList{path("here.pas"), path("gone.pas")}));
    EXPECT_EQ(w->CurrentFileName, path("here.pas"));
    // A good entry is read and moves to the top.
    writeAll(dir.file("gone.pas"), "back");
    // With the file back, the same entry loads and moves to the top.
    w->Reopen1->actions()[1]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(w->CurrentFileName, path("gone.pas"));
    EXPECT_EQ(w->rxmruRepon->items().first(), path("gone.pas"));
}

TEST_F(EditorTest, BinaryBytesSurviveReadAndWrite)
{
    std::string bytes;
    // Every byte value except CR, LF, space and tab, 252 in all, so line splitting and
    // trailing-blank removal cannot alter them; the appended CR LF makes CR LF the first line end.
    for (int i = 0; i < 256; ++i)
        if (i != '\r' && i != '\n' && i != ' ' && i != '\t')
            bytes.push_back(char(i));
    bytes += "\r\nnext";
    writeAll(dir.file("bin.pas"), bytes);
    open({path("bin.pas")});
    // The flag is set by hand because nothing was typed, forcing a real write; the file must come
    // back byte for byte.
    w->pmmoEditor->setModified(true);
    EXPECT_TRUE(w->SaveDocument());
    EXPECT_EQ(fileBytes(path("bin.pas")), bytes);
}

// An LF file saved after one edit differs in that line only; a CR file stays
// a CR file; a new document is written with CR LF.
TEST_F(EditorTest, FileKeepsItsLineEndsNewDocumentGetsCrLf)
{
    const std::string lf = "program p;\nbegin\n  writeln('x');\nend.\n";
    writeAll(dir.file("lf.pas"), lf);
    open({path("lf.pas")});
    // The offset counts each earlier line end as CR LF, two characters, even in an LF file: 10 + 2
    // + 5 + 2 + 2 = 21 lands before "writeln"; counting LF as one would put the caret inside
    // "writeln" and give another file.
    setCaret(int64_t(std::string("program p;\r\nbegin\r\n  ").size()));
    type(QStringLiteral("Z"));
    // Return splits the line without carrying the indent, so the saved text has "  Z" then
    // "writeln" at column 1, joined by LF like the rest of the file.
    QTest::keyClick(w->pmmoEditor, Qt::Key_Return);
    w->FileSave1->trigger();
    EXPECT_EQ(fileBytes(path("lf.pas")), "program p;\nbegin\n  Z\nwriteln('x');\nend.\n");

    writeAll(dir.file("cr.pas"), "a\rb");
    // lf.pas was just saved, so reading cr.pas raises no prompt.
    w->OpenDocument(path("cr.pas"));
    setCaret(1);
    QTest::keyClick(w->pmmoEditor, Qt::Key_Return);
    w->FileSave1->trigger();
    // Return after "a" adds a CR, keeping the file's CR line ends.
    EXPECT_EQ(fileBytes(path("cr.pas")), "a\r\rb");

    // cr.pas is saved, so New asks nothing; Save on the untitled document goes through the save
    // dialog, and its line break is written as CR LF.
    w->FileNew1->trigger();
    type(QStringLiteral("x"));
    QTest::keyClick(w->pmmoEditor, Qt::Key_Return);
    type(QStringLiteral("y"));
    dialogs.answerSave(path("new.pas"));
    w->FileSave1->trigger();
    EXPECT_EQ(fileBytes(path("new.pas")), "x\r\ny");
    EXPECT_TRUE(dialogs.unexpected().empty());
}

// A UTF-8 Lazarus source with LF line ends opens readable, takes a typed
// "Ж" and is saved with that change only; the status bar names the encoding.
TEST_F(EditorTest, Utf8SourceTakesATypedCharacterAndKeepsEveryOtherByte)
{
    // The head has three LF-ended lines carrying non-ASCII UTF-8 sequences, so paragraph 3 starts
    // at "interface".
    const std::string head = "unit u;\n// Kommentar: \xC3\xA4\xC3\xB6\xC3\xBC \xC3\x9F\n{ \xD0\x9A\xD0\xBE\xD0\xBC\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD0\xB0\xD1\x80\xD0\xB8\xD0\xB9 }\n";
    const std::string tail = "interface\nend.\n";
    writeAll(dir.file("u.pas"), head + tail);
    open({path("u.pas")});
    EXPECT_EQ(w->pnlEncoding->text(), QStringLiteral("UTF-8"));
    EXPECT_EQ(memo().toQString(memo().memoText().paragraphText(2)), QString::fromUtf8("{ Комментарий }"));
    setCaret(memo().memoText().paragraphStart(3));
    toolbox::testing::typeText(w->pmmoEditor, QString::fromUtf8("Ж"));
    // The typed character takes two bytes in the file but one column, so the column goes from 1 to
    // 2.
    EXPECT_EQ(panel(2), QStringLiteral("Column: 2"));
    w->FileSave1->trigger();
    // Only the typed character's UTF-8 bytes appear between head and tail; every other byte and
    // every LF is kept.
    EXPECT_EQ(fileBytes(path("u.pas")), head + "\xD0\x96" + tail);
    // Read and saved unchanged: byte-identical, the mark included.
    const std::string marked = "\xEF\xBB\xBF" + head + tail;
    writeAll(dir.file("m.pas"), marked);
    // u.pas was just saved, so reading m.pas raises no save prompt.
    w->OpenDocument(path("m.pas"));
    w->pmmoEditor->setModified(true);
    w->FileSave1->trigger();
    EXPECT_EQ(fileBytes(path("m.pas")), marked);
    EXPECT_TRUE(dialogs.unexpected().empty());
}

// In a Windows-1252 document "Ж" is offered a switch to UTF-8; No leaves it
// out (never a '?'), Yes converts the document and keeps the character.
TEST_F(EditorTest, CharacterOutsideWindows1252AsksToSwitchToUtf8)
{
    // E9 followed by ";" is not valid UTF-8, and the document is shown as Windows-1252.
    writeAll(dir.file("a.pas"), "caf\xE9;");
    open({path("a.pas")});
    EXPECT_EQ(w->pnlEncoding->text(), QStringLiteral("Windows-1252"));
    // Offset 4 is between the accented e and the semicolon.
    setCaret(4);
    dialogs.answerMessage(mrNo);
    toolbox::testing::typeText(w->pmmoEditor, QString::fromUtf8("Ж"));
    EXPECT_EQ(lastMessage(), QStringLiteral("The character \"Ж\" cannot be stored in Windows-1252, the encoding of this "
                                            "document.\n\nConvert the document to UTF-8? (No leaves the character out.)"));
    w->FileSave1->trigger();
    // After No nothing was inserted, so the saved bytes equal the original ones.
    EXPECT_EQ(fileBytes(path("a.pas")), "caf\xE9;");
    // A paste answered No keeps the rest of the text, as one undoable step.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("AAA Ж BBB"));
    // The window is made active and the editor focused so that the Ctrl+V key click reaches the
    // editor.
    QApplication::setActiveWindow(w.get());
    w->pmmoEditor->setFocus();
    dialogs.answerMessage(mrNo);
    QTest::keyClick(w->pmmoEditor, Qt::Key_V, Qt::ControlModifier);
    // The refused character is left out while the spaces on both sides stay, giving two spaces in
    // a row.
    EXPECT_EQ(text(), QStringLiteral("caf\u00E9AAA  BBB;"));
    EXPECT_EQ(w->pnlEncoding->text(), QStringLiteral("Windows-1252"));
    // updateNow refreshes the actions' enabled state before it is checked; one undo removes the
    // whole paste.
    w->ActionList1->updateNow();
    ASSERT_TRUE(w->actEditUndo->isEnabled());
    w->actEditUndo->trigger();
    EXPECT_EQ(text(), QStringLiteral("caf\u00E9;"));
    setCaret(4);
    dialogs.answerMessage(mrYes);
    // InsertAtCaret raises the same question; Yes switches the document to UTF-8, so é is saved as
    // two bytes, followed by the new character's bytes.
    w->InsertAtCaret(QString::fromUtf8("Ж"));
    EXPECT_EQ(w->pnlEncoding->text(), QStringLiteral("UTF-8"));
    w->FileSave1->trigger();
    EXPECT_EQ(fileBytes(path("a.pas")), "caf\xC3\xA9\xD0\x96;");
    // Three questions in all: the typed character, the paste and the insert.
    EXPECT_EQ(count(ScriptedDialogs::Kind::Message), 3);
    EXPECT_TRUE(dialogs.unexpected().empty());
}

// File > Reopen with Encoding overrides the guess; the bytes stay the file's.
TEST_F(EditorTest, ReopenWithEncodingOverridesTheGuess)
{
    // The bytes are valid UTF-8, so the file opens as UTF-8 and the UTF-8 reopen action is
    // checked.
    const std::string bytes = "x := '\xC3\xA4';\r\n";
    writeAll(dir.file("r.pas"), bytes);
    open({path("r.pas")});
    ASSERT_EQ(w->pnlEncoding->text(), QStringLiteral("UTF-8"));
    w->ActionList1->updateNow();
    EXPECT_TRUE(w->actReopenAnsi->isEnabled());
    EXPECT_TRUE(w->actReopenUtf8->isChecked());
    // Read as Windows-1252, the two bytes of one character become two characters; saved again,
    // they are written back unchanged.
    w->actReopenAnsi->trigger();
    EXPECT_EQ(w->pnlEncoding->text(), QStringLiteral("Windows-1252"));
    EXPECT_EQ(memo().toQString(memo().memoText().paragraphText(0)), QString::fromUtf8("x := 'Ã¤';"));
    w->pmmoEditor->setModified(true);
    w->FileSave1->trigger();
    EXPECT_EQ(fileBytes(path("r.pas")), bytes);
    // Modified: asked first; Cancel keeps everything.
    type(QStringLiteral("!"));
    // Now modified, switching the encoding asks to save first: Cancel keeps Windows-1252, No
    // rereads the file as UTF-8 and drops the edit.
    dialogs.answerMessage(mrCancel);
    w->actReopenUtf8->trigger();
    EXPECT_EQ(w->pnlEncoding->text(), QStringLiteral("Windows-1252"));
    dialogs.answerMessage(mrNo);
    w->actReopenUtf8->trigger();
    EXPECT_EQ(w->pnlEncoding->text(), QStringLiteral("UTF-8"));
    EXPECT_FALSE(w->pmmoEditor->modified());
    EXPECT_TRUE(dialogs.unexpected().empty());
}

} // namespace tessaro::test
