// idehost's windows and the tool services over them: menus, the code editor
// window, projects, buffers read as the IDE's (CR LF), from any thread.
#include "mainwindow.h"

#include "toolbox/memo/plusmemo.h"
#include "toolbox/registry.h"
#include "toolbox/testing.h"
#include "toolbox/ui/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

using namespace idehost;
using namespace toolbox::ide;
using namespace toolbox::ui;
using toolbox::testing::readAll;
using toolbox::testing::TempDir;
using toolbox::testing::writeAll;

namespace {

int editWindowCount()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "TEditWindow") == 0)
            ++n;
    return n;
}

std::string readBuffer(TIToolServices &s, const std::string &file)
{
    auto module = s.GetModuleInterface(file);
    if (!module)
        return "<no module>";
    auto editor = module->GetEditorInterface();
    auto reader = editor->CreateReader();
    std::string out;
    char block[7]; // small blocks cross the line ends
    for (int got, offset = 0; (got = reader->GetText(offset, block, sizeof block)) > 0; offset += got)
        out.append(block, size_t(got));
    return out;
}

// Runs f in another thread while this one keeps turning the event loop, as
// the IDE's main thread does while an expert's thread works.
template <typename F>
void inThread(F f)
{
    std::atomic<bool> done{false};
    std::thread t([&] {
        f();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    t.join();
}

QStringList captions(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions)
        out << (a->isSeparator() ? QStringLiteral("-") + a->text() : a->text()); // a separator has no text
    return out;
}

struct Host {
    TempDir dir;
    ScriptedDialogs dialogs;
    TIdeMainWindow window{dialogs, 3};
    THostToolServices &services = window.Services();

    Host()
    {
        ::setenv("TOOLBOX_REGISTRY_ROOT", dir.file("registry").c_str(), 1);
        std::filesystem::create_directories(dir.file("src"));
        writeAll(dir.file("src/Demo.dpr"),
                 "program Demo;\r\nuses\r\n  Forms,\r\n  Main in 'Main.pas' {frmMain},\r\n  Util;\r\nbegin\r\nend.\r\n");
        writeAll(dir.file("src/Main.pas"), "unit Main;\ninterface\nvar Form1: TForm;\nimplementation\nend.\n");
        writeAll(dir.file("src/util.pas"), "unit Util;\r\nend.");
    }
    ~Host() { ::unsetenv("TOOLBOX_REGISTRY_ROOT"); }
    std::string src(const std::string &name) { return dir.file("src/" + name); }
};

} // namespace

TEST(IdeHost, MainMenu)
{
    Host h;
    QStringList tops;
    for (QAction *a : h.window.menuBar()->actions())
        tops << a->text();
    EXPECT_EQ(tops, QStringList({"&File", "&Edit", "&Search", "&View", "&Project", "&Help"}));

    EXPECT_EQ(captions(h.window.menuBar()->actions().at(0)->menu()->actions()),
              QStringList({"&Open...", "Open &Project...", "-", "&Save", "Save &As...", "Save A&ll", "-", "&Close",
                           "Clos&e All", "-", "E&xit"}));
    QMenu *search = h.window.menuBar()->actions().at(2)->menu();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(captions(search->actions()),
              QStringList({"&Find...", "&Replace...", "&Search Again", "&Incremental Search", "&Go to Line Number..."}));
    EXPECT_EQ(search->actions().at(3)->objectName(), "SearchIncrementalItem");
    EXPECT_FALSE(search->actions().at(1)->isEnabled()); // Replace

    // The same menu through the interfaces.
    auto menu = h.services.GetMainMenu();
    ASSERT_TRUE(menu);
    auto incremental = menu->FindMenuItem("SearchIncrementalItem");
    ASSERT_TRUE(incremental);
    EXPECT_EQ(incremental->GetIndex(), 3);
    EXPECT_EQ(incremental->GetCaption(), "&Incremental Search");
    auto parent = incremental->GetParent();
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->GetName(), "SearchMenu");
    EXPECT_EQ(parent->GetIndex(), 2);
    EXPECT_EQ(parent->GetParent()->GetParent(), nullptr); // the menu bar is the root
    EXPECT_EQ(menu->FindMenuItem("NoSuchItem"), nullptr);
    EXPECT_EQ(h.services.GetParentHandle(), &h.window);
}

