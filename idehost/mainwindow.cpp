/*
 * Builds the main IDE window: a project tree of units, a menu bar whose items drive the code
 * editor, and the hooks the tool services call to open, show and position source pages. The window
 * owns the tool services and the expert loader, which share HostFiles and HostMenu. Experts load
 * on request and are released, with host waits abandoned around their shutdown, before the window
 * goes. The code editor window is made on first need and deleted when its last page closes.
 * UpdateActions enables the editor items only while that window exists, and the project items only
 * while a project is open.
 */
#include "mainwindow.h"

#include "localnames.h"
#include "project.h"

#include "toolbox/memo/plusmemo.h"
#include "toolbox/paths.h"
#include "toolbox/registry.h"
#include "toolbox/ui/screenfit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>

using namespace toolbox::ui;

namespace idehost {

namespace {

} // namespace

// The base is XDG_DATA_HOME, else HOME plus /.local/share, else /tmp; a variable that is set but
// empty counts as unset. For example, HOME set to /h with version 2 gives
// /h/.local/share/toolbox/idehost/2.0.
std::string DefaultRootDir(int ideVersion)
{
    std::string base;
    if (const char *x = std::getenv("XDG_DATA_HOME"); x && *x)
        base = x;
    else if (const char *h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.local/share";
    else
        base = "/tmp";
    return base + "/toolbox/idehost/" + (ideVersion == 2 ? "2.0" : "3.0");
}

std::string EnsureIdeInstalled(int ideVersion, const std::string &defaultRootDir)
{
    toolbox::Registry machine(toolbox::RegistryHive::LocalMachine);
    // An existing machine key wins: its root-dir value is returned, or an empty string when
    // readString gives none, and nothing is created.
    if (machine.openKey(toolbox::ide::IdeKey(ideVersion), false))
        return machine.readString(toolbox::ide::RootDirValue).value_or(std::string());
    // Otherwise the key is created with the default root, and the BIN folder under that root is
    // made.
    machine.openKey(toolbox::ide::IdeKey(ideVersion), true);
    machine.writeString(toolbox::ide::RootDirValue, defaultRootDir);
    std::error_code ignored; // a folder that cannot be made shows when the installer copies
    std::filesystem::create_directories(defaultRootDir + "/BIN", ignored);
    return defaultRootDir;
}

// Any version other than 2 plays 3. The tool services and the loader are built before the widgets,
// with the loader using those services and the same host menu.
TIdeMainWindow::TIdeMainWindow(Dialogs &dialogs, int ideVersion, QWidget *parent)
    : QMainWindow(parent), DialogsRef(dialogs), Version(ideVersion == 2 ? 2 : 3), HostMenu(menuBar())
{
    setObjectName(QStringLiteral("AppBuilder"));
    ToolServices = std::make_unique<THostToolServices>(HostFiles, HostMenu, *this, this);
    Experts = std::make_unique<TExpertLoader>(*ToolServices, HostMenu, Version, DialogsRef, this);

    tvProject = new QTreeWidget(this);
    tvProject->setObjectName(QStringLiteral("tvProject"));
    tvProject->setHeaderLabels({QStringLiteral("Unit"), QStringLiteral("Form"), QStringLiteral("Path")});
    tvProject->setRootIsDecorated(false);
    tvProject->setUniformRowHeights(true);
    tvProject->header()->setStretchLastSection(true);
    tvProject->setColumnWidth(0, 160);
    tvProject->setColumnWidth(1, 110);
    setCentralWidget(tvProject);
    connect(tvProject, &QTreeWidget::itemActivated, this, &TIdeMainWindow::ProjectItemActivated);

    CreateMenus();
    statusBar();
    resize(640, 360);
    UpdateTitle();
    UpdateActions();
}

TIdeMainWindow::~TIdeMainWindow()
{
    // The experts' windows belong to this window: they go while it stands.
    ReleaseExperts();
    // The editor window is deleted after the experts are released; the pointer is null when the
    // window was never made or has already gone, and deleting null does nothing.
    delete EditWin.data();
}

std::vector<TLoadResult> TIdeMainWindow::LoadExperts() { return Experts->LoadFromRegistry(); }

void TIdeMainWindow::ReleaseExperts()
{
    // An expert's search thread may wait for a snapshot while the expert,
    // in this thread, waits for the search to end.
    HostFiles.AbandonWaits(true);
    // Shutdown runs between the two AbandonWaits calls, so host waits are abandoned only while the
    // experts are torn down.
    Experts->Shutdown();
    HostFiles.AbandonWaits(false);
}

QAction *TIdeMainWindow::Action(const char *name) const { return findChild<QAction *>(QLatin1String(name)); }

void TIdeMainWindow::CreateMenus()
{
    // One menu entry: a caption of "-" makes a separator, and a null run leaves a non-separator
    // item disabled.
    struct Item {
        const char *name;
        const char *caption;
        QKeySequence key;
        const char *hint;
        std::function<void()> run;
        bool editKeys = false; // the memo handles these keys itself
    };
    // page wraps an action so it runs only with the editor's current page, and edit wraps it so it
    // runs only while the editor window exists; either wrapper does nothing otherwise.
    auto page = [this](auto f) { return [this, f] { WithPage(f); }; };
    auto edit = [this](auto f) {
        return [this, f] {
            if (TEditWindow *w = EditWindow())
                f(w);
        };
    };
    using P = TEditPage *;
    using W = TEditWindow *;
    const QKeySequence none;
    const std::vector<std::pair<std::pair<const char *, const char *>, std::vector<Item>>> menus = {
        {{"FileMenu", "&File"},
         {{"FileOpenItem", "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O), "Open a file", [this] { FileOpenExecute(); }},
          {"FileOpenProjectItem", "Open &Project...", QKeySequence(Qt::CTRL | Qt::Key_F11), "Open a project",
           [this] { FileOpenProjectExecute(); }},
          {"N1", "-", none, "", nullptr},
          {"FileSaveItem", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), "Save the current file",
           page([this](P p) { EditWindow()->Save(p); })},
          {"FileSaveAsItem", "Save &As...", none, "Save the current file under another name",
           page([this](P p) { EditWindow()->SaveAs(p); })},
          {"FileSaveAllItem", "Save A&ll", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "Save every modified file",
           edit([](W w) {
               // Stops at the first save that fails or is cancelled, leaving later modified pages
               // unsaved.
               for (P p : w->Pages())
                   if (p->Modified() && !w->Save(p))
                       return;
           })},
          {"N2", "-", none, "", nullptr},
          {"FileCloseItem", "&Close", QKeySequence(Qt::CTRL | Qt::Key_F4), "Close the current file",
           page([this](P p) { EditWindow()->ClosePage(p); })},
          {"FileCloseAllItem", "Clos&e All", none, "Close every file and the project",
           [this] {
               // The project closes only when there is no editor or every page closed; a cancel
               // keeps both the pages and the project.
               if (!EditWindow() || EditWindow()->CloseAll())
                   CloseProject();
           }},
          {"N3", "-", none, "", nullptr},
          {"FileExitItem", "E&xit", none, "Leave idehost", [this] { close(); }}}},
        {{"EditMenu", "&Edit"},
         {{"EditUndoItem", "&Undo", QKeySequence::Undo, "", page([](P p) { p->Memo()->undo(); }), true},
          {"EditRedoItem", "&Redo", QKeySequence::Redo, "", page([](P p) { p->Memo()->redo(); }), true},
          {"N4", "-", none, "", nullptr},
          {"EditCutItem", "Cu&t", QKeySequence::Cut, "", page([](P p) { p->Memo()->cutToClipboard(); }), true},
          {"EditCopyItem", "&Copy", QKeySequence::Copy, "", page([](P p) { p->Memo()->copyToClipboard(); }), true},
          {"EditPasteItem", "&Paste", QKeySequence::Paste, "", page([](P p) { p->Memo()->pasteFromClipboard(); }),
           true},
          {"N5", "-", none, "", nullptr},
          {"EditSelectAllItem", "Select &All", QKeySequence::SelectAll, "", page([](P p) { p->Memo()->selectAll(); }),
           true}}},
        {{"SearchMenu", "&Search"},
         {{"SearchFindItem", "&Find...", QKeySequence(Qt::CTRL | Qt::Key_F), "Find text in the current file",
           edit([](W w) { w->Find(); })},
          {"SearchReplaceItem", "&Replace...", QKeySequence(Qt::CTRL | Qt::Key_R), "", nullptr},
          {"SearchAgainItem", "&Search Again", QKeySequence(Qt::Key_F3), "Repeat the last search",
           edit([](W w) { w->SearchAgain(); })},
          {"SearchIncrementalItem", "&Incremental Search", QKeySequence(Qt::CTRL | Qt::Key_E),
           "Search as you type", edit([](W w) { w->IncrementalSearch(); })},
          {"SearchGoToItem", "&Go to Line Number...", QKeySequence(Qt::ALT | Qt::Key_G), "Move to a line",
           page([this](P p) {
               // The prompt starts from the caret's current line.
               QString line = QString::number(p->Buffer()->GetPos(0).Line);
               if (DialogsRef.inputQuery(EditWindow(), QStringLiteral("Go to Line Number"),
                                         QStringLiteral("Enter new line number"), line)) {
                   bool ok = false;
                   const int n = line.trimmed().toInt(&ok);
                   // SetPos index 0 moves the caret to column 1 of line n. Input that is not a
                   // positive integer leaves the caret where it was, and the view scrolls to the
                   // caret either way.
                   if (ok && n > 0)
                       p->SetPos(0, {1, n});
                   p->Memo()->scrollInView();
               }
           })}}},
        {{"ViewMenu", "&View"},
         {{"ViewPrjMgrItem", "&Project Manager", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F11),
           "Show the project's units",
           [this] {
               // Brings the main window forward and puts the focus in the project tree.
               show();
               raise();
               activateWindow();
               tvProject->setFocus();
           }},
          {"ViewEditorItem", "Code &Editor", QKeySequence(Qt::Key_F12), "Bring the code editor to the front",
           edit([](W w) {
               // The editor is brought forward only when it has a current page.
               if (P p = w->CurrentPage())
                   w->ShowPage(p);
           })}}},
        {{"ProjectMenu", "&Project"},
         {{"ProjectViewSourceItem", "&View Source", none, "Open the project file",
           [this] {
               if (!Project.isEmpty())
                   OpenSource(Project);
           }},
          {"ProjectReloadItem", "&Reload Units", none, "Read the project's uses clause again",
           [this] {
               // Reloading opens the same project file again, which rereads its units and refills
               // both the tree and HostFiles.
               if (!Project.isEmpty())
                   OpenProject(Project);
           }},
          {"ProjectCloseItem", "&Close Project", none, "Close the project", [this] { CloseProject(); }}}},
        {{"HelpMenu", "&Help"},
         {{"HelpAboutItem", "&About...", none, "",
           [this] {
               // The text names the version played and the experts key that is read for it.
               DialogsRef.message(this,
                                  QStringLiteral("idehost %1\n\nA small Object Pascal IDE. It plays Delphi %2.0 and "
                                                 "loads the experts named under\nHKEY_CURRENT_USER%3.")
                                      .arg(QApplication::applicationVersion())
                                      .arg(Version)
                                      .arg(QString::fromStdString(toolbox::ide::ExpertsKey(Version))),
                                  MsgDlgType::Information, mbOK, QStringLiteral("About idehost"));
           }}}},
    };
    // Each top-level menu gets object names from its head: the menu action takes the name as
    // given, and the popup takes it with "Popup" appended. Every item takes its own name, which is
    // how Action finds it.
    for (const auto &[head, items] : menus) {
        QMenu *menu = menuBar()->addMenu(QString::fromLatin1(head.second));
        menu->setObjectName(QString::fromLatin1(head.first) + QStringLiteral("Popup"));
        menu->menuAction()->setObjectName(QString::fromLatin1(head.first));
        for (const Item &it : items) {
            // A separator keeps no text: the menu would draw it beside the line.
            const bool separator = QLatin1String(it.caption) == QLatin1String("-");
            auto *a = new QAction(separator ? QString() : QString::fromLatin1(it.caption), menu);
            a->setObjectName(QString::fromLatin1(it.name));
            a->setSeparator(separator);
            a->setShortcut(it.key);
            // Edit keys are window shortcuts that fire only while the main window is active, so in
            // the editor window the memo gets these keys; every other shortcut works from any
            // window of the application.
            a->setShortcutContext(it.editKeys ? Qt::WindowShortcut : Qt::ApplicationShortcut);
            a->setStatusTip(QString::fromLatin1(it.hint));
            // Items with no action stay disabled; UpdateActions later enables or disables the
            // listed items by name.
            if (it.run)
                connect(a, &QAction::triggered, this, it.run);
            else if (!a->isSeparator())
                a->setEnabled(false);
            menu->addAction(a);
        }
    }
}

template <typename F>
void TIdeMainWindow::WithPage(F f)
{
    if (TEditWindow *w = EditWindow())
        if (TEditPage *p = w->CurrentPage())
            f(p);
}

TEditWindow *TIdeMainWindow::EnsureEditWindow()
{
    // Made on first use with this window as owner. When its last page closes, the window is
    // hidden, deleted later and forgotten, so the next open makes a new one.
    if (!EditWin) {
        EditWin = new TEditWindow(HostFiles, DialogsRef, this);
        connect(EditWin.data(), &TEditWindow::lastPageClosed, this, [this] {
            // No file, no code editor window: experts see the editor gone.
            if (TEditWindow *w = EditWin.data()) {
                w->hide();
                w->deleteLater();
                EditWin.clear();
            }
            UpdateActions();
        });
        // Below the main window, where the screen has room for it.
        if (QWidget *w = EditWin.data())
            toolbox::ui::placeOnScreen(w, QPoint(x() + 40, y() + frameGeometry().height() + 40),
                                       frameGeometry().size() - size());
    }
    return EditWin.data();
}

TEditPage *TIdeMainWindow::OpenSource(const QString &fileName)
{
    TEditWindow *w = EnsureEditWindow();
    TEditPage *page = w->OpenFile(fileName);
    // If opening failed and left the editor with no pages, the window is deleted at once and
    // forgotten rather than kept empty.
    if (w->Pages().isEmpty()) {
        delete w;
        EditWin.clear();
    }
    UpdateActions();
    return page;
}

bool TIdeMainWindow::OpenProject(const QString &projectFile)
{
    std::vector<TProjectUnit> units;
    try {
        // A project that cannot be read is reported, and the current project, tree and units stay
        // as they were.
        units = ReadProjectUnits(toLocal(projectFile));
    } catch (const toolbox::Exception &e) {
        DialogsRef.message(this, QString::fromStdString(e.message()), MsgDlgType::Error, mbOK);
        return false;
    }
    Project = QFileInfo(projectFile).absoluteFilePath();
    std::vector<THostFiles::Unit> list;
    tvProject->clear();
    for (const TProjectUnit &u : units) {
        auto *item = new QTreeWidgetItem(tvProject, {fromLocal(u.UnitName), fromLocal(u.FormName), fromLocal(u.FileName)});
        // The file name is kept in column 0's user data, so activating a row opens that file.
        item->setData(0, Qt::UserRole, fromLocal(u.FileName));
        list.push_back({u.FileName, u.UnitName, u.FormName});
    }
    // HostFiles gets the same units, so the tool services see the project's unit list.
    HostFiles.SetUnits(std::move(list));
    UpdateTitle();
    UpdateActions();
    return true;
}

bool TIdeMainWindow::CloseProject()
{
    // Always succeeds: it clears the project name, the tree and HostFiles' units.
    Project.clear();
    tvProject->clear();
    HostFiles.SetUnits({});
    UpdateTitle();
    UpdateActions();
    return true;
}

void TIdeMainWindow::ProjectItemActivated(QTreeWidgetItem *item)
{
    if (item)
        OpenSource(item->data(0, Qt::UserRole).toString());
}

void TIdeMainWindow::FileOpenExecute()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Open");
    request.filter = QStringLiteral("Pascal source (*.pas;*.pp;*.inc;*.dpr;*.lpr)|*.pas;*.pp;*.inc;*.dpr;*.lpr|"
                                    "All files (*)|*");
    request.fileMustExist = true;
    request.allowMultiSelect = true;
    if (!Project.isEmpty())
        request.initialDir = QFileInfo(Project).absolutePath();
    if (!DialogsRef.openFile(this, request))
        return;
    // A single selection may come back only in fileName, so the list falls back to it.
    const QStringList files = request.files.isEmpty() ? QStringList{request.fileName} : request.files;
    for (const QString &f : files)
        OpenSource(f);
}

