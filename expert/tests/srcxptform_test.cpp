// The search window: layout, settings, histories, the search and its end,
// cancelling, opening results in the IDE, the tree's keys and the popup menu.
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>

using namespace trovix;
using namespace trovix::testing;

namespace {

// Works on a copy and uppercases it byte by byte; each char goes through unsigned char because
// std::toupper is undefined for negative values other than EOF. The tree shows file nodes in upper
// case, so expected file rows are built with this.
std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// Finds a descendant by object name and returns its geometry, which is relative to its own parent,
// not to the form. A missing name gives a null QRect, so the comparison fails instead of
// dereferencing null.
QRect rectOf(const TSourceExptForm &form, const char *name)
{
    auto *w = form.findChild<QWidget *>(QLatin1StringView(name));
    return w ? w->geometry() : QRect();
}

} // namespace

// A window of the IDE's code editor class, as OpenAtMatch looks for it.
class TEditWindow : public QWidget {
    Q_OBJECT
};

// Geometries are parent-relative: cbCase at (7, 16) lies inside gbOptions, and cbLineNos at (7,
// 16) lies inside gbOutput. With 585 shared, gbOptions gets 390 at x 5 and gbOutput gets 195 at x
// 5 + 390 + 5 = 400, ending at 595 to leave the right margin of 5.
TEST_F(WindowTest, LayoutAt600PixelsFollowsTheResizeRule)
{
    TSourceExptForm &f = Create();
    f.resize(600, 450);
    // Three margins of 5 leave 585: two thirds to the options, one third to the output.
    const struct {
        const char *Name;
        QRect Rect;
    } cases[] = {
        {"Panel2", {0, 0, 600, 86}},         {"Panel1", {0, 86, 600, 91}},
        {"lSearchText", {9, 4, 120, 14}},    {"cbText", {5, 20, 505, 21}},
        {"lFileSpec", {10, 44, 120, 14}},    {"cbFileList", {5, 60, 484, 21}},
        {"btnBrowse", {489, 60, 21, 21}},    {"SearchBtn", {520, 4, 70, 25}},
        {"CloseBtn", {520, 32, 70, 25}},     {"PropBtn", {520, 59, 70, 26}},
        {"gbOptions", {5, 1, 390, 70}},      {"gbOutput", {400, 1, 195, 70}},
        {"cbCase", {7, 16, 112, 17}},        {"cbWord", {7, 33, 114, 17}},
        {"cbSubDirs", {124, 16, 108, 17}},   {"cbExpressions", {124, 33, 108, 17}},
        {"cbSearchProject", {7, 48, 112, 17}}, {"cbLineNos", {7, 16, 108, 17}},
        {"cbFilenamesOnly", {7, 33, 108, 17}}, {"Label4", {6, 76, 120, 14}},
    };
    // The form must be shown and its pending events handled before geometries are read, or the
    // layout may not have placed the children yet.
    f.show();
    QCoreApplication::processEvents();
    for (const auto &c : cases)
        EXPECT_EQ(rectOf(f, c.Name), c.Rect) << c.Name;
    // The tree starts just below Panel1 (86 + 91 = 177) and fills the space down to the status
    // bar, which ends at the window's bottom edge of 450.
    EXPECT_EQ(f.TV->y(), 177);
    EXPECT_EQ(f.TV->y() + f.TV->height(), f.StatusBar1->y());
    EXPECT_EQ(f.StatusBar1->y() + f.StatusBar1->height(), 450);

    // Qt clamps a resize below the minimum size, so asking for 200 by 200 yields 380 by 400, the
    // same size the form takes by default.
    f.resize(200, 200);
    EXPECT_EQ(f.size(), QSize(380, 400)) << "the minimum size";
}

TEST_F(WindowTest, CaptionsAcceleratorsAndTabStops)
{
    TSourceExptForm &f = Create();
    // The '&' marks the accelerator letter. The buddy makes Alt+T move focus to cbText, because a
    // label cannot take focus itself.
    EXPECT_EQ(f.lSearchText->text(), "Search &Text:");
    EXPECT_EQ(f.lSearchText->buddy(), f.cbText);
    EXPECT_EQ(f.lFileSpec->text(), "&File Specification:");
    EXPECT_EQ(f.btnBrowse->text(), "...");
    EXPECT_EQ(f.SearchBtn->text(), "Search");
    EXPECT_EQ(f.CloseBtn->text(), "&Close");
    EXPECT_EQ(f.PropBtn->text(), "&Properties");
    EXPECT_EQ(f.gbOptions->title(), "Search Options");
    EXPECT_EQ(f.gbOutput->title(), "Output");
    EXPECT_EQ(f.cbCase->text(), "Case &Sensitive");
    EXPECT_EQ(f.cbWord->text(), "&Whole Words Only");
    EXPECT_EQ(f.cbSubDirs->text(), "Sub&directories");
    EXPECT_EQ(f.cbExpressions->text(), "Use E&xpressions");
    EXPECT_EQ(f.cbSearchProject->text(), "Current Pro&ject");
    EXPECT_EQ(f.cbLineNos->text(), "&Line Numbers");
    EXPECT_EQ(f.cbFilenamesOnly->text(), "File&names Only");
    EXPECT_EQ(f.Label4->text(), "Search Results:");

    // Separators have no text, so they are written as "-". The items are joined with '|' into one
    // string so a mismatch shows the whole menu at once.
    QStringList menu;
    for (QAction *a : f.GlobalPopup->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(menu.join(QLatin1Char('|')),
              "E&xpand|Expand &All|&Collapse|Collapse A&ll|Open Code &Editor|-|&Properties...|-|&About...");

    // Tab goes cbText, cbFileList, cbCase, cbLineNos, TV and round again.
    f.show();
    // Focus only behaves as it does for a user when the window is active, so the form is activated
    // before cbText takes focus.
    f.activateWindow();
    f.cbText->setFocus();
    QStringList order;
    QWidget *w = f.cbText;
    // Walks Qt's focus chain as Tab would, skipping widgets without Tab focus, disabled ones, ones
    // hidden by their own flag, ones that hand focus to a proxy, and the form itself. Six steps
    // are taken, so the last name shows the chain wrapping back to cbText.
    for (int i = 0; i < 6; ++i) {
        order << w->objectName();
        w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || w->isHidden() ||
               w->focusProxy() || w == &f)
            w = w->nextInFocusChain();
    }
    EXPECT_EQ(order.join(QLatin1Char(' ')), "cbText cbFileList cbCase cbLineNos TV cbText");
}

