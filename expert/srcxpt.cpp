/*
 * Connects the search tool to the IDE. The exported entry function calls Init, which stores the
 * tool services and the IDE's main window and creates one TSourceExpert. The expert's constructor
 * inserts a menu item after the IDE's incremental search item, creates the search window and then
 * the properties dialog, and applies the saved shortcut. Destroy tears this down in reverse order
 * and clears the library-wide pointers. WordAtCaret reads the identifier under the editor caret so
 * the menu item can prefill the search text.
 */
#include "srcxpt.h"

#include "helphint.h"
#include "propfrm.h"
#include "srcxptform.h"

#include <QApplication>
#include <QWidget>

#include <cstring>

using namespace toolbox::ide;

namespace trovix {

// Library-wide pointers. Init and the expert's constructor set them, and Destroy clears them.
// Other code reaches the windows through them: SearchBtnClick, for example, expands aliases
// through PropForm.
TIToolServices *ToolServices = nullptr;
TSourceExpert *Expert = nullptr;
TSourceExptForm *SourceExptForm = nullptr;
TPropForm *PropForm = nullptr;

namespace {

// The owner of the expert's windows: the IDE's main window.
QPointer<QWidget> Application;
// Created by the first Init and kept through later calls, which find it already there. Deleted in
// Destroy.
THelpWindow *HelpWindow = nullptr;
// Passed to the search window as its dialogs. While it is null, the window falls back to the
// library's default Qt dialogs.
toolbox::ui::Dialogs *ExpertDialogs = nullptr;

constexpr uint16_t DefaultShortcut = 32882; // Alt+F3

// Only ASCII letters, digits and '_' count, so any byte of 128 or more ends a word.
bool isWordChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

void SetExpertDialogs(toolbox::ui::Dialogs *dialogs) { ExpertDialogs = dialogs; }

TSourceExpert::TSourceExpert()
{
    Expert = this;
    try {
        // Each step may fail. If the IDE's item or its parent is missing, FMenuItem stays empty
        // and the SetShortcut call below throws.
        if (auto mainMenu = ToolServices ? ToolServices->GetMainMenu() : nullptr)
            if (auto incremental = mainMenu->FindMenuItem("SearchIncrementalItem"))
                if (auto parent = incremental->GetParent())
                    FMenuItem = parent->InsertItem(incremental->GetIndex() + 1, "Trovi&x", "TrovixItem", "", 0, 0, 0,
                                                   mfEnabled | mfVisible,
                                                   [this](TIMenuItemIntf *sender) { ShowSearchWindow(sender); });
        // The main menu, the found item and its parent are released here.

        TSourceExptFormEnv env;
        env.ToolServices = ToolServices;
        env.IdeVersion = IdeVersion;
        env.Dialogs = ExpertDialogs;
        env.SetShortcut = [this](uint16_t shortcut) { SetShortcut(shortcut); };
        env.Shortcut = [this] { return FShortcut; };
        SourceExptForm = new TSourceExptForm(Application.data(), env);
        // Placed after the window exists because the shortcut is stored in the window's settings
        // file. It also needs FMenuItem. The stored integer is truncated to 16 bits.
        SetShortcut(uint16_t(SourceExptForm->Settings().readInteger("Options", "Shortcut", DefaultShortcut)));
        // Created after the search window, because it registers with that window and reads that
        // window's settings file.
        PropForm = new TPropForm(Application.data(), *SourceExptForm);
    } catch (...) {
        // Nothing was set up by the user yet, so no shortcut is written back. Destroy also clears
        // ToolServices, so a later Init may try again.
        Destroy(false);
        throw;
    }
}

TSourceExpert::~TSourceExpert() { Destroy(true); }

void TSourceExpert::Destroy(bool writeShortcut)
{
    FMenuItem.reset(); // the item itself stays in the IDE's menu
    if (writeShortcut && SourceExptForm) {
        try {
            SourceExptForm->Settings().writeInteger("Options", "Shortcut", FShortcut);
        } catch (const toolbox::Exception &) {
            // Nobody is left to tell at this point; the old value stays.
        }
    }
    // The properties dialog goes first. It writes its aliases into the search window's settings
    // file when destroyed, so that file must still exist.
    delete PropForm;
    PropForm = nullptr;
    delete SourceExptForm; // stops and joins a running search
    SourceExptForm = nullptr;
    delete HelpWindow;
    HelpWindow = nullptr;
    // Only clears the global if it still points at this expert.
    if (Expert == this)
        Expert = nullptr;
    // The library is about to go: a new entry may start afresh.
    ToolServices = nullptr;
}

int TSourceExpert::AddRef() { return ++RefCount; }

// The count starts at 1 for the reference handed to registerProc. The destructor is protected, so
// reaching zero here is the only way the expert is deleted.
int TSourceExpert::Release()
{
    const int n = --RefCount;
    if (n == 0)
        delete this;
    return n;
}

int TSourceExpert::GetVersion() { return IdeVersion; }
std::string TSourceExpert::GetName() { return "Trovix"; }
std::string TSourceExpert::GetAuthor() { throw EAbstractError(); }
std::string TSourceExpert::GetComment() { throw EAbstractError(); }
std::string TSourceExpert::GetPage() { throw EAbstractError(); }
void *TSourceExpert::GetGlyph() { throw EAbstractError(); }
TExpertStyle TSourceExpert::GetStyle() { return esAddIn; }

// Enabled only while some top-level widget's class inherits TEditWindow. Otherwise no state flags
// are set.
TExpertState TSourceExpert::GetState()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("TEditWindow"))
            return esEnabled;
    return 0;
}