void TIdeMainWindow::FileOpenProjectExecute()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Open Project");
    request.filter = QStringLiteral("Delphi project (*.dpr)|*.dpr|Lazarus project (*.lpr)|*.lpr|All files (*)|*");
    request.fileMustExist = true;
    if (DialogsRef.openFile(this, request))
        OpenProject(request.fileName);
}

// Names from the tool services arrive as local 8-bit strings; the result is true only when a page
// opened.
bool TIdeMainWindow::OpenSourceFile(const std::string &fileName) { return OpenSource(fromLocal(fileName)) != nullptr; }

void TIdeMainWindow::ShowSourcePage(const std::string &fileName)
{
    // The name is normalised as HostFiles does before the page lookup; a file with no open page is
    // ignored.
    if (TEditWindow *w = EditWindow())
        if (TEditPage *p = w->PageOf(fromLocal(THostFiles::Normalise(fileName))))
            w->ShowPage(p);
}

void TIdeMainWindow::SetEditPos(const std::string &fileName, int index, toolbox::ide::TEditPos pos)
{
    // Same lookup as ShowSourcePage; index and pos go to the page unchanged, and a file with no
    // open page is ignored.
    if (TEditWindow *w = EditWindow())
        if (TEditPage *p = w->PageOf(fromLocal(THostFiles::Normalise(fileName))))
            p->SetPos(index, pos);
}