// With no settings file, GetEditStr and AutoUpdate start true, ExpandList starts false, every
// option box is unchecked, and both the size and the history come from built-in values.
TEST_F(WindowTest, DefaultsWithoutASettingsFile)
{
    TSourceExptForm &f = Create();
    EXPECT_TRUE(f.GetEditStr);
    EXPECT_FALSE(f.ExpandList);
    EXPECT_TRUE(f.AutoUpdate);
    EXPECT_EQ(f.DefaultExts, "pas;dpr;inc");
    for (QCheckBox *b : {f.cbCase, f.cbWord, f.cbSubDirs, f.cbExpressions, f.cbSearchProject, f.cbLineNos,
                         f.cbFilenamesOnly})
        EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    EXPECT_EQ(f.size(), QSize(380, 400));
    EXPECT_EQ(f.cbText->count(), 0);
    EXPECT_EQ(f.cbText->currentText(), "");
}

TEST_F(WindowTest, SettingsSurviveDestructionAndRecreation)
{
    // SearchStrings2 is absent, so SearchStrings3 is never reached. The unrelated Shortcut key in
    // Options must survive the form's write-back, as the expected file below shows.
    WriteIni("[Options]\r\nShortcut=16454\r\n"
             "[SearchStrings]\r\nSearchStrings0=begin\r\nSearchStrings1=end\r\nSearchStrings3=lost\r\n"
             "[FileList]\r\nFileList0=src\r\n");
    {
        TSourceExptForm &f = Create();
        EXPECT_EQ(f.cbText->count(), 2) << "reading stops at the first missing index";
        f.cbText->setEditText("Caption");
        f.cbFileList->setEditText("/work/*.pas");
        f.cbCase->setChecked(true);
        f.cbLineNos->setChecked(true);
        f.cbFilenamesOnly->setChecked(true);
        f.cbSearchProject->setChecked(true);
        f.GetEditStr = false;
        f.ExpandList = true;
        f.AutoUpdate = false;
        f.DefaultExts = "pp;inc";
        f.resize(500, 420);
        // Destroying the form writes the settings. "lost" was never loaded, so it is not written
        // back, and no key for Current Project appears.
        Destroy();
    }
    // The histories are erased and written first, so they move behind "Options".
    EXPECT_EQ(Ini(), "[Options]\r\nShortcut=16454\r\n"
                     "SubDirs=0\r\nCaseSens=1\r\nWholeWords=0\r\nExpression=0\r\nLine Numbers=1\r\nFiles Only=1\r\n"
                     "GetEditStr=0\r\nExpandList=1\r\nAutoUpdate=0\r\nDefaultExts=pp;inc\r\n"
                     "[SearchStrings]\r\nSearchStrings0=begin\r\nSearchStrings1=end\r\n"
                     "[FileList]\r\nFileList0=src\r\n"
                     "[Session]\r\nSearchString=Caption\r\nFileSpec=/work/*.pas\r\nWidth=500\r\nHeight=420\r\n");

    TSourceExptForm &f = Create();
    EXPECT_EQ(f.cbText->currentText(), "Caption");
    EXPECT_EQ(f.cbFileList->currentText(), "/work/*.pas");
    EXPECT_TRUE(f.cbCase->isChecked());
    EXPECT_TRUE(f.cbLineNos->isChecked());
    EXPECT_TRUE(f.cbFilenamesOnly->isChecked());
    // Current Project has no key in the file, so a new form always starts with it unchecked.
    EXPECT_FALSE(f.cbSearchProject->isChecked()) << "Current Project is not kept";
    EXPECT_FALSE(f.GetEditStr);
    EXPECT_TRUE(f.ExpandList);
    EXPECT_FALSE(f.AutoUpdate);
    EXPECT_EQ(f.DefaultExts, "pp;inc");
    EXPECT_EQ(f.size(), QSize(500, 420));
}

TEST_F(WindowTest, SettingsFileNamedByIdeVersion)
{
    TSourceExptFormEnv env = Env();
    // The settings file name carries the IDE version, so version 2 writes trovix2.ini in WinDir.
    // The form is created and destroyed inside the braces so that its destructor writes the file.
    env.IdeVersion = 2;
    { TSourceExptForm f(nullptr, env); }
    EXPECT_TRUE(std::filesystem::exists(WinDir.file("trovix2.ini")));
    EXPECT_FALSE(std::filesystem::exists(WinDir.file("trovix3.ini")));
}