std::string TSourceExpert::GetIDString() { return "Corvane.Trovix"; }
std::string TSourceExpert::GetMenuText() { throw EAbstractError(); }

void TSourceExpert::Execute()
{
    if (SourceExptForm)
        SourceExptForm->ShowAndRaise();
}

// Throws before storing the value, so FShortcut keeps the last shortcut that reached the menu
// item. PropBtnClick relies on this to reject the whole dialog.
void TSourceExpert::SetShortcut(uint16_t shortcut)
{
    if (!FMenuItem)
        throw toolbox::Exception("Unable to set shortcut");
    FMenuItem->SetShortCut(shortcut);
    FShortcut = shortcut;
}

void TSourceExpert::ShowSearchWindow(TIMenuItemIntf *)
{
    if (!SourceExptForm)
        return;
    // With the GetEditStr option on, the identifier at the caret replaces the search text. An
    // empty result leaves the old text in place.
    if (SourceExptForm->GetEditStr) {
        const std::string word = WordAtCaret();
        // Word characters are ASCII letters, digits and '_'.
        if (!word.empty())
            SourceExptForm->SetSearchText(QString::fromLatin1(word.data(), qsizetype(word.size())));
    }
    SourceExptForm->ShowAndRaise();
}

// Goes from the current file to its module, editor, first view and reader. Any missing link yields
// an empty string.
std::string WordAtCaret()
{
    if (!ToolServices)
        return {};
    auto module = ToolServices->GetModuleInterface(ToolServices->GetCurrentFile());
    if (!module)
        return {};
    auto editor = module->GetEditorInterface();
    if (!editor || editor->GetViewCount() == 0)
        return {};
    auto view = editor->GetView(0);
    if (!view)
        return {};
    // The caret comes back in the layout of this build's IDE version, with a 1-based line and
    // column.
    const TEditPos caret = toolbox::ide::toLayout<IdeVersion>(view->GetPos(0));
    const int column = caret.Col;
    const int line = caret.Line;
    auto reader = editor->CreateReader();
    if (!reader)
        return {};

    // The start of the line, counting carriage returns in blocks of 100.
    int offset = 0;
    int counter = 1;
    while (counter != line) {
        char block[100];
        std::memset(block, 0, sizeof block);
        reader->GetText(offset, block, int(sizeof block));
        int examined = 0;
        for (char c : block) {
            ++examined;
            if (c == 13)
                ++counter;
            else if (c == 0)
                return {}; // the buffer ended before the line
            if (counter == line)
                break;
        }
        offset += examined;
    }

    char text[512];
    std::memset(text, 0, sizeof text);
    reader->GetText(offset, text, int(sizeof text));
    // Past line 1 the text starts with the line feed after the carriage return.
    const int anchor = line > 1 ? column : column - 1;
    if (anchor < 0 || anchor >= int(sizeof text) || !isWordChar(text[anchor]))
        return {};
    int first = anchor, last = anchor;
    // Grows the word in both directions from the anchor, bounded by the 512-byte window.
    while (first > 0 && isWordChar(text[first - 1]))
        --first;
    while (last + 1 < int(sizeof text) && isWordChar(text[last + 1]))
        ++last;
    return std::string(text + first, size_t(last - first + 1));
}

namespace {

// Returns false, creating nothing, while an earlier entry is still active. The expert is handed to
// registerProc, and no terminate procedure is given.
bool Init(TIToolServices *toolServices, TExpertRegisterProc registerProc, TExpertTerminateProc *terminate)
{
    // The context help is there before anything else of the library, and
    // the second call finds it.
    if (!HelpWindow)
        HelpWindow = new THelpWindow;
    if (ToolServices)
        return false;
    ToolServices = toolServices;
    if (ToolServices)
        Application = ToolServices->GetParentHandle();
    if (terminate)
        *terminate = nullptr;
    auto *expert = new TSourceExpert;
    if (registerProc)
        registerProc(expert);
    return true;
}

} // namespace

} // namespace trovix

extern "C" {
#if TROVIX_IDE_VERSION == 2
// The exported name depends on the IDE version this library is built for.
bool INITEXPERT0016(TIToolServices *toolServices, TExpertRegisterProc registerProc, TExpertTerminateProc *terminate)
#else
bool INITEXPERT0017(TIToolServices *toolServices, TExpertRegisterProc registerProc, TExpertTerminateProc *terminate)
#endif
{
    return trovix::Init(toolServices, registerProc, terminate);
}
}

TOOLBOX_IDE_EXPORT_API_VERSION
