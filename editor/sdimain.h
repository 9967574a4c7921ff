#pragma once
// The editor's main window: one document in a memo with a line-number gutter,
// every command an action of one list, the prompts that guard unsaved changes,
// the recent-files list, the status panels and the settings kept in tessaro.ini.
#include "toolbox/highlight/oophilit.h"

#include "toolbox/clock.h"
#include "toolbox/memo/plusgutter.h"
#include "toolbox/memo/plusmemo.h"
#include "toolbox/exception.h"
#include "toolbox/ui/dialogs.h"
#include "toolbox/ui/finddialog.h"
#include "toolbox/ui/formstorage.h"
#include "toolbox/ui/idleactions.h"
#include "toolbox/ui/presetmessages.h"
#include "toolbox/ui/recentfiles.h"
#include "toolbox/ui/speedbar.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLocale;
class QLabel;
class QMenu;
class QStatusBar;
class QPrinter;

namespace toolbox {
class TPlusMemoPrinter;
}

namespace tessaro {

// "Cannot open file %s" / "Cannot create file %s".
class EFOpenError : public toolbox::Exception {
public:
    using Exception::Exception;
};
class EFCreateError : public toolbox::Exception {
public:
    using Exception::Exception;
};

// Memo options as the settings file writes them ("[pmoAutoIndent,...]").
QStringList memoOptionNames(toolbox::TPlusMemoOptions options);
toolbox::TPlusMemoOptions memoOptionsFromNames(const QStringList &names);
// A highlight class as the settings file writes it, and back (false: malformed).
QString highlightInfoToText(const toolbox::THighlightInfo &info);
bool highlightInfoFromText(const QString &text, toolbox::THighlightInfo &info);

// A comma between each group of three digits from the right; fixed, not the locale's.
QString GroupThousands(const QString &digits);

// The locale values the date, time and number insertions follow.
struct LocaleFormats {
    QString dateSeparator = QStringLiteral("/");
    QString longTimeFormat = QStringLiteral("h:mm:ss AP"); // QTime::toString format
    QChar decimalSeparator = QLatin1Char('.');
    static LocaleFormats system();
    // The values of a given locale; a locale whose short date has no
    // separator between its fields (C: "d MMM yyyy") gets "/".
    static LocaleFormats fromLocale(const QLocale &locale);
};

// Formats the Insert Date/Time text: "MM<sep>DD<sep>YYYY[ <long time>] ".
QString dateTimeText(const QDateTime &local, const LocaleFormats &formats);
// A calculator value as the general float format writes it (15 significant digits).
QString floatToText(double value, QChar decimalSeparator);

class TfrmEditor : public QMainWindow {
    Q_OBJECT
public:
    struct Services {
        toolbox::ui::Dialogs *dialogs = nullptr; // required
        const toolbox::Clock *clock = nullptr;   // default: the system clock
        LocaleFormats locale = LocaleFormats::system();
        QString iniFileName; // default: tessaro.ini in the program folder
    };

    TfrmEditor(const Services &services, const QStringList &arguments, QWidget *parent = nullptr);
    ~TfrmEditor() override;

    // ---- state -------------------------------------------------------------
    QString CurrentFileName;
    QString PromptVerb;
    QString OverwriteFileName;
    bool PrintCancelled = false;

    // ---- components ---------------------------------------------------------
    QStatusBar *sbrEditor = nullptr;
    QLabel *panels[5] = {};
    QLabel *pnlEncoding = nullptr; // the document's encoding, after the five panels
    toolbox::ui::SpeedBar *rxsbrEditor = nullptr;
    QWidget *pnlEditor = nullptr;
    toolbox::TPlusMemo *pmmoEditor = nullptr;
    toolbox::TPlusGutter *pgutEditor = nullptr;
    toolbox::TOOPHighlighter *oophltEditor = nullptr;
    QMenu *ppmuEditor = nullptr;
    QMenu *pmmoToolbar = nullptr;
    QMenu *Reopen1 = nullptr;
    QMenu *ReopenEncoding1 = nullptr; // File > Reopen with Encoding
    QAction *actReopenUtf8 = nullptr, *actReopenAnsi = nullptr;
    toolbox::ui::PresetMessages *msgsMain = nullptr;
    toolbox::ui::RecentFiles *rxmruRepon = nullptr;
    toolbox::ui::FormStorage *rxfrmstMainForm = nullptr;
    toolbox::ui::IdleActionUpdates *ActionList1 = nullptr;
    toolbox::ui::FindDialog *dlgfndEditorSearch = nullptr;
    toolbox::ui::FileDialogRequest OpenDialog;
    toolbox::ui::FileDialogRequest SaveDialog;
    // Printing: the memo printer, and the printer the print dialog sets up.
    toolbox::TPlusMemoPrinter *pmmopEditor = nullptr;
    QPrinter *pdlgEditor = nullptr;