void TIdeMainWindow::UpdateActions()
{
    const bool editor = EditWindow() != nullptr;
    for (const char *name : {"FileSaveItem", "FileSaveAsItem", "FileSaveAllItem", "FileCloseItem", "EditUndoItem",
                             "EditRedoItem", "EditCutItem", "EditCopyItem", "EditPasteItem", "EditSelectAllItem",
                             "SearchFindItem", "SearchAgainItem", "SearchIncrementalItem", "SearchGoToItem",
                             "ViewEditorItem"})
        if (QAction *a = Action(name))
            a->setEnabled(editor);
    for (const char *name : {"ProjectViewSourceItem", "ProjectReloadItem", "ProjectCloseItem"})
        if (QAction *a = Action(name))
            a->setEnabled(!Project.isEmpty());
}

void TIdeMainWindow::UpdateTitle()
{
    // For example, version 3 with project /p/demo.dpr gives "idehost - Delphi 3.0 - demo".
    QString title = QStringLiteral("idehost - Delphi %1.0").arg(Version);
    if (!Project.isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(Project).completeBaseName();
    setWindowTitle(title);
}

void TIdeMainWindow::closeEvent(QCloseEvent *e)
{
    // Closing is refused when the editor's CloseAll declines, for example when the user cancels or
    // a save fails.
    if (TEditWindow *w = EditWindow(); w && !w->CloseAll()) {
        e->ignore();
        return;
    }
    e->accept();
}

} // namespace idehost
