/*
 * Loads expert libraries with dlopen, checks their entry and version symbols, and runs the entry
 * function while a static pointer marks the library being loaded, so that the RegisterExpert
 * callback collects that library's experts. A library that loads keeps its handle, experts and
 * terminate procedure in Libraries, and its experts join AllExperts. For a library that fails, its
 * experts are released, the menu is cut back to the item count taken before its entry ran, and its
 * handle is closed. Shutdown does the same teardown for every library in reverse load order,
 * releasing all experts and dropping menu items before any library is closed.
 */
#include "expertloader.h"

#include "toolbox/registry.h"
#include "toolbox/ui/dialogs.h"

#include <QCoreApplication>
#include <QEvent>

#include <dlfcn.h>

using namespace toolbox::ide;

namespace idehost {

// Set only while one entry call in Load runs and null at every other time, so a registration made
// outside an entry call is refused.
TExpertLoader::Library *TExpertLoader::Loading = nullptr;

// Version 2 selects the 2.0 entry name; every other value gets the 3.0 one.
const char *EntryName(int ideVersion) { return ideVersion == 2 ? "INITEXPERT0016" : "INITEXPERT0017"; }

TExpertLoader::TExpertLoader(TIToolServices &services, THostMenu &menu, int ideVersion, toolbox::ui::Dialogs &dialogs,
                             QWidget *messageParent)
    : Services(services), Menu(menu), IdeVersion(ideVersion), Dialogs(dialogs), MessageParent(messageParent)
{
}

TExpertLoader::~TExpertLoader() { Shutdown(); }

bool TExpertLoader::RegisterExpert(TIExpert *expert)
{
    // False tells the expert the registration was not kept, either because no entry function is
    // running or because the pointer is null.
    if (!Loading || !expert)
        return false;
    Loading->Experts.push_back(expert);
    return true;
}

std::vector<TLoadResult> TExpertLoader::LoadFromRegistry()
{
    std::vector<TLoadResult> results;
    toolbox::Registry user(toolbox::RegistryHive::CurrentUser);
    // The key is opened without creating it; a missing key gives an empty result rather than an
    // error.
    if (!user.openKey(ExpertsKey(IdeVersion), false))
        return results;
    for (const std::string &name : user.getValueNames()) {
        const auto path = user.readString(name);
        TLoadResult r;
        // A value that cannot be read as a string is reported with its own reason and never
        // reaches dlopen.
        if (!path) {
            r = {name, {}, TLoadReason::NotAString,
                 "Cannot load expert " + name + ": its registry value is not a string"};
        } else {
            r = Load(name, *path);
        }
        // Each failure shows its message box before the next value is tried, so one bad library
        // does not stop the rest from loading.
        if (r.Reason != TLoadReason::Loaded)
            Dialogs.message(MessageParent, QString::fromStdString(r.Message), toolbox::ui::MsgDlgType::Error,
                            toolbox::ui::mbOK);
        results.push_back(std::move(r));
    }
    return results;
}

TLoadResult TExpertLoader::Load(const std::string &valueName, const std::string &path)
{
    // Starts as success; fail overwrites the reason and message and returns a copy, so every early
    // return still carries the value name and path.
    TLoadResult r{valueName, path, TLoadReason::Loaded, {}};
    auto fail = [&](TLoadReason reason, std::string message) {
        r.Reason = reason;
        r.Message = std::move(message);
        return r;
    };

    // RTLD_LOCAL: an expert's symbols stay its own and clash with no other's.
    void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = ::dlerror();
        return fail(TLoadReason::CannotLoad, "Cannot load library " + path + ": " + (why ? why : "unknown error"));
    }
    const char *entryName = EntryName(IdeVersion);
    auto entry = reinterpret_cast<TExpertInitProc>(::dlsym(handle, entryName));
    if (!entry) {
        ::dlclose(handle);
        return fail(TLoadReason::NoEntry, "Cannot resolve symbol \"" + std::string(entryName) + "\" in " + path);
    }
    // C++ types cross the boundary: a library built against other interfaces
    // is refused before any of its code runs.
    auto version = reinterpret_cast<TToolsApiVersionProc>(::dlsym(handle, ToolsApiVersionSymbol));
    if (!version) {
        ::dlclose(handle);
        return fail(TLoadReason::NoVersion,
                    "Cannot resolve symbol \"" + std::string(ToolsApiVersionSymbol) + "\" in " + path);
    }
    // A library whose version query returns anything other than ToolsApiVersion is closed, and
    // both numbers go into the message.
    if (const int v = version(); v != ToolsApiVersion) {
        ::dlclose(handle);
        return fail(TLoadReason::WrongVersion, "Library " + path + " was built for tool interface version " +
                                                   std::to_string(v) + ", this IDE offers version " +
                                                   std::to_string(ToolsApiVersion));
    }