TEST(IdeHost, InsertedItemWorksFromTheCodeEditor)
{
    Host h;
    auto menu = h.services.GetMainMenu();
    auto incremental = menu->FindMenuItem("searchincrementalitem"); // names compare as the IDE's do
    auto parent = incremental->GetParent();
    std::vector<std::string> clicks;
    auto item = parent->InsertItem(incremental->GetIndex() + 1, "Trovi&x", "TrovixItem", "", 0, 0, 0,
                                   mfEnabled | mfVisible,
                                   [&](TIMenuItemIntf *sender) { clicks.push_back(sender->GetName()); });
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetIndex(), 4);
    EXPECT_EQ(item->GetFlags(), TIMenuFlags(mfEnabled | mfVisible));
    QMenu *search = h.window.menuBar()->actions().at(2)->menu();
    EXPECT_EQ(captions(search->actions()).at(4), "Trovi&x");
    EXPECT_TRUE(item->SetShortCut(32882));
    EXPECT_EQ(item->GetShortCut(), 32882);
    EXPECT_EQ(search->actions().at(4)->shortcut(), QKeySequence(QStringLiteral("Alt+F3")));
    auto line = parent->InsertItem(5, "-", "TrovixLine", "", 0, 0, 0, mfEnabled | mfVisible, nullptr);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetCaption(), "-");
    EXPECT_EQ(captions(search->actions()).at(5), "-");

    // Alt+F3 in the code editor window reaches the main menu's item.
    h.window.show();
    TEditPage *page = h.window.OpenSource(QString::fromStdString(h.src("Main.pas")));
    ASSERT_NE(page, nullptr);
    QApplication::setActiveWindow(h.window.EditWindow());
    QTest::keyClick(page->Memo(), Qt::Key_F3, Qt::AltModifier);
    EXPECT_EQ(clicks, std::vector<std::string>({"TrovixItem"}));

    // The host removes what experts inserted; an interface left over is harmless.
    h.window.Menu().DropInsertedFrom(0);
    EXPECT_EQ(search->actions().size(), 5);
    EXPECT_EQ(item->GetIndex(), -1);
    EXPECT_FALSE(item->SetShortCut(1));
}

TEST(IdeHost, CodeEditorWindowOpensOnTheScreen)
{
    Host h;
    const QRect area = h.window.screen()->availableGeometry();
    // The main window low on the screen: below it there is no room.
    h.window.move(area.left() + 20, area.bottom() - h.window.height() - 10);
    h.window.show();
    ASSERT_NE(h.window.OpenSource(QString::fromStdString(h.src("Main.pas"))), nullptr);
    const QWidget *editor = h.window.EditWindow();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(area.contains(editor->frameGeometry()))
        << editor->frameGeometry().y() << " + " << editor->frameGeometry().height() << " in " << area.height();
}

TEST(IdeHost, ProjectUnitsAndManager)
{
    Host h;
    ASSERT_TRUE(h.window.OpenProject(QString::fromStdString(h.src("Demo.dpr"))));
    std::vector<std::string> seen;
    EXPECT_TRUE(h.services.EnumProjectUnits([&](const std::string &file, const std::string &unit,
                                                const std::string &form) {
        seen.push_back(file + "|" + unit + "|" + form);
        return true;
    }));
    EXPECT_EQ(seen, std::vector<std::string>({h.src("Main.pas") + "|Main|frmMain", h.src("util.pas") + "|Util|"}));
    EXPECT_EQ(h.window.ProjectManager()->topLevelItemCount(), 2);
    EXPECT_EQ(h.window.windowTitle(), "idehost - Delphi 3.0 - Demo");

    // Activating a unit opens it in the code editor.
    QTreeWidgetItem *util = h.window.ProjectManager()->topLevelItem(1);
    Q_EMIT h.window.ProjectManager()->itemActivated(util, 0);
    EXPECT_TRUE(h.services.IsFileOpen(h.src("util.pas")));
    EXPECT_EQ(h.services.GetCurrentFile(), h.src("util.pas"));

    h.window.CloseProject();
    seen.clear();
    h.services.EnumProjectUnits([&](const std::string &file, const std::string &, const std::string &) {
        seen.push_back(file);
        return true;
    });
    EXPECT_TRUE(seen.empty());

    // A project that cannot be read is reported.
    h.dialogs.answerMessage(mrOk);
    EXPECT_FALSE(h.window.OpenProject(QString::fromStdString(h.src("none.dpr"))));
    EXPECT_EQ(h.dialogs.last().message.text, QString::fromStdString("Cannot open file " + h.src("none.dpr")));
}