    QAction *FileNew1, *FileOpen1, *FileSave1, *FileSaveAs1, *actFilePrint, *actCancelPrint, *FileExit1;
    QAction *actEditUndo, *actEditRedo, *EditCut1, *EditCopy1, *EditPaste1, *actEditDelete, *actEditSelectAll;
    QAction *actInsert, *actToolsInsertDateTime, *actEditFind, *actEditFindNext, *actEditGoToLine;
    QAction *actViewToolbar, *actViewStatusBar, *actViewGutter, *actViewFlatButtons, *actViewCustomizeToolbar;
    QAction *actViewDisplayOptions, *actEditTabStops, *actAutoIndent;
    QAction *actToolsCalculator, *actToolsASCIIChart, *HelpAbout1;

    enum Prompt { ModifiedNamedPrompt = 0, ModifiedUntitledPrompt = 1, OverwritePrompt = 2 };

    // ---- operations ------------------------------------------------------------
    toolbox::ui::ModalResult AskToSave(const QString &verb);
    bool SaveDocument();
    bool SaveDocumentAs();
    bool WriteDocument(const QString &fileName);
    bool OpenDocument(const QString &fileName);
    // Reads in the detected encoding, or in `encoding` when given.
    bool ReadDocument(const QString &fileName, std::optional<toolbox::TextEncoding> encoding = std::nullopt);
    // File > Reopen with Encoding: reads the file again in the chosen encoding
    // (after asking to save changes).
    bool ReopenWithEncoding(toolbox::TextEncoding encoding);
    void ShowEncoding();
    void ResetDocument();
    void ShowInsertMode();
    void ShowCaretPosition();
    void InsertAtCaret(const QString &text);

    // ---- handlers ----------------------------------------------------------------
    void FileNew1Execute();
    void FileOpen1Execute();
    void FileSave1Execute();
    void FileSaveAs1Execute();
    void FileExit1Execute();
    void rxmruReponClick(const QString &fileName);
    void pmmoEditorSelMove();
    void rxappevEditorHint(const QString &hint);
    bool FormClose(); // true: the window may close

    void actEditUndoExecute();
    void actEditRedoExecute();
    void EditCut1Execute();
    void EditCopy1Execute();
    void EditPaste1Execute();
    void actEditDeleteExecute();
    void actEditSelectAllExecute();
    void actInsertExecute();
    void actEditFindExecute();
    void dlgfndEditorSearchFind();
    void actEditFindNextExecute();
    // Asks for a line of the file (a paragraph: the gutter counts display
    // lines under word wrap) and puts the caret at its start.
    void actEditGoToLineExecute();
    void actToolsInsertDateTimeExecute();
    void actToolsCalculatorExecute();
    void actToolsASCIIChartExecute();
    void actEditTabStopsExecute();
    void actAutoIndentExecute();
    void actViewToolbarExecute();
    void actViewStatusBarExecute();
    void actViewGutterExecute();
    void actViewFlatButtonsExecute();
    void actViewCustomizeToolbarExecute();
    // Printing, display options and the about box (sdiprint.cpp).
    void actFilePrintExecute();
    void actCancelPrintExecute();
    void pmmopEditorFormatPrint();
    void pmmopEditorProgress(int pageIndex, int pageCount);
    void actViewDisplayOptionsExecute();
    void HelpAbout1Execute();

    // The application's title (taskbar text); always equal to the caption.
    QString applicationTitle() const { return m_applicationTitle; }
    // Shows the framework's error box for an exception that ended a command.
    void showException(const std::exception &e);
    // Runs a command; an exception it raises is shown and ends it.
    void runCommand(const std::function<void()> &command);
    // Every action, for the toolbar and for tests.
    QList<QAction *> actions() const { return m_actions; }
    double calculatorValue() const { return m_calculatorValue; }
    // Extension points of the windows that complete the editor (display options,
    // printing, about box): they replace the default handlers of these actions.
    void setCommand(QAction *action, std::function<void()> execute);
    void setSimpleStatusText(const QString &text); // empty: the five panels again

Q_SIGNALS:
    void caretMoved();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void FormCreate(const QStringList &arguments);
    QAction *makeAction(const char *name, const QString &caption, const QKeySequence &shortcut,
                        const QString &hint, void (TfrmEditor::*execute)());
    void createActions();
    void createMenus();
    void createToolbar();
    void createStatusBar();
    void registerUpdates();
    void registerStoredProperties();
    void registerHighlighterProperties();
    void createPrinting();
    void setCaption(const QString &caption);
    toolbox::ui::ModalResult prompt(Prompt which, const QStringList &values);

    toolbox::ui::Dialogs *m_dialogs;
    const toolbox::Clock *m_clock;
    LocaleFormats m_locale;
    QString m_applicationTitle;
    QList<QAction *> m_actions;
    bool m_restored = false;
    bool m_searched = false;
    bool m_clipboardHasText = false;
    double m_calculatorValue = 0;
    QString m_iniFileName;
    std::unique_ptr<toolbox::TOOPHighlighter> m_highlighter;
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace tessaro
