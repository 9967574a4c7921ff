// The real expert libraries in a real idehost: TROVIX3.DLL in the 3.0 host,
// TROVIX2.DLL in the 2.0 host, registered as the installer registers them.
#include "mainwindow.h"

#include "toolbox/inifile.h"
#include "toolbox/memo/plusmemo.h"
#include "toolbox/registry.h"
#include "toolbox/testing.h"
#include "toolbox/ui/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTreeView>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace idehost;
using namespace toolbox::ide;
using toolbox::testing::TempDir;
using toolbox::testing::writeAll;

namespace {

// Per-test setup: a temporary folder that serves as both registry root and WINDIR, the given
// library registered under the version's experts key, and a small unit for the editor tests.
struct Machine {
    TempDir dir;
    toolbox::ui::ScriptedDialogs dialogs;

    Machine(int version, const std::string &library)
    {
        ::setenv("TOOLBOX_REGISTRY_ROOT", dir.file("registry").c_str(), 1);
        ::setenv("WINDIR", dir.path().c_str(), 1);
        toolbox::Registry cu(toolbox::RegistryHive::CurrentUser);
        cu.openKey(ExpertsKey(version), true);
        cu.writeString("Trovix", library);
        writeAll(dir.file("Main.pas"), "unit Main;\ninterface\nvar Form1: TForm;\nbegin\n  Form1.Caption := x;\nend.\n");
    }
    ~Machine()
    {
        ::unsetenv("TOOLBOX_REGISTRY_ROOT");
        ::unsetenv("WINDIR");
    }
};

// Collects the object names of the actions in the third menu-bar menu, in order.
QStringList searchItems(TIdeMainWindow &w)
{
    QStringList out;
    for (QAction *a : w.menuBar()->actions().at(2)->menu()->actions())
        out << a->objectName();
    return out;
}

// Finds the expert's search window by object name among the top-level widgets. It returns null
// when none exists.
QWidget *searchWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SourceExptForm"))
            return w;
    return nullptr;
}

} // namespace

TEST(TrovixInHost, MenuItemStateAndShutdown)
{
    Machine m(3, TROVIX3_LIBRARY);
    // Seeded before loading so the menu item picks up Ctrl+T, and checked again after shutdown to
    // show the value kept.
    toolbox::IniFile(m.dir.file("trovix3.ini")).writeInteger("Options", "Shortcut", 0x4054); // Ctrl+T
    {
        TIdeMainWindow w(m.dialogs, 3);
        const auto results = w.LoadExperts();
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results[0].Reason, TLoadReason::Loaded) << results[0].Message;
        EXPECT_EQ(searchItems(w), QStringList({"SearchFindItem", "SearchReplaceItem", "SearchAgainItem",
                                               "SearchIncrementalItem", "TrovixItem", "SearchGoToItem"}));
        QAction *item = w.Action("TrovixItem");
        // The & marks the mnemonic letter.
        EXPECT_EQ(item->text(), "Trovi&x");
        EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
        EXPECT_TRUE(item->isEnabled());

        ASSERT_EQ(w.Loader().Experts().size(), 1u);
        TIExpert *expert = w.Loader().Experts()[0];
        EXPECT_EQ(expert->GetVersion(), 3);
        EXPECT_EQ(expert->GetIDString(), "Corvane.Trovix");
        // With no source file open, no state flag is set.
        EXPECT_EQ(expert->GetState(), 0u);
        w.OpenSource(QString::fromStdString(m.dir.file("Main.pas")));
        EXPECT_EQ(expert->GetState(), TExpertState(esEnabled));
        // Calling an unimplemented method must throw "Abstract Error". If it returns, the test
        // fails.
        try {
            expert->GetAuthor();
            ADD_FAILURE() << "an abstract slot answered";
        } catch (const std::exception &e) {
            EXPECT_STREQ(e.what(), "Abstract Error");
        }
        EXPECT_NE(searchWindow(), nullptr);
        // Releasing the experts tears down the search window and the menu item while the window
        // still exists.
        w.ReleaseExperts();
        // The expert's windows and item are gone before its library.
        EXPECT_EQ(searchWindow(), nullptr);
        EXPECT_EQ(w.Action("TrovixItem"), nullptr);
    }
    // -1 is returned only when the value is missing, so reading 0x4054 shows the seeded value
    // survived.
    EXPECT_EQ(toolbox::IniFile(m.dir.file("trovix3.ini")).readInteger("Options", "Shortcut", -1), 0x4054);
}