TEST_F(WindowTest, HistoryKeepsTheOlderCaseAndAtMostEightEntries)
{
    const std::string a = Source("a.pas", "Alpha beta\n");
    TSourceExptForm &f = Create();
    // One OK answer is queued ahead in case a message box appears; no dialog is expected here.
    Dialogs.answerMessage(toolbox::ui::mrOk); // "No matches" is no error; nothing is asked
    ASSERT_TRUE(RunSearch("Alpha", QString::fromStdString(a)));
    // "ALPHA" equals "Alpha" when case is ignored, so no second entry is added. The older spelling
    // stays both in the list and in the edit box.
    ASSERT_TRUE(RunSearch("ALPHA", QString::fromStdString(a)));
    EXPECT_EQ(f.cbText->count(), 1);
    EXPECT_EQ(f.cbText->itemText(0), "Alpha");
    EXPECT_EQ(f.cbText->currentText(), "Alpha");

    // Each new search goes in at index 0. Eight more entries fill the eight slots, so "Alpha", the
    // oldest, falls off the end.
    for (const char *t : {"b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8"})
        ASSERT_TRUE(RunSearch(QString::fromLatin1(t), QString::fromStdString(a)));
    QStringList items;
    for (int i = 0; i < f.cbText->count(); ++i)
        items << f.cbText->itemText(i);
    EXPECT_EQ(items.join(QLatin1Char(' ')), "b8 b7 b6 b5 b4 b3 b2 b1") << "Alpha, the oldest, dropped";
    // Every search used the same file, so the file list history holds only one entry.
    EXPECT_EQ(f.cbFileList->count(), 1);
}

TEST_F(WindowTest, SearchFillsTheTreeAndTheStatus)
{
    const std::string a = Source("a.pas", "unit a;\nvar key: Integer;\nend.\n");
    Source("b.pas", "unit b;\nend.\n");
    const std::string c = Source("c.pas", "{ key }\nkey := key + 1;\n");
    // Both AutoUpdate settings must produce the same tree. Each pass builds a fresh form and
    // destroys it at the end.
    for (bool autoUpdate : {true, false}) {
        TSourceExptForm &f = Create();
        f.AutoUpdate = autoUpdate;
        f.cbLineNos->setChecked(true);
        ASSERT_TRUE(RunSearch("key", QString::fromStdString(Src.path() + "/*.pas")));
        std::vector<std::string> tree = Tree();
        // The directory lists files in its own order; compare them sorted by file.
        ASSERT_EQ(tree.size(), 5u);
        // When c.pas comes first, its node and its two lines are the first three entries. Rotating
        // by three gives [a, a's line, c, c's two lines].
        if (tree[0] != upper(a))
            std::rotate(tree.begin(), tree.begin() + 3, tree.end());
        EXPECT_EQ(tree, (std::vector<std::string>{upper(a), "  2 var key: Integer;", upper(c), "  1 { key }",
                                                  "  2 key := key + 1;"}))
            << autoUpdate;
        EXPECT_EQ(f.StatusBarText().toStdString(),
                  std::string("3 matches in 2 files for \"key\"") + (autoUpdate ? "" : " ") +
                      " (10 lines, 0.25 seconds)");
        EXPECT_EQ(f.TV->currentIndex(), f.ResultModel()->index(0, 0)) << "the first node is selected";
        EXPECT_EQ(f.CloseBtn->text(), "&Close");
        EXPECT_TRUE(f.SearchBtn->isEnabled());
        Destroy();
    }
    // Neither pass may raise a dialog.
    EXPECT_TRUE(Dialogs.asked().empty());
}

TEST_F(WindowTest, SearchErrorsAreShownAndPutInTheStatus)
{
    TSourceExptForm &f = Create();
    Dialogs.answerMessage(toolbox::ui::mrOk);
    // An empty search text is rejected before any file is read. The message goes both to an
    // OK-only error box and to the status bar.
    ASSERT_TRUE(RunSearch("", "x"));
    ASSERT_EQ(Dialogs.asked().size(), 1u);
    EXPECT_EQ(Dialogs.last().message.text, "Tried to search for empty string.");
    EXPECT_EQ(Dialogs.last().message.type, toolbox::ui::MsgDlgType::Error);
    EXPECT_EQ(Dialogs.last().message.buttons, toolbox::ui::mbOK);
    EXPECT_EQ(f.StatusBarText(), "Tried to search for empty string.");
}

TEST_F(WindowTest, CurrentProjectDisablesTheFileSpecificationAlsoAfterASearch)
{
    const std::string a = Source("u.pas", "unit u;\n");
    Tools.AddProjectUnit(a, "u");
    TSourceExptForm &f = Create();
    // click() emits the same signals a user's click does, so the handler that disables the file
    // controls runs.
    f.cbSearchProject->click();
    EXPECT_FALSE(f.cbFileList->isEnabled());
    EXPECT_FALSE(f.cbSubDirs->isEnabled());
    EXPECT_TRUE(f.cbCase->isEnabled());

    // The file specification must not be empty even then.
    Dialogs.answerMessage(toolbox::ui::mrOk);
    // Even in project mode, an empty file specification is refused with its own message.
    ASSERT_TRUE(RunSearch("unit", ""));
    EXPECT_EQ(Dialogs.last().message.text, "No files specified.");

    // The specification only has to be non-empty; the units come from the project. The line row
    // has no number prefix because Line Numbers is unchecked.
    ASSERT_TRUE(RunSearch("unit", "ignored"));
    EXPECT_EQ(Tree(), (std::vector<std::string>{upper(a), "  unit u;"}));
    // Re-enabling controls after the search must not undo what project mode disabled.
    EXPECT_FALSE(f.cbFileList->isEnabled());
    EXPECT_FALSE(f.cbSubDirs->isEnabled());
    EXPECT_TRUE(f.cbSearchProject->isEnabled());

    // Unchecking the box again enables both controls.
    f.cbSearchProject->click();
    EXPECT_TRUE(f.cbFileList->isEnabled());
    EXPECT_TRUE(f.cbSubDirs->isEnabled());
}

