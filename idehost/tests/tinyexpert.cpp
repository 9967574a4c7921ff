// A tiny expert library for the host's loader tests, built once per kind:
// good, noentry (no entry function), false (the entry returns false after
// inserting a menu item), throws (registers an expert and inserts an item,
// then throws), oldapi (built against another version of the interfaces).
// It writes what happens to it to the file named by $TINY_EXPERT_LOG.
#include "toolbox/ide/toolsapi.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

using namespace toolbox::ide;

namespace {

void log(const std::string &what)
{
    if (const char *f = std::getenv("TINY_EXPERT_LOG"))
        std::ofstream(f, std::ios::app) << what << "\n";
}

std::shared_ptr<TIMenuItemIntf> insertBelowIncremental(TIToolServices *services, const std::string &name)
{
    auto menu = services->GetMainMenu();
    auto found = menu ? menu->FindMenuItem("SearchIncrementalItem") : nullptr;
    auto parent = found ? found->GetParent() : nullptr;
    if (!parent)
        return nullptr;
    return parent->InsertItem(found->GetIndex() + 1, name, name + "Item", "", 0x6054 /* Ctrl+Shift+T */, 0, 0,
                              mfEnabled | mfVisible, [](TIMenuItemIntf *sender) { log("click " + sender->GetName()); });
}

class TinyExpert : public TIExpert {
public:
    explicit TinyExpert(TIToolServices *services) : Item(insertBelowIncremental(services, "Tiny")) {}
    ~TinyExpert() { log("destroyed"); }
    int AddRef() override { return ++Count; }
    int Release() override
    {
        const int n = --Count;
        if (n == 0)
            delete this;
        return n;
    }
    int GetVersion() override { return 3; }
    std::string GetName() override { return "Tiny"; }
    std::string GetAuthor() override { return {}; }
    std::string GetComment() override { return {}; }
    std::string GetPage() override { return {}; }
    void *GetGlyph() override { return nullptr; }
    TExpertStyle GetStyle() override { return esAddIn; }
    TExpertState GetState() override { return esEnabled; }
    std::string GetIDString() override { return "Toolbox.Tiny"; }
    std::string GetMenuText() override { return {}; }
    void Execute() override {}

private:
    int Count = 1;
    std::shared_ptr<TIMenuItemIntf> Item;
};

[[maybe_unused]] void terminate() { log("terminate"); }

} // namespace

#ifdef TINY_KIND_oldapi
extern "C" __attribute__((visibility("default"))) int ToolboxToolsApiVersion() { return ToolsApiVersion + 1; }
#else
TOOLBOX_IDE_EXPORT_API_VERSION
#endif

#ifndef TINY_KIND_noentry
extern "C" __attribute__((visibility("default"))) bool INITEXPERT0017(TIToolServices *services,
                                                                     TExpertRegisterProc registerProc,
                                                                     TExpertTerminateProc *terminateProc)
{
    (void)registerProc;
    log("entry");
    *terminateProc = &terminate;
#if defined(TINY_KIND_false)
    insertBelowIncremental(services, "Doomed");
    return false;
#elif defined(TINY_KIND_throws)
    registerProc(new TinyExpert(services));
    throw std::runtime_error("tiny failure");
#else
    registerProc(new TinyExpert(services));
    return true;
#endif
}
#endif