TEST(TrovixInHost, ShortcutInTheCodeEditorFetchesTheWord)
{
    Machine m(3, TROVIX3_LIBRARY);
    TIdeMainWindow w(m.dialogs, 3);
    w.show();
    ASSERT_EQ(w.LoadExperts().at(0).Reason, TLoadReason::Loaded);
    TEditPage *page = w.OpenSource(QString::fromStdString(m.dir.file("Main.pas")));
    ASSERT_NE(page, nullptr);
    // Columns count from 1: two spaces and Form1 take columns 1 to 7, the full stop is column 8,
    // and C is column 9.
    page->SetPos(0, {9, 5}); // just left of Caption in "  Form1.Caption := x;"
    // The edit window is made active before the key is sent, as it would be for a user typing.
    QApplication::setActiveWindow(w.EditWindow());
    // Alt+F3 in the editor opens the search window with the word at the caret in cbText.
    QTest::keyClick(page->Memo(), Qt::Key_F3, Qt::AltModifier);
    QWidget *form = searchWindow();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    auto *text = form->findChild<QComboBox *>(QStringLiteral("cbText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->currentText(), "Caption");

    // Just left of the full stop nothing is fetched: the text stays.
    page->SetPos(0, {8, 5});
    // Triggering the menu item with the caret at the full stop leaves the earlier text as it was.
    w.Action("TrovixItem")->trigger();
    EXPECT_EQ(text->currentText(), "Caption");
    w.ReleaseExperts();
}

// The user's road: Alt+F3 in the code editor, a word, Search, a double click
// on a line of a file that is not open: the code editor shows it at that line.
TEST(TrovixInHost, DoubleClickOnAFoundLineOpensTheFileAtIt)
{
    Machine m(3, TROVIX3_LIBRARY);
    writeAll(m.dir.file("Other.pas"), "unit Other;\n\n  Self.Caption := 'x';\nend.\n");
    TIdeMainWindow w(m.dialogs, 3);
    w.show();
    ASSERT_EQ(w.LoadExperts().at(0).Reason, TLoadReason::Loaded);
    TEditPage *main = w.OpenSource(QString::fromStdString(m.dir.file("Main.pas")));
    ASSERT_NE(main, nullptr);
    QApplication::setActiveWindow(w.EditWindow());
    QTest::keyClick(main->Memo(), Qt::Key_F3, Qt::AltModifier);
    QWidget *form = searchWindow();
    ASSERT_NE(form, nullptr);
    form->findChild<QComboBox *>(QStringLiteral("cbText"))->setEditText(QStringLiteral("Caption"));
    // The mask matches both Main.pas and Other.pas, and each contains Caption, so two file rows
    // are expected.
    form->findChild<QComboBox *>(QStringLiteral("cbFileList"))
        ->setEditText(QString::fromStdString(m.dir.file("*.pas")));
    auto *search = form->findChild<QPushButton *>(QStringLiteral("SearchBtn"));
    auto *tree = form->findChild<QTreeView *>(QStringLiteral("TV"));
    ASSERT_TRUE(search && tree);
    QTest::mouseClick(search, Qt::LeftButton);
    QElapsedTimer t;
    t.start();
    // Pumps events in 10 ms steps until the button is enabled again and both file rows are
    // present, for at most 10 seconds.
    while ((!search->isEnabled() || tree->model()->rowCount() < 2) && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(tree->model()->rowCount(), 2);

    QModelIndex line;
    for (int r = 0; r < 2; ++r) {
        const QModelIndex file = tree->model()->index(r, 0);
        // File rows show names in upper case, so the match is on OTHER.PAS.
        if (file.data().toString().endsWith(QLatin1String("OTHER.PAS"))) {
            tree->expand(file);
            // The file row's first child is its first found line, which is the only match in that
            // file.
            line = tree->model()->index(0, 0, file);
        }
    }
    ASSERT_TRUE(line.isValid());
    EXPECT_EQ(line.data().toString(), "  Self.Caption := 'x';");
    tree->setCurrentIndex(line);
    QCoreApplication::processEvents();
    const QPoint at = tree->visualRect(line).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at); // a double click begins as a click
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);

    TEditPage *other = w.EditWindow()->CurrentPage();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->FileName(), QString::fromStdString(m.dir.file("Other.pas")));
    // par counts from 0, so 2 is the third line, where the match is.
    EXPECT_EQ(other->Memo()->caretPos().par, 2) << "line 3";
    // Only Main and the newly opened Other are open: the double click added one page.
    EXPECT_EQ(w.EditWindow()->Pages().size(), 2);
    w.ReleaseExperts();
}

TEST(TrovixInHost, TheBuildForIde2)
{
    Machine m(2, TROVIX2_LIBRARY);
    TIdeMainWindow w(m.dialogs, 2);
    const auto results = w.LoadExperts();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].Reason, TLoadReason::Loaded) << results[0].Message;
    EXPECT_EQ(w.Loader().Experts()[0]->GetVersion(), 2);
    // Without a seeded ini value, the 2.0 build's item carries Alt+F3.
    EXPECT_EQ(w.Action("TrovixItem")->shortcut(), QKeySequence(QStringLiteral("Alt+F3")));
    w.ReleaseExperts();
    // After release, the 2.0 build has written its shortcut value to trovix2.ini in the WINDIR
    // folder.
    EXPECT_EQ(toolbox::IniFile(m.dir.file("trovix2.ini")).readInteger("Options", "Shortcut", -1), 32882);

    // The 3.0 library in the 2.0 host has no INITEXPERT0016.
    Machine wrong(2, TROVIX3_LIBRARY);
    TIdeMainWindow w2(wrong.dialogs, 2);
    // at(0) throws if nothing was loaded, instead of reading past an empty result.
    EXPECT_EQ(w2.LoadExperts().at(0).Reason, TLoadReason::NoEntry);
}
