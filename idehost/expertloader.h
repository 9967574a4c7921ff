#pragma once
// Loads the experts named under the current user's experts key of the IDE
// version the host plays, the way the IDE does: each value names a shared
// library, whose entry function (INITEXPERT0016 for 2.0, INITEXPERT0017 for
// 3.0) registers its experts. A library that fails is reported and closed;
// the IDE goes on without it.
//
// Lifetimes: the experts' code lives in their libraries. At shut-down each
// expert is released (its windows end their threads), the terminate
// procedure is called, the menu items the experts inserted are removed, the
// deletions Qt still holds are run, and only then is each library closed, in
// the reverse order of loading.
#include "menuintf.h"

#include "toolbox/ide/idekeys.h"
#include "toolbox/ide/toolsapi.h"

#include <string>
#include <vector>

namespace toolbox::ui {
class Dialogs;
}
class QWidget;

namespace idehost {

enum class TLoadReason { Loaded, CannotLoad, NoEntry, NoVersion, WrongVersion, EntryFalse, EntryThrew, NotAString };

struct TLoadResult {
    std::string ValueName; // the registry value naming the library
    std::string Path;
    TLoadReason Reason = TLoadReason::Loaded;
    std::string Message; // shown to the user; empty when loaded
};

const char *EntryName(int ideVersion);    // "INITEXPERT0017"

class TExpertLoader {
public:
    TExpertLoader(toolbox::ide::TIToolServices &services, THostMenu &menu, int ideVersion,
                  toolbox::ui::Dialogs &dialogs, QWidget *messageParent);
    ~TExpertLoader();
    TExpertLoader(const TExpertLoader &) = delete;
    TExpertLoader &operator=(const TExpertLoader &) = delete;

    // Every library under the experts key, in the key's value order; each
    // failure is shown in a message box naming the library.
    std::vector<TLoadResult> LoadFromRegistry();
    TLoadResult Load(const std::string &valueName, const std::string &path);

    const std::vector<toolbox::ide::TIExpert *> &Experts() const { return AllExperts; }
    void Shutdown();

private:
    struct Library {
        std::string Path;
        void *Handle = nullptr;
        std::vector<toolbox::ide::TIExpert *> Experts;
        toolbox::ide::TExpertTerminateProc Terminate = nullptr;
    };
    static bool RegisterExpert(toolbox::ide::TIExpert *expert);
    void ReleaseExperts(Library &lib);
    void Close(Library &lib);

    toolbox::ide::TIToolServices &Services;
    THostMenu &Menu;
    int IdeVersion;
    toolbox::ui::Dialogs &Dialogs;
    QWidget *MessageParent;
    std::vector<Library> Libraries;
    std::vector<toolbox::ide::TIExpert *> AllExperts;
    static Library *Loading; // the library whose entry function runs
};

} // namespace idehost
