#pragma once
// The expert object and the library's entry into the IDE. The library is
// built once per IDE version (TROVIX_IDE_VERSION 2 or 3): TROVIX2.DLL exports
// INITEXPERT0016, TROVIX3.DLL INITEXPERT0017.
//
// Host and library share one C++ run time (libstdc++ in one process), so the
// strings, shared pointers and functions of the tool interfaces cross between
// them as they are; no shared memory manager is needed.
#include "toolbox/exception.h"
#include "toolbox/ide/toolsapi.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

#ifndef TROVIX_IDE_VERSION
#error "TROVIX_IDE_VERSION must be 2 or 3"
#endif

class QWidget;

namespace toolbox::ui {
class Dialogs;
}

namespace trovix {

class TSourceExptForm;
class TPropForm;
class THelpWindow;

constexpr int IdeVersion = TROVIX_IDE_VERSION;
static_assert(IdeVersion == 2 || IdeVersion == 3);
// The caret position as this build's IDE lays it out.
using TEditPos = toolbox::ide::TEditPosLayout<IdeVersion>::type;
static_assert(sizeof(TEditPos) == (IdeVersion == 2 ? 8 : 6));

// The run time's error for a call of an operation that is not implemented.
class EAbstractError : public toolbox::Exception {
public:
    EAbstractError() : Exception("Abstract Error") {}
};

class TSourceExpert : public toolbox::ide::TIExpert {
public:
    // Inserts the menu item, creates the windows and sets the shortcut. Throws
    // "Unable to set shortcut" when the menu item cannot be had; what was
    // built by then is destroyed again.
    TSourceExpert();

    int AddRef() override;
    int Release() override;
    int GetVersion() override;
    std::string GetName() override;
    std::string GetAuthor() override;  // abstract
    std::string GetComment() override; // abstract
    std::string GetPage() override;    // abstract
    void *GetGlyph() override;         // abstract
    toolbox::ide::TExpertStyle GetStyle() override;
    toolbox::ide::TExpertState GetState() override;
    std::string GetIDString() override;
    std::string GetMenuText() override; // abstract
    void Execute() override;

    void SetShortcut(uint16_t shortcut);
    uint16_t Shortcut() const { return FShortcut; }
    // The click method of the menu item.
    void ShowSearchWindow(toolbox::ide::TIMenuItemIntf *sender);
    toolbox::ide::TIMenuItemIntf *MenuItem() const { return FMenuItem.get(); }

protected:
    ~TSourceExpert() override;

private:
    void Destroy(bool writeShortcut);

    int RefCount = 1;
    std::shared_ptr<toolbox::ide::TIMenuItemIntf> FMenuItem;
    uint16_t FShortcut = 0;
};

// Library-wide state, one of each per loaded library.
extern toolbox::ide::TIToolServices *ToolServices;
extern TSourceExpert *Expert;
extern TSourceExptForm *SourceExptForm;
extern TPropForm *PropForm;

// The identifier at the caret of the IDE's current file, or empty.
std::string WordAtCaret();

// Where the expert's windows ask the user (null: the library's Qt dialogs).
// Tests that link the expert in set their scripted dialogs here.
void SetExpertDialogs(toolbox::ui::Dialogs *dialogs);

} // namespace trovix

extern "C" {
#if TROVIX_IDE_VERSION == 2
__attribute__((visibility("default"))) bool INITEXPERT0016(toolbox::ide::TIToolServices *toolServices,
                                                           toolbox::ide::TExpertRegisterProc registerProc,
                                                           toolbox::ide::TExpertTerminateProc *terminate);
#else
__attribute__((visibility("default"))) bool INITEXPERT0017(toolbox::ide::TIToolServices *toolServices,
                                                           toolbox::ide::TExpertRegisterProc registerProc,
                                                           toolbox::ide::TExpertTerminateProc *terminate);
#endif
}