namespace {

// Holds a project search in EnumProjectUnits until released.
class BlockingTools : public RecordingTools {
public:
    // The search thread announces that it has entered, then waits under the mutex until it is
    // released. The wait gives up the mutex, so WaitEntered and Release can take it meanwhile. The
    // real enumeration runs only after the lock is dropped.
    bool EnumProjectUnits(const TProjectEnumProc &proc) override
    {
        {
            std::unique_lock lock(M);
            Entered = true;
            Cv.notify_all();
            Cv.wait(lock, [this] { return Released; });
        }
        return RecordingTools::EnumProjectUnits(proc);
    }
    // Blocks the caller until the search thread sits inside EnumProjectUnits, so the form is
    // certainly in the middle of a search.
    void WaitEntered()
    {
        std::unique_lock lock(M);
        Cv.wait(lock, [this] { return Entered; });
    }
    // The flag is set under the lock so a waiting thread cannot miss it between its check and its
    // wait.
    void Release()
    {
        std::lock_guard lock(M);
        Released = true;
        Cv.notify_all();
    }
    // M guards both flags, and Cv serves both conditions, which is why each side uses notify_all.
    std::mutex M;
    std::condition_variable Cv;
    bool Entered = false, Released = false;
};

} // namespace

TEST_F(WindowTest, CloseDuringASearchDoesNothingWhileEscapeCancels)
{
    BlockingTools tools;
    tools.AddProjectUnit(Source("1.pas", "x\n"), "1");
    tools.AddProjectUnit(Source("2.pas", "x\n"), "2");
    TSourceExptFormEnv env = Env();
    env.ToolServices = &tools;
    // The form is kept in the fixture's Form, so the fixture still disposes of it if an assertion
    // ends the test early.
    Form = std::make_unique<TSourceExptForm>(nullptr, env);
    TSourceExptForm &f = *Form;
    f.show();
    f.cbSearchProject->setChecked(true);
    f.cbText->setEditText("x");
    f.cbFileList->setEditText("project");
    // Starts the search thread, which then stops inside BlockingTools until Release.
    f.SearchBtnClick();
    tools.WaitEntered();
    EXPECT_TRUE(f.IsSearching());
    EXPECT_EQ(f.CloseBtn->text(), "&Cancel");
    EXPECT_EQ(f.StatusBarText(), "Searching...press ESC to cancel");
    EXPECT_FALSE(f.SearchBtn->isEnabled());
    EXPECT_FALSE(f.cbText->isEnabled());
    EXPECT_FALSE(f.gbOptions->isEnabled());

    f.close();
    EXPECT_TRUE(f.isVisible()) << "the close box does nothing while searching";
    // A second click while searching neither starts another search nor stops the running one.
    f.SearchBtnClick(); // and a second search does not start
    EXPECT_FALSE(f.SearchThread()->Terminated());

    // Escape only asks the thread to stop: the status changes at once while the thread is still
    // blocked, and the window stays open.
    QTest::keyClick(f.cbText, Qt::Key_Escape);
    EXPECT_TRUE(f.SearchThread()->Terminated());
    EXPECT_EQ(f.StatusBarText(), "Search cancelled");
    EXPECT_TRUE(f.isVisible());
    tools.Release();
    // After Release the thread sees the stop request and ends; WaitIdle waits for the form to come
    // back to its idle state.
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(f.StatusBarText(), "Search cancelled");
    EXPECT_TRUE(Tree().empty()) << "nothing is recorded once the stop is seen";
    EXPECT_EQ(f.CloseBtn->text(), "&Close");
    EXPECT_TRUE(f.SearchBtn->isEnabled());

    // Idle, Escape and the close box hide the window.
    QTest::keyClick(f.cbText, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    f.show();
    f.close();
    EXPECT_FALSE(f.isVisible());
}

TEST_F(WindowTest, DestroyingTheWindowStopsAndJoinsTheSearch)
{
    BlockingTools tools;
    tools.AddProjectUnit(Source("1.pas", "x\n"), "1");
    TSourceExptFormEnv env = Env();
    env.ToolServices = &tools;
    auto f = std::make_unique<TSourceExptForm>(nullptr, env);
    f->cbSearchProject->setChecked(true);
    f->cbText->setEditText("x");
    f->cbFileList->setEditText("p");
    f->SearchBtnClick();
    tools.WaitEntered();
    // QPointer turns null when the thread object is deleted, which lets the test see that the
    // form's destructor disposed of it.
    QPointer<TSearchThread> thread = f->SearchThread();
    // Releasing first lets the thread run on into its stop check, so destroying the form can stop
    // and join it instead of waiting forever.
    tools.Release();
    f.reset();
    EXPECT_TRUE(thread.isNull());
    // The destructor also writes the settings, including the last search text.
    EXPECT_NE(Ini().find("SearchString=x"), std::string::npos);
}

TEST_F(WindowTest, OpenAtMatchOpensTheFileAtTheLine)
{
    const std::string a = Source("a.pas", "one\ntwo key\nthree\nkey four\n");
    TSourceExptForm &f = Create();
    ASSERT_TRUE(RunSearch("key", QString::fromStdString(a)));
    const QAbstractItemModel *m = f.ResultModel();
    const QModelIndex file = m->index(0, 0);

    // A file node with lines: a double click only expands or collapses it.
    f.TV->setCurrentIndex(file);
    f.OpenAtMatch();
    EXPECT_TRUE(Tools.OpenedFiles().empty());

    // No code editor window: the file is opened through CreateModule.
    f.TV->setCurrentIndex(m->index(1, 0, file));
    f.OpenAtMatch();
    EXPECT_EQ(Tools.Created, std::vector<std::string>{a});
    EXPECT_EQ(Tools.Pos(a, 1).Line, 4);
    EXPECT_EQ(Tools.Pos(a, 1).Col, 1);
    EXPECT_EQ(Tools.Pos(a, 0).Line, 4);
    EXPECT_EQ(Tools.Pos(a, 0).Col, 1);

    // With one, it is raised and CreateModule is not needed.
    TEditWindow editor;
    editor.show();
    f.TV->setCurrentIndex(m->index(0, 0, file));
    f.OpenAtMatch();
    EXPECT_EQ(Tools.Created.size(), 1u);
    EXPECT_EQ(Tools.Pos(a, 0).Line, 2);
    // Only the line changes; the file is already open and is not opened a second time.
    EXPECT_EQ(Tools.OpenedFiles(), std::vector<std::string>{a}) << "an open file is not opened again";
}

TEST_F(WindowTest, FilenamesOnlyNodeOpensWithoutMovingTheCaret)
{
    const std::string a = Source("a.pas", "x\nkey\n");
    TSourceExptForm &f = Create();
    f.show();
    f.cbFilenamesOnly->setChecked(true);
    ASSERT_TRUE(RunSearch("key", QString::fromStdString(a)));
    // With Filenames Only checked, the tree holds only the file node, with no line rows.
    ASSERT_EQ(Tree(), std::vector<std::string>{upper(a)});
    f.TV->setCurrentIndex(f.ResultModel()->index(0, 0));
    QCoreApplication::processEvents(); // the view lays its items out
    // Without a valid visual rectangle the clicks below would land on nothing.
    ASSERT_TRUE(f.TV->visualRect(f.TV->currentIndex()).isValid());
    const QPoint at = f.TV->visualRect(f.TV->currentIndex()).center();
    QTest::mouseClick(f.TV->viewport(), Qt::LeftButton, {}, at); // a double click begins as a click
    QTest::mouseDClick(f.TV->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Tools.OpenedFiles(), std::vector<std::string>{a});
    EXPECT_EQ(Tools.Pos(a, 0).Line, 1) << "the caret stays where it was";
}

TEST_F(WindowTest, SpaceTogglesOrOpensAndCharacterKeysAreConsumed)
{
    const std::string a = Source("a.pas", "key\nkey\n");
    Source("b.pas", "key\n");
    TSourceExptForm &f = Create();
    f.show();
    ASSERT_TRUE(RunSearch("key", QString::fromStdString(Src.path() + "/*.pas")));
    const QAbstractItemModel *m = f.ResultModel();
    const QModelIndex first = m->index(0, 0);
    f.TV->setCurrentIndex(first);
    // Image index 1 is expected for a collapsed file, 0 once it is expanded, and 2 for a line row.
    EXPECT_EQ(f.TVGetImageIndex(first), 1);
    QTest::keyClick(f.TV, Qt::Key_Space);
    EXPECT_TRUE(f.TV->isExpanded(first));
    EXPECT_EQ(f.TVGetImageIndex(first), 0);
    EXPECT_EQ(f.TVGetImageIndex(m->index(0, 0, first)), 2);
    QTest::keyClick(f.TV, Qt::Key_Space);
    EXPECT_FALSE(f.TV->isExpanded(first));

    // "/" and letters would start the view's own search and move the selection.
    const QString firstText = first.data().toString();
    const QString secondText = m->index(1, 0).data().toString();
    // Types the last path part of the second file node, which the view's keyboard search would
    // otherwise use to jump to that node.
    QTest::keyClicks(f.TV, secondText.mid(secondText.lastIndexOf(QLatin1Char('/')) + 1));
    EXPECT_EQ(f.TV->currentIndex(), first);

    // Space on a line row opens the match; with no editor window shown, the file goes through
    // CreateModule.
    f.TV->setCurrentIndex(m->index(0, 0, first));
    QTest::keyClick(f.TV, Qt::Key_Space);
    ASSERT_EQ(Tools.Created.size(), 1u);
    (void)firstText;
}

TEST_F(WindowTest, PopupMenuItemsFollowTheSelection)
{
    Source("a.pas", "key\nkey\n");
    Source("b.pas", "key\n");
    TSourceExptForm &f = Create();
    f.show();
    ASSERT_TRUE(RunSearch("key", QString::fromStdString(Src.path() + "/*.pas")));
    const QAbstractItemModel *m = f.ResultModel();
    // Builds one letter per menu item in a fixed order: '-' hidden, 'E' enabled, 'd' disabled. It
    // hides the popup each time so the next PopupAt starts fresh.
    auto state = [&] {
        QString s;
        for (QAction *a : {f.Expand1, f.ExpandAll1, f.Collapse1, f.CollapseAll1, f.CodeEditor1, f.Properties1,
                           f.About1})
            s += !a->isVisible() ? QLatin1Char('-') : a->isEnabled() ? QLatin1Char('E') : QLatin1Char('d');
        f.GlobalPopup->hide();
        return s.toStdString();
    };
    f.TV->setCurrentIndex(QModelIndex());
    f.PopupAt(f.TV, QPoint(10, 10));
    // With nothing selected, the tree's items stay visible but disabled, while Properties and
    // About stay enabled.
    EXPECT_EQ(state(), "dddddEE") << "nothing selected";
    f.TV->setCurrentIndex(m->index(0, 0));
    f.PopupAt(f.TV, QPoint(10, 10));
    // Expand is enabled only for a collapsed file, and Collapse only once a file is expanded or a
    // line is selected.
    EXPECT_EQ(state(), "EEdEEEE") << "a collapsed file";
    f.TV->expand(m->index(0, 0));
    f.PopupAt(f.TV, QPoint(10, 10));
    EXPECT_EQ(state(), "dEEEEEE") << "an expanded file";
    f.TV->setCurrentIndex(m->index(0, 0, m->index(0, 0)));
    f.PopupAt(f.TV, QPoint(10, 10));
    EXPECT_EQ(state(), "dEEEEEE") << "a line";
    // Off the tree, the tree's items are hidden, not just disabled.
    f.PopupAt(f.gbOptions, QPoint(10, 10));
    EXPECT_EQ(state(), "-----EE") << "not on the tree";

    // Alt+F10 on the window: at its centre, not as the tree's menu.
    QTest::keyRelease(&f, Qt::Key_F10, Qt::AltModifier);
    EXPECT_TRUE(f.GlobalPopup->isVisible());
    EXPECT_EQ(state(), "-----EE");

    // Collapse on a line collapses its file; Expand All and Collapse All.
    auto choose = [&](QAction *item) {
        f.PopupAt(f.TV, QPoint(10, 10));
        item->trigger();
        f.GlobalPopup->hide();
    };
    // Collapse with a line selected collapses the file that holds the line.
    f.TV->setCurrentIndex(m->index(0, 0, m->index(0, 0)));
    choose(f.Collapse1);
    EXPECT_FALSE(f.TV->isExpanded(m->index(0, 0)));
    choose(f.ExpandAll1);
    EXPECT_TRUE(f.TV->isExpanded(m->index(0, 0)));
    EXPECT_TRUE(f.TV->isExpanded(m->index(1, 0)));
    choose(f.CollapseAll1);
    EXPECT_FALSE(f.TV->isExpanded(m->index(0, 0)));
    EXPECT_FALSE(f.TV->isExpanded(m->index(1, 0)));
    f.TV->setCurrentIndex(m->index(1, 0));
    // Expand acts only on the selected file; the first file stays collapsed.
    choose(f.Expand1);
    EXPECT_TRUE(f.TV->isExpanded(m->index(1, 0)));
    EXPECT_FALSE(f.TV->isExpanded(m->index(0, 0)));
}

TEST_F(WindowTest, BrowsePutsTheChosenFolderIntoTheFileSpecification)
{
    TSourceExptForm &f = Create();
    f.cbFileList->setEditText("before");
    // No value means the dialog was cancelled, which leaves the specification as it was.
    Dialogs.answerFolder(std::nullopt);
    f.btnBrowse->click();
    EXPECT_EQ(f.cbFileList->currentText(), "before");
    Dialogs.answerFolder(QStringLiteral("/usr/src/rtl"));
    f.btnBrowse->click();
    EXPECT_EQ(Dialogs.last().caption, "Select root directory");
    // The chosen folder gets a trailing "/" so the specification names a directory.
    EXPECT_EQ(f.cbFileList->currentText(), "/usr/src/rtl/") << "a directory item";
    // No dialog may be asked beyond the scripted ones.
    EXPECT_TRUE(Dialogs.unexpected().empty());
}

TEST_F(WindowTest, ExpandListExpandsTheFileNodes)
{
    Source("a.pas", "key\n");
    Source("b.pas", "key\n");
    for (bool autoUpdate : {true, false}) {
        TSourceExptForm &f = Create();
        f.ExpandList = true;
        f.AutoUpdate = autoUpdate;
        ASSERT_TRUE(RunSearch("key", QString::fromStdString(Src.path() + "/*.pas")));
        const QAbstractItemModel *m = f.ResultModel();
        // With ExpandList set, every file node is expanded after a search, whichever AutoUpdate
        // is.
        EXPECT_TRUE(f.TV->isExpanded(m->index(0, 0)) && f.TV->isExpanded(m->index(1, 0))) << autoUpdate;
        Destroy();
    }
}

TEST_F(WindowTest, EachWindowKeepsItsOwnSearchState)
{
    BlockingTools tools;
    tools.AddProjectUnit(Source("1.pas", "x\n"), "1");
    TSourceExptFormEnv env = Env();
    env.ToolServices = &tools;
    // This form is never shown; it stays blocked in its search while the second window works.
    auto blocked = std::make_unique<TSourceExptForm>(nullptr, env);
    blocked->cbSearchProject->setChecked(true);
    blocked->cbText->setEditText("x");
    blocked->cbFileList->setEditText("p");
    blocked->SearchBtnClick();
    tools.WaitEntered();

    // Another window (another copy of the expert) searches meanwhile.
    const std::string a = Source("a.pas", "key\n");
    TSourceExptForm &f = Create();
    // Search state belongs to each form, so a new form starts idle even while another one is
    // searching.
    EXPECT_FALSE(f.IsSearching());
    ASSERT_TRUE(RunSearch("key", QString::fromStdString(a)));
    EXPECT_EQ(Tree(), (std::vector<std::string>{upper(a), "  key"}));
    f.show();
    // Because this window is idle, its close box hides it, although the other window is still
    // searching.
    f.close();
    EXPECT_FALSE(f.isVisible()) << "this window is idle";
    EXPECT_TRUE(blocked->IsSearching());

    // The stopped window leaves nothing behind for the next one.
    tools.Release();
    // The release must come before the reset, so the blocked thread can end and be joined.
    blocked.reset();
    Destroy();
    TSourceExptForm &next = Create();
    ASSERT_TRUE(RunSearch("key", QString::fromStdString(a)));
    // A fresh form reports its own counts, in the singular for one match and one file; the
    // single-line file counts as 2 lines.
    EXPECT_EQ(next.StatusBarText().toStdString(), "1 match in 1 file for \"key\" (2 lines, 0.25 seconds)");
}

TEST_F(WindowTest, CloseButtonActsByStateNotByCaption)
{
    TSourceExptForm &f = Create();
    f.show();
    // The button acts on whether a search runs, not on its text, so a changed caption must not
    // alter what it does.
    f.CloseBtn->setText(QStringLiteral("Close")); // another caption, as a translation would have
    f.CloseBtn->click();
    EXPECT_FALSE(f.isVisible()) << "idle: the window hides";
    // Hiding an idle window leaves the status bar empty.
    EXPECT_EQ(f.StatusBarText(), "");
}

// Expanded nodes are kept by the view as persistent indexes: with 20,000 file
// nodes and 100,000 lines, expanding and closing the shown window must stay
// fast (node indexes that hashed alike once made this take minutes, and
// expanding lines as if they could have children took 15 s).
TEST_F(WindowTest, ManyExpandedFileNodesCloseQuickly)
{
    Create(false);
    // The form also serves as the result view, so nodes can be added without running a search.
    TSearchResultView &view = *Form;
    // Between BeginUpdate and EndUpdate the nodes are only gathered. AddFileNode returns the index
    // that its line nodes are then added under.
    view.BeginUpdate();
    for (int i = 0; i < 20000; ++i) {
        const std::string name = std::to_string(i);
        const int node = view.AddFileNode({name, 0, name});
        for (int line = 1; line <= 5; ++line)
            view.AddLineNode(node, {"line", line, {}});
    }
    view.EndUpdate();
    Form->show();
    QElapsedTimer t;
    t.start();
    view.ExpandAll();
    EXPECT_TRUE(Form->TV->isExpanded(Form->ResultModel()->index(19999, 0)));
    Form->CollapseAll1Click();
    EXPECT_FALSE(Form->TV->isExpanded(Form->ResultModel()->index(19999, 0)));
    view.ExpandAll();
    Form.reset();
    // The time covers both expands, the collapse and the form's destruction; 20,000 files times 5
    // lines makes the 100,000 line rows.
    EXPECT_LT(t.elapsed(), 3000);
}


// Faults found in daily use.

TEST_F(WindowTest, HistoryShowsTheNewTextAfterItIsFull)
{
    const std::string a = Source("a.pas", "xq1z\n");
    TSourceExptForm &f = Create();
    // The history holds eight entries, so searches 9 and 10 run with it full; each new text must
    // still be shown and be at index 0.
    for (int i = 1; i <= 10; ++i) {
        const QString text = QStringLiteral("xq%1z").arg(i);
        ASSERT_TRUE(RunSearch(text, QString::fromStdString(a)));
        EXPECT_EQ(f.cbText->currentText().toStdString(), text.toStdString()) << "after search " << i;
        EXPECT_EQ(f.cbText->itemText(0), text);
    }
    EXPECT_EQ(f.cbText->count(), 8);
    // The two oldest texts, xq1z and xq2z, have dropped out.
    EXPECT_EQ(f.cbText->itemText(7), "xq3z");
    // Enter searches what the box shows.
    f.show();
    // Return in the line edit searches the shown text. "xq10z" does not occur in a.pas, so no
    // match is found.
    QTest::keyClick(f.cbText->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(f.StatusBarText().toStdString(), "No matches found for \"xq10z\"");
}

TEST_F(WindowTest, APrefixOfAnOlderEntryIsSearchedAsTyped)
{
    const std::string a = Source("a.pas", "Canvas.Pen\nCanv\n");
    TSourceExptForm &f = Create();
    f.show();
    // The search adds the folder with its trailing "/" to the file history, so that entry could
    // complete what is typed later.
    ASSERT_TRUE(RunSearch("Canvas", QString::fromStdString(Src.path() + "/")));
    ASSERT_EQ(f.cbFileList->itemText(0).toStdString(), Src.path() + "/");
    // Both boxes are cleared and each line edit takes focus, so the typing below goes through the
    // combos' own completion.
    for (QComboBox *combo : {f.cbText, f.cbFileList}) {
        combo->setEditText(QString());
        combo->lineEdit()->setFocus();
    }
    // "Canv" is a prefix of the older "Canvas" and must stay as typed, with no completed tail.
    QTest::keyClicks(f.cbText->lineEdit(), QStringLiteral("Canv"));
    EXPECT_EQ(f.cbText->currentText(), "Canv");
    QTest::keyClicks(f.cbFileList->lineEdit(), QString::fromStdString(Src.path()));
    EXPECT_EQ(f.cbFileList->currentText().toStdString(), Src.path()) << "no tail of an older entry";
    QTest::keyClick(f.cbText->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitIdle());
    // "Canv" is found in both lines, since "Canvas.Pen" contains it; the two-line file counts as 3
    // lines.
    EXPECT_EQ(f.StatusBarText().toStdString(), "2 matches in 1 file for \"Canv\" (3 lines, 0.25 seconds)");
    EXPECT_EQ(f.cbText->itemText(0), "Canv");
}

namespace {

// A real modal folder dialog under the given parent, closed once shown; the
// answer comes from the script.
class ModalFolderDialogs : public toolbox::ui::ScriptedDialogs {
public:
    // Runs a real modal dialog under the given parent, so activation leaves the search window and
    // comes back as with a real folder dialog. The zero timer accepts it once its event loop
    // starts; the answer then comes from the script.
    bool browseFolder(QWidget *parent, const QString &caption, QString &folder) override
    {
        QDialog dialog(parent);
        QTimer::singleShot(0, &dialog, &QDialog::accept);
        dialog.exec();
        return ScriptedDialogs::browseFolder(parent, caption, folder);
    }
};

// Handles events for up to two seconds until the widget becomes the active window, and reports
// whether it did.
bool waitActive(QWidget *w)
{
    QElapsedTimer t;
    t.start();
    while (QApplication::activeWindow() != w && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return QApplication::activeWindow() == w;
}

} // namespace

TEST_F(WindowTest, ClosingPropertiesOrTheFolderDialogReturnsToTheSearchWindow)
{
    // The form and the properties window are given this owner, as the expert's windows have in the
    // IDE.
    QWidget ide; // the IDE's main window, the owner of the expert's windows
    ide.show();
    ModalFolderDialogs dialogs;
    TSourceExptFormEnv env = Env();
    env.Dialogs = &dialogs;
    Form = std::make_unique<TSourceExptForm>(&ide, env);
    Prop = std::make_unique<TPropForm>(&ide, *Form);
    struct Gone { // the windows go before their owner and their dialogs, however the test ends
        std::function<void()> Destroy;
        ~Gone() { Destroy(); }
    } gone{[this] { Destroy(); }};
    TSourceExptForm &f = *Form;
    for (bool ok : {true, false}) {
        f.ShowAndRaise();
        ASSERT_TRUE(waitActive(&f));
        // The zero timer fires on the next event processing after PropBtn is clicked. It presses
        // OK in one pass, and rejects the window if it is still shown, so both ways of closing are
        // covered.
        QTimer::singleShot(0, Prop.get(), [this, ok] {
            if (ok)
                Prop->OKBtn->click();
            if (Prop->isVisible())
                Prop->reject();
        });
        f.PropBtn->click();
        EXPECT_TRUE(waitActive(&f)) << "OK " << ok;
        // Activation alone is not enough: the focus widget must also belong to the search window.
        EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr, &f);
    }
    // Both the chosen and the cancelled folder dialog must hand activation and focus back to the
    // search window.
    for (bool chosen : {true, false}) {
        if (chosen)
            dialogs.answerFolder(QString::fromStdString(Src.path()));
        else
            dialogs.answerFolder(std::nullopt);
        f.btnBrowse->click();
        EXPECT_TRUE(waitActive(&f)) << "chosen " << chosen;
        EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr, &f);
    }
}

TEST_F(WindowTest, EscapeWithTheDropDownOpenClosesOnlyTheDropDown)
{
    // History entries give both drop-downs items to show.
    WriteIni("[SearchStrings]\r\nSearchStrings0=one\r\nSearchStrings1=two\r\n"
             "[FileList]\r\nFileList0=/src\r\n");
    TSourceExptForm &f = Create();
    for (QComboBox *combo : {f.cbText, f.cbFileList}) {
        f.ShowAndRaise();
        ASSERT_TRUE(waitActive(&f));
        combo->showPopup();
        QWidget *popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        // Escape goes to the popup's focused list if it has one, as a real key press would.
        QWidget *target = popup->focusWidget() ? popup->focusWidget() : popup;
        QTest::keyClick(target, Qt::Key_Escape);
        // The first Escape closes only the drop-down and leaves the window open.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << combo->objectName().toStdString();
        EXPECT_TRUE(f.isVisible()) << combo->objectName().toStdString();
        // The next Escape is the window's again.
        QTest::keyClick(combo->lineEdit(), Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    }
    // From the other controls too.
    for (QWidget *w : std::initializer_list<QWidget *>{f.TV, f.cbCase, f.SearchBtn}) {
        f.show();
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible()) << w->objectName().toStdString();
    }
}

TEST_F(WindowTest, ABrowsedFolderWithADotIsSearchedAsAFolder)
{
    const std::string folder = Src.path() + "/3.2.2";
    const std::string a = Source("3.2.2/a.pas", "key\n");
    TSourceExptForm &f = Create();
    Dialogs.answerFolder(QString::fromStdString(folder));
    f.btnBrowse->click();
    // The browsed folder "3.2.2" is given a trailing "/" so it names a directory; the search below
    // then finds a.pas inside it.
    EXPECT_EQ(f.cbFileList->currentText().toStdString(), folder + "/");
    ASSERT_TRUE(RunSearch("key", f.cbFileList->currentText()));
    EXPECT_EQ(Tree(), (std::vector<std::string>{upper(a), "  key"}));
    // A folder that already ends in "/" keeps a single one.
    Dialogs.answerFolder(QStringLiteral("/"));
    f.btnBrowse->click();
    EXPECT_EQ(f.cbFileList->currentText(), "/");
}

#include "srcxptform_test.moc"