TEST(IdeHost, BuffersReadAsTheIdesFromAnyThread)
{
    Host h;
    EXPECT_EQ(h.services.GetCurrentFile(), "");
    EXPECT_EQ(h.services.GetModuleInterface(h.src("Main.pas")), nullptr);
    EXPECT_EQ(editWindowCount(), 0);

    ASSERT_TRUE(h.services.OpenFile(h.src("Main.pas")));
    EXPECT_EQ(editWindowCount(), 1);
    EXPECT_EQ(h.services.GetCurrentFile(), h.src("Main.pas"));
    EXPECT_TRUE(h.services.IsFileOpen(h.src("../src/Main.pas"))); // one file, one name
    // LF on disk, CR LF in the buffer.
    EXPECT_EQ(readBuffer(h.services, h.src("Main.pas")),
              "unit Main;\r\ninterface\r\nvar Form1: TForm;\r\nimplementation\r\nend.\r\n");

    // An edit is seen at once, in the main thread and in another.
    TEditPage *page = h.window.EditWindow()->CurrentPage();
    page->Memo()->setCaretOffset(0);
    page->Memo()->insertText("{x}");
    EXPECT_EQ(readBuffer(h.services, h.src("Main.pas")).substr(0, 16), "{x}unit Main;\r\ni");
    page->Memo()->insertText("{y}");
    std::string fromThread;
    inThread([&] { fromThread = readBuffer(h.services, h.src("Main.pas")); });
    EXPECT_EQ(fromThread.substr(0, 9), "{x}{y}uni");

    // Positions: SetPos places the caret, GetPos reads it back, 1-based.
    auto view = h.services.GetModuleInterface(h.src("Main.pas"))->GetEditorInterface()->GetView(0);
    ASSERT_TRUE(view);
    view->SetPos(0, {5, 3});
    const TEditPos pos = view->GetPos(0);
    EXPECT_EQ(pos.Col, 5);
    EXPECT_EQ(pos.Line, 3);
    EXPECT_EQ(page->Memo()->selText(), "");
    EXPECT_EQ(page->Memo()->caretOffset(), int64_t(std::string("{x}{y}unit Main;\r\ninterface\r\n").size() + 4));
    // From another thread the change is posted to the main thread.
    std::thread([&] { view->SetPos(0, {1, 2}); }).join();
    EXPECT_EQ(view->GetPos(0).Line, 3);
    QApplication::processEvents();
    EXPECT_EQ(view->GetPos(0).Line, 2);

    // Closing the file: the window goes, interfaces still held read nothing.
    auto editor = h.services.GetModuleInterface(h.src("Main.pas"))->GetEditorInterface();
    page->Memo()->setModified(false);
    ASSERT_TRUE(h.window.EditWindow()->ClosePage(page));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editWindowCount(), 0);
    EXPECT_EQ(h.services.GetCurrentFile(), "");
    EXPECT_FALSE(h.services.IsFileOpen(h.src("Main.pas")));
    EXPECT_EQ(editor->GetViewCount(), 0);
    char c;
    EXPECT_EQ(editor->CreateReader()->GetText(0, &c, 1), 0);
}

