#pragma once
// trovixsetup and trovixremove: register the expert with the IDE and undo it.
// No window of their own; every question and report is a message box.
#include "toolbox/exception.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace toolbox::ui {
class Dialogs;
}

namespace trovixinst {

// What differs between the builds for IDE 2.0 and 3.0.
struct TInstallBuild {
    std::string Version;     // "3.0"
    std::string IdeKey;      // local machine
    std::string ExpertsKey;  // current user
    std::string LibraryFile; // "TROVIX3.DLL"
    std::string ReadmeFile;  // "trovix3read.txt"
};

TInstallBuild BuildFor(int ideVersion); // 2 or 3

// A failing step. Nothing done before it is undone.
class EInstallError : public toolbox::Exception {
public:
    using Exception::Exception;
};

// One pass of each program. programFolder is where the files to copy are.
// Throw EInstallError (or a registry error) on a failure.
void RunSetup(const TInstallBuild &build, toolbox::ui::Dialogs &dialogs, const std::string &programFolder);
void RunRemove(const TInstallBuild &build, toolbox::ui::Dialogs &dialogs);

// The folder the installer copies from: the program's own folder, or, for an
// installed copy whose libraries are not beside the programs, <bin>/../lib/toolbox/expert
// when the library is there. Failing both, the program's folder (so that the
// error names it).
std::string SourceFolder(const TInstallBuild &build, const std::string &programFolder);

enum class TInstallMode { Setup, Remove };

// The program around a pass: an error that ends it is shown in the error box
// that stands for the run time's handler of unhandled errors. Returns the exit
// code: 0, or 1 after an error.
int RunProgram(TInstallMode mode, int ideVersion, toolbox::ui::Dialogs &dialogs, const std::string &programFolder);

// A run without anyone at the screen (TOOLBOX_UNATTENDED set, and not "0"):
// every box is answered with its default button, so the question goes on,
// and shown as "caption: text" on `out`, or on `err` for an error.
bool Unattended();
std::unique_ptr<toolbox::ui::Dialogs> UnattendedDialogs(std::ostream &out, std::ostream &err);

} // namespace trovixinst