    Library lib;
    lib.Path = path;
    lib.Handle = handle;
    // Menu item count before the entry runs; on failure every item inserted after this mark is
    // dropped.
    const int mark = Menu.InsertedCount();
    bool ok = false;
    std::string error;
    // Set before the entry runs and cleared straight after it, whether it returned or threw, so
    // RegisterExpert appends only to this library.
    Loading = &lib;
    try {
        ok = entry(&Services, &TExpertLoader::RegisterExpert, &lib.Terminate);
    } catch (const std::exception &e) {
        error = e.what();
    } catch (...) {
        error = "unknown exception";
    }
    Loading = nullptr;
    // Success needs both a true return and no exception; the experts are copied into AllExperts
    // before lib is moved into Libraries.
    if (ok && error.empty()) {
        AllExperts.insert(AllExperts.end(), lib.Experts.begin(), lib.Experts.end());
        Libraries.push_back(std::move(lib));
        return r;
    }
    // Whatever the failed library left with the IDE goes before its code does.
    ReleaseExperts(lib);
    Menu.DropInsertedFrom(mark);
    Close(lib);
    if (!error.empty())
        return fail(TLoadReason::EntryThrew,
                    "Expert library " + path + " failed to initialise: " + error);
    return fail(TLoadReason::EntryFalse,
                "Expert library " + path + " failed to initialise: " + entryName + " returned false");
}

void TExpertLoader::ReleaseExperts(Library &lib)
{
    // Experts are released in reverse order of registration, and each Release is caught on its own
    // so a throwing expert does not skip the rest.
    for (auto it = lib.Experts.rbegin(); it != lib.Experts.rend(); ++it) {
        try {
            (*it)->Release();
        } catch (...) {
            // A failing expert must not keep the others alive.
        }
    }
    lib.Experts.clear();
    // Terminate runs only after every expert is released, and it is cleared so a later teardown
    // does not call it again.
    if (lib.Terminate) {
        try {
            lib.Terminate();
        } catch (...) {
        }
        lib.Terminate = nullptr;
    }
}

void TExpertLoader::Close(Library &lib)
{
    // Objects the library scheduled for deletion are deleted while its code is there.
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The handle is nulled after closing, so a second Close on the same library does not close it
    // again.
    if (lib.Handle) {
        ::dlclose(lib.Handle);
        lib.Handle = nullptr;
    }
}

void TExpertLoader::Shutdown()
{
    // Experts() is empty from here on, during and after the teardown.
    AllExperts.clear();
    for (auto it = Libraries.rbegin(); it != Libraries.rend(); ++it)
        ReleaseExperts(*it);
    // Mark 0 removes every menu item the experts inserted, after all experts and terminate
    // procedures ran and before any library is closed.
    Menu.DropInsertedFrom(0);
    for (auto it = Libraries.rbegin(); it != Libraries.rend(); ++it)
        Close(*it);
    Libraries.clear();
}

} // namespace idehost
