#pragma once
// The search window: the request controls, the result tree, the status bar,
// and the expert's settings file, which it holds open from creation to
// destruction. It is created once by the expert, hidden by Close and by its
// close box, and destroyed with the expert; destroying it stops and joins a
// running search, so no thread outlives it.
#include "trovix/bufsrch.h"
#include "trovix/searchthread.h"

#include "toolbox/inifile.h"

#include <QPointer>
#include <QTreeView>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QStatusBar;
class QToolButton;

namespace toolbox::ui {
class Dialogs;
}
namespace toolbox::ide {
class TIToolServices;
}

namespace trovix {

class TPropForm;
class TResultModel;

// The result tree: a top-level node per file, a child per matching line.
// Character keys never reach the view's incremental search; the space bar
// opens or toggles the selected node.
class TResultTree : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;
    void keyboardSearch(const QString &) override {}

Q_SIGNALS:
    void spacePressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// What the expert gives its search window.
struct TSourceExptFormEnv {
    toolbox::ide::TIToolServices *ToolServices = nullptr; // null: results cannot be opened
    int IdeVersion = 3;                                   // 2: "trovix2.ini", 3: "trovix3.ini"
    toolbox::ui::Dialogs *Dialogs = nullptr;              // null: toolbox::ui::defaultDialogs()
    std::string WindowsDirectory;                         // empty: toolbox::windowsDirectory()
    std::function<void(uint16_t)> SetShortcut;            // the expert's SetShortcut; may throw
    std::function<uint16_t()> Shortcut;                   // the expert's current shortcut
    const toolbox::Clock *Clock = nullptr;                // the search's clock; null: the system's
};

// Name of the settings file for an IDE version: "trovix2.ini" or "trovix3.ini".
std::string SettingsFileName(int ideVersion);

class TSourceExptForm : public QWidget, public TSearchResultView {
    Q_OBJECT
public:
    // owner: the IDE's main window (or null); the window stays a top-level window.
    TSourceExptForm(QWidget *owner, TSourceExptFormEnv env);
    ~TSourceExptForm() override;

    // The open settings file. The expert reads and writes "Options"/"Shortcut"
    // through it; TPropForm keeps its "Aliases" section there.
    toolbox::IniFile &Settings() { return *IniFile; }

    // Preferences (the properties dialog edits them).
    bool GetEditStr = true;
    bool ExpandList = false;
    bool AutoUpdate = true;
    std::string DefaultExts = "pas;dpr;inc";

    // The expert's ShowSearchWindow/Execute: puts a text into the search box,
    // and shows the window in front with the search box active.
    void SetSearchText(const QString &text);
    void ShowAndRaise();
    // The expert's current shortcut (0 when the expert gave no way to ask).
    uint16_t CurrentShortcut() const;

    // Where the window and its dialogs ask the user.
    toolbox::ui::Dialogs &UserDialogs() const { return DialogsRef; }

    // Set by TPropForm for its lifetime.
    TPropForm *PropForm = nullptr;

    void EnableSearchControls(bool on);
    void AddToHistory(QComboBox *combo);
    void SearchBtnClick();
    void SearchDone();
    void CloseBtnClick();
    void PropBtnClick();
    void About1Click();
    void btnBrowseClick();
    void cbSearchProjectClick();
    void OpenAtMatch();
    // The file a node belongs to: the path of its file node.
    QString FileOfNode(const QModelIndex &node) const;
    // Image of a node: 0 expanded file, 1 collapsed file, 2 line.
    int TVGetImageIndex(const QModelIndex &node) const;
    void TVKeyPress(); // the space bar
    void Expand1Click();
    void ExpandAll1Click();
    void Collapse1Click();
    void CollapseAll1Click();
    // Opens GlobalPopup at a screen point, as if on `component`.
    void PopupAt(QWidget *component, const QPoint &globalPos);

    // The running search thread, or null.
    TSearchThread *SearchThread() const { return Thread.data(); }
    // From the start of a search to its SearchDone: Close then cancels, and
    // no second search starts in this window.
    bool IsSearching() const { return Searching; }
    QString StatusBarText() const;
    QAbstractItemModel *ResultModel() const;

    // Components, named as in the design.
    QWidget *Panel2 = nullptr;
    QLabel *lSearchText = nullptr;
    QComboBox *cbText = nullptr;
    QLabel *lFileSpec = nullptr;
    QComboBox *cbFileList = nullptr;
    QToolButton *btnBrowse = nullptr;
    QPushButton *SearchBtn = nullptr;
    QPushButton *CloseBtn = nullptr;
    QPushButton *PropBtn = nullptr;
    QWidget *Panel1 = nullptr;
    QGroupBox *gbOptions = nullptr;
    QCheckBox *cbCase = nullptr;
    QCheckBox *cbWord = nullptr;
    QCheckBox *cbSubDirs = nullptr;
    QCheckBox *cbExpressions = nullptr;
    QCheckBox *cbSearchProject = nullptr;
    QGroupBox *gbOutput = nullptr;
    QCheckBox *cbLineNos = nullptr;
    QCheckBox *cbFilenamesOnly = nullptr;
    QLabel *Label4 = nullptr;
    TResultTree *TV = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QMenu *GlobalPopup = nullptr;
    QAction *Expand1 = nullptr;
    QAction *ExpandAll1 = nullptr;
    QAction *Collapse1 = nullptr;
    QAction *CollapseAll1 = nullptr;
    QAction *CodeEditor1 = nullptr;
    QAction *Properties1 = nullptr;
    QAction *About1 = nullptr;
    QAction *Separator1 = nullptr;
    QAction *Separator2 = nullptr;

    // The eleven lines of the expressions help, joined by CR LF; the last
    // names the read-me file shipped for the IDE version.
    static QString ExpressionsHelpText(int ideVersion);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CreateComponents();
    void SetTexts();
    void Connect();
    void FormCreate();
    void FormDestroy();
    void FormResize();
    void StopSearch();
    // After a modal dialog: the search window active again, with the focus
    // where it was (the window manager gives it to the owner, the IDE).
    void ReturnFocus(QWidget *previous);
    void PopupOpening();
    void SetStatus(const QString &text);
    std::string FileNameOfNode(const QModelIndex &node) const;
    // The six check boxes kept in "Options", with their keys.
    std::vector<std::pair<QCheckBox *, const char *>> OptionBoxes() const;

    // TSearchResultView: the engine feeds the tree and the status bar.
    void BeginUpdate() override;
    void EndUpdate() override;
    int AddFileNode(const TSearchResult &entry) override;
    void AddLineNode(int fileNode, const TSearchResult &entry) override;
    void SelectNode(int node) override;
    void ExpandNode(int node) override;
    void ExpandAll() override;
    std::string StatusText() const override;
    void SetStatusText(const std::string &text) override;
    void ShowError(const std::string &text) override;

    TSourceExptFormEnv Env;
    toolbox::ui::Dialogs &DialogsRef;
    std::unique_ptr<toolbox::IniFile> IniFile;
    TResultModel *Model = nullptr;
    QPointer<TSearchThread> Thread;
    bool Searching = false;
    QWidget *PopupComponent = nullptr;
    QLabel *StatusPanel = nullptr;
    int UpdateDepth = 0;
};

} // namespace trovix
