#pragma once
// The IDE's tool interfaces as the expert uses them. Interfaces are handed out
// as shared pointers: dropping the pointer is the release, so every interface
// obtained is released on every path, exceptions included.
//
// The search thread calls the file and editor operations from its own thread
// while the IDE's main thread runs, so implementations must be thread-safe.
//
// Host and expert library are built with one compiler and share one C++ run
// time (libstdc++ in the process), so strings, shared pointers and functions
// cross between them as they are: no shared memory manager is needed. What
// the library hands out (the expert, click functions, interfaces) runs code
// of the library, so the host drops all of it before it closes the library.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace toolbox::ide {

// Version of these interfaces. An expert library exports it (see
// TOOLBOX_IDE_EXPORT_API_VERSION) and the host refuses a library built against
// another one before it calls any of its C++ code.
constexpr int ToolsApiVersion = 1;

// Caret or scroll position in an editor view; both 1-based.
struct TEditPos {
    int16_t Col = 1;
    int32_t Line = 1;
};

// The position as each IDE version lays it out in memory: 2.0 pads the column
// to four bytes, 3.0 packs the record into six.
struct TEditPos2 {
    int16_t Col = 1;
    int32_t Line = 1;
};
#pragma pack(push, 1)
struct TEditPos3 {
    int16_t Col = 1;
    int32_t Line = 1;
};
#pragma pack(pop)
static_assert(sizeof(TEditPos2) == 8 && offsetof(TEditPos2, Line) == 4, "IDE 2.0 TEditPos: 8 bytes, line at 4");
static_assert(sizeof(TEditPos3) == 6 && offsetof(TEditPos3, Line) == 2, "IDE 3.0 TEditPos: 6 bytes, line at 2");

template <int IdeVersion>
struct TEditPosLayout;
template <>
struct TEditPosLayout<2> {
    using type = TEditPos2;
};
template <>
struct TEditPosLayout<3> {
    using type = TEditPos3;
};

template <int IdeVersion>
typename TEditPosLayout<IdeVersion>::type toLayout(TEditPos pos)
{
    typename TEditPosLayout<IdeVersion>::type out;
    out.Col = pos.Col;
    out.Line = pos.Line;
    return out;
}

class TIEditReader {
public:
    virtual ~TIEditReader() = default;
    // Copies up to count characters from the 0-based offset into buffer and
    // returns how many it copied.
    virtual int GetText(int position, char *buffer, int count) = 0;
};

class TIEditView {
public:
    virtual ~TIEditView() = default;
    virtual TEditPos GetPos(int index) = 0;
    // Index 1 scrolls the position to the top, 0 places the caret.
    virtual void SetPos(int index, TEditPos pos) = 0;
};

class TIEditorInterface {
public:
    virtual ~TIEditorInterface() = default;
    virtual int GetViewCount() = 0;
    virtual std::shared_ptr<TIEditView> GetView(int index) = 0;
    virtual std::shared_ptr<TIEditReader> CreateReader() = 0;
};

class TIModuleInterface {
public:
    virtual ~TIModuleInterface() = default;
    virtual std::shared_ptr<TIEditorInterface> GetEditorInterface() = 0;
    virtual bool ShowSource() = 0;
};

// Create-module flags used by the expert.
enum TCreateModuleFlag : uint16_t { cmShowSource = 0x0002, cmExisting = 0x0200 };

// Menu item flags, a set of bits: [mfEnabled, mfVisible] is 6.
enum TIMenuFlag : uint32_t {
    mfInvalid = 1u << 0,
    mfEnabled = 1u << 1,
    mfVisible = 1u << 2,
    mfChecked = 1u << 3,
    mfBreak = 1u << 4,
    mfBarBreak = 1u << 5,
    mfRadioItem = 1u << 6,
};
using TIMenuFlags = uint32_t;

class TIMenuItemIntf;
// The click method of a menu item; it receives the item clicked.
using TIMenuClickEvent = std::function<void(TIMenuItemIntf *sender)>;