// A reader reads the document as it was when the reader was created, however
// it is edited meanwhile: a search never sees half of one version and half of
// another.
TEST(IdeHost, ReaderSeesOneVersionWhileTheDocumentChanges)
{
    Host h;
    ASSERT_TRUE(h.services.OpenFile(h.src("Main.pas")));
    TEditPage *page = h.window.EditWindow()->CurrentPage();
    ASSERT_NE(page, nullptr);
    const std::string base = "unit Main;\r\ninterface\r\nvar Form1: TForm;\r\nimplementation\r\nend.\r\n";
    auto editor = h.services.GetModuleInterface(h.src("Main.pas"))->GetEditorInterface();

    // Read in another thread block by block; an edit lands after the first
    // block, and the event loop turns before the rest is read.
    auto reader = editor->CreateReader();
    std::atomic<int> stage{0};
    std::string read;
    std::thread t([&] {
        char block[7];
        int offset = 0;
        for (int got; (got = reader->GetText(offset, block, sizeof block)) > 0; offset += got) {
            read.append(block, size_t(got));
            if (stage == 0) {
                stage = 1;
                while (stage != 2)
                    std::this_thread::yield();
            }
        }
    });
    while (stage != 1)
        std::this_thread::yield();
    page->Memo()->setCaretOffset(0);
    page->Memo()->insertText("{edited}");
    QApplication::processEvents();
    stage = 2;
    t.join();
    EXPECT_EQ(read, base);
    EXPECT_EQ(readBuffer(h.services, h.src("Main.pas")), "{edited}" + base);

    // Readers made in another thread while the document keeps changing: each
    // reads one whole version. Version k starts with "{k}...{1}".
    std::set<std::string> versions{"{edited}" + base};
    std::string prefix;
    for (int k = 1; k <= 150; ++k) {
        prefix = "{" + std::to_string(k) + "}" + prefix;
        versions.insert(prefix + "{edited}" + base);
    }
    std::atomic<bool> editing{true}, searched{false};
    std::vector<std::string> seen; // the searcher's until it has searched
    std::thread searcher([&] {
        while (editing || seen.empty()) {
            auto r = h.services.GetModuleInterface(h.src("Main.pas"))->GetEditorInterface()->CreateReader();
            std::string text;
            char block[5];
            for (int got, offset = 0; (got = r->GetText(offset, block, sizeof block)) > 0; offset += got) {
                text.append(block, size_t(got));
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
            seen.push_back(std::move(text));
        }
        searched = true;
    });
    for (int k = 1; k <= 150; ++k) {
        page->Memo()->setCaretOffset(0);
        page->Memo()->insertText("{" + std::to_string(k) + "}");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    editing = false;
    while (!searched)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    searcher.join();
    ASSERT_FALSE(seen.empty());
    for (const std::string &text : seen)
        EXPECT_TRUE(versions.count(text)) << "a mixed read: " << text.substr(0, 80);
}

TEST(IdeHost, SaveKeepsLineEndsAndPromptsForChanges)
{
    Host h;
    TEditPage *page = h.window.OpenSource(QString::fromStdString(h.src("Main.pas")));
    ASSERT_NE(page, nullptr);
    TEditWindow *w = h.window.EditWindow();
    page->Memo()->setCaretOffset(0);
    page->Memo()->insertText("// top\r\n");
    EXPECT_EQ(w->Tabs()->tabText(0), "Main.pas *");

    // Cancel keeps the page; Yes saves with the file's own LF line ends.
    h.dialogs.answerMessage(mrCancel);
    EXPECT_FALSE(w->ClosePage(page));
    EXPECT_EQ(h.dialogs.last().message.text, "Save changes to Main.pas?");
    EXPECT_EQ(h.dialogs.last().message.buttons, mbYesNoCancel);
    EXPECT_EQ(w->Pages().size(), 1);
    h.dialogs.answerMessage(mrYes);
    EXPECT_TRUE(w->ClosePage(page));
    EXPECT_EQ(readAll(h.src("Main.pas")), "// top\nunit Main;\ninterface\nvar Form1: TForm;\nimplementation\nend.\n");

    // No throws the change away; a CR LF file stays CR LF.
    page = h.window.OpenSource(QString::fromStdString(h.src("util.pas")));
    page->Memo()->insertText("x");
    h.dialogs.answerMessage(mrNo);
    ASSERT_TRUE(h.window.EditWindow()->ClosePage(page));
    EXPECT_EQ(readAll(h.src("util.pas")), "unit Util;\r\nend.");
    page = h.window.OpenSource(QString::fromStdString(h.src("util.pas")));
    page->Memo()->setCaretOffset(page->Memo()->memoText().textLength());
    page->Memo()->insertText("\r\n");
    ASSERT_TRUE(h.window.EditWindow()->Save(page));
    EXPECT_EQ(readAll(h.src("util.pas")), "unit Util;\r\nend.\r\n");

    // A file that cannot be opened is reported and opens no window.
    h.window.EditWindow()->ClosePage(page);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    h.dialogs.answerMessage(mrOk);
    EXPECT_EQ(h.window.OpenSource(QString::fromStdString(h.src("none.pas"))), nullptr);
    EXPECT_EQ(h.dialogs.last().message.text, QString::fromStdString("Cannot open file " + h.src("none.pas")));
    EXPECT_EQ(editWindowCount(), 0);
    EXPECT_TRUE(h.dialogs.unexpected().empty());
}

TEST(IdeHost, FirstStartWritesRootDir)
{
    TempDir dir;
    ::setenv("TOOLBOX_REGISTRY_ROOT", dir.file("registry").c_str(), 1);
    EXPECT_EQ(EnsureIdeInstalled(3, dir.file("ide3")), dir.file("ide3"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("ide3/BIN")));
    toolbox::Registry lm(toolbox::RegistryHive::LocalMachine);
    ASSERT_TRUE(lm.openKey("\\SOFTWARE\\Borland\\Delphi\\3.0", false));
    EXPECT_EQ(lm.readString("RootDir"), dir.file("ide3"));
    // An installed IDE keeps its folder.
    EXPECT_EQ(EnsureIdeInstalled(3, dir.file("other")), dir.file("ide3"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("other")));
    EXPECT_FALSE(lm.keyExists("\\SOFTWARE\\Borland\\Delphi\\2.0"));
    ::unsetenv("TOOLBOX_REGISTRY_ROOT");
}
