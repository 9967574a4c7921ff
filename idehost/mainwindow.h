#pragma once
// idehost's main window: the main menu (File, Edit, Search, View, Project,
// Help), the project manager pane, the code editor window it opens, the tool
// services over them and the experts it loads.
#include "editbuffer.h"
#include "editwindow.h"
#include "expertloader.h"
#include "menuintf.h"
#include "toolservices.h"

#include "toolbox/ui/dialogs.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace idehost {

// The IDE's installation folder under the local-machine IDE key: written at
// first start when the key is missing, with its BIN folder, as the IDE's
// installer would. Returns "RootDir".
std::string EnsureIdeInstalled(int ideVersion, const std::string &defaultRootDir);
// $XDG_DATA_HOME/toolbox/idehost/<2.0|3.0> (default ~/.local/share/...).
std::string DefaultRootDir(int ideVersion);

class TIdeMainWindow : public QMainWindow, public THostWindows {
    Q_OBJECT
public:
    TIdeMainWindow(toolbox::ui::Dialogs &dialogs, int ideVersion, QWidget *parent = nullptr);
    ~TIdeMainWindow() override;

    int IdeVersion() const { return Version; }
    THostToolServices &Services() { return *ToolServices; }
    THostFiles &Files() { return HostFiles; }
    THostMenu &Menu() { return HostMenu; }
    TExpertLoader &Loader() { return *Experts; }
    // Loads the experts of the registry; failures are reported and skipped.
    std::vector<TLoadResult> LoadExperts();
    // Releases the experts and closes their libraries; also done on destruction.
    void ReleaseExperts();

    TEditWindow *EditWindow() const { return EditWin.data(); }
    TEditPage *OpenSource(const QString &fileName);
    bool OpenProject(const QString &projectFile);
    bool CloseProject();
    QString ProjectFile() const { return Project; }
    QTreeWidget *ProjectManager() const { return tvProject; }
    QAction *Action(const char *name) const;

    // THostWindows
    QWidget *MainWindow() override { return this; }
    bool OpenSourceFile(const std::string &fileName) override;
    void ShowSourcePage(const std::string &fileName) override;
    void SetEditPos(const std::string &fileName, int index, toolbox::ide::TEditPos pos) override;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void CreateMenus();
    TEditWindow *EnsureEditWindow();
    void UpdateActions();
    void UpdateTitle();
    void FileOpenExecute();
    void FileOpenProjectExecute();
    void ProjectItemActivated(QTreeWidgetItem *item);
    template <typename F>
    void WithPage(F f);

    toolbox::ui::Dialogs &DialogsRef;
    int Version;
    THostFiles HostFiles;
    THostMenu HostMenu;
    std::unique_ptr<THostToolServices> ToolServices;
    std::unique_ptr<TExpertLoader> Experts;
    QPointer<TEditWindow> EditWin;
    QTreeWidget *tvProject;
    QString Project;
};

} // namespace idehost