// A menu item of the IDE. The interface may outlive the item: its operations
// then do nothing and answer as for a missing item.
class TIMenuItemIntf {
public:
    virtual ~TIMenuItemIntf() = default;
    virtual int GetIndex() = 0;                              // place in the parent, -1 when unknown
    virtual std::shared_ptr<TIMenuItemIntf> GetParent() = 0; // nil for the menu's root
    virtual int GetItemCount() = 0;
    virtual std::shared_ptr<TIMenuItemIntf> GetItem(int index) = 0;
    virtual std::shared_ptr<TIMenuItemIntf> InsertItem(int index, const std::string &caption, const std::string &name,
                                                       const std::string &hint, uint16_t shortCut, int context,
                                                       int groupIndex, TIMenuFlags flags,
                                                       TIMenuClickEvent onClick) = 0;
    virtual bool DestroyMenuItem() = 0;
    virtual std::string GetCaption() = 0;
    virtual std::string GetName() = 0;
    // A 16-bit shortcut: virtual key code in the low byte, 0x2000 Shift,
    // 0x4000 Ctrl, 0x8000 Alt (toolbox/ui/hotkeyedit.h converts them).
    virtual uint16_t GetShortCut() = 0;
    virtual bool SetShortCut(uint16_t shortCut) = 0;
    virtual TIMenuFlags GetFlags() = 0;
};

class TIMainMenuIntf {
public:
    virtual ~TIMainMenuIntf() = default;
    virtual std::shared_ptr<TIMenuItemIntf> GetMenuItems() = 0;           // the root of the top-level items
    virtual std::shared_ptr<TIMenuItemIntf> FindMenuItem(const std::string &name) = 0; // nil when none
};

class TIToolServices {
public:
    // One call per unit of the current project; returning false ends the walk.
    using TProjectEnumProc = std::function<bool(const std::string &fileName, const std::string &unitName,
                                                const std::string &formName)>;

    virtual ~TIToolServices() = default;
    // The IDE's main window, owner of the expert's windows; nil without one.
    virtual QWidget *GetParentHandle() { return nullptr; }
    // The main menu, or nil.
    virtual std::shared_ptr<TIMainMenuIntf> GetMainMenu() { return nullptr; }
    virtual std::string GetCurrentFile() = 0;
    virtual std::shared_ptr<TIModuleInterface> GetModuleInterface(const std::string &fileName) = 0;
    virtual bool IsFileOpen(const std::string &fileName) = 0;
    virtual bool OpenFile(const std::string &fileName) = 0;
    virtual bool CreateModule(const std::string &fileName, uint16_t flags) = 0;
    virtual bool EnumProjectUnits(const TProjectEnumProc &proc) = 0;
};

// The expert interface. Reference counted: the expert is created with a count
// of 1 and destroys itself when Release brings the count to 0; the host calls
// Release once for the reference the entry function handed it.
enum TExpertStyle : int { esStandard = 0, esForm = 1, esProject = 2, esAddIn = 3 };
enum TExpertStateFlag : uint32_t { esEnabled = 1u << 0, esChecked = 1u << 1 };
using TExpertState = uint32_t;

class TInterface {
public:
    virtual int AddRef() = 0;
    virtual int Release() = 0;

protected:
    virtual ~TInterface() = default;
};

class TIExpert : public TInterface {
public:
    virtual int GetVersion() = 0;
    virtual std::string GetName() = 0;
    virtual std::string GetAuthor() = 0;
    virtual std::string GetComment() = 0;
    virtual std::string GetPage() = 0;
    virtual void *GetGlyph() = 0;
    virtual TExpertStyle GetStyle() = 0;
    virtual TExpertState GetState() = 0;
    virtual std::string GetIDString() = 0;
    virtual std::string GetMenuText() = 0;
    virtual void Execute() = 0;
};

// The entry function every expert library exports with C linkage, under the
// name of the IDE version it was built for ("INITEXPERT0016" for 2.0,
// "INITEXPERT0017" for 3.0). registerProc takes the expert; terminate receives
// the procedure the IDE calls before it unloads the library (nil for none).
using TExpertRegisterProc = bool (*)(TIExpert *expert);
using TExpertTerminateProc = void (*)();
using TExpertInitProc = bool (*)(TIToolServices *toolServices, TExpertRegisterProc registerProc,
                                 TExpertTerminateProc *terminate);

// The version export the host checks before the entry function.
using TToolsApiVersionProc = int (*)();
constexpr const char *ToolsApiVersionSymbol = "ToolboxToolsApiVersion";

} // namespace toolbox::ide

#define TOOLBOX_IDE_EXPORT_API_VERSION                                                                       \
    extern "C" __attribute__((visibility("default"))) int ToolboxToolsApiVersion()                          \
    {                                                                                                         \
        return toolbox::ide::ToolsApiVersion;                                                                 \
    }
