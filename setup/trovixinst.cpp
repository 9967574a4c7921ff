/*
 * Installs or removes the Trovix library for one IDE build: RunProgram turns the IDE version into
 * a TInstallBuild and runs setup or removal against the Dialogs it is given. Both paths first ask
 * to continue, then find the IDE's BIN folder from the machine hive, then copy or delete the
 * library and read-me and write or delete the Trovix value under the current user's experts key.
 * Failures are thrown, and RunProgram's catch turns any std::exception into an error box and
 * result 1; cancelling returns 0 with nothing changed.
 */
#include "trovixinst.h"

#include "toolbox/atomicfile.h"
#include "toolbox/ide/idekeys.h"
#include "toolbox/registry.h"
#include "toolbox/ui/dialogs.h"

#include <QString>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using toolbox::Registry;
using toolbox::RegistryHive;
using namespace toolbox::ui;

namespace trovixinst {

namespace {

const QString Caption = QStringLiteral("Trovix");

// Returns whatever the dialog returns; callers go on only for mrOk, so any other result counts as
// cancel.
ModalResult ask(Dialogs &dialogs, const std::string &text)
{
    MessageRequest r;
    r.caption = Caption;
    r.text = QString::fromStdString(text);
    r.type = MsgDlgType::Confirmation;
    r.buttons = mbOKCancel;
    return dialogs.messageBox(nullptr, r);
}

void report(Dialogs &dialogs, const std::string &text)
{
    MessageRequest r;
    r.caption = Caption;
    r.text = QString::fromStdString(text);
    r.type = MsgDlgType::Information;
    r.buttons = mbOK;
    dialogs.messageBox(nullptr, r);
}

// The IDE's BIN folder, from its installation folder. Without that value there
// is no folder to install into or remove from: an empty one would make the
// folder "/BIN/" at the root of the file system.
std::string BinFolder(const TInstallBuild &build)
{
    Registry machine(RegistryHive::LocalMachine);
    // Opened without creating it, so a missing key means no IDE of this version.
    if (!machine.openKey(build.IdeKey, false))
        throw EInstallError("Trovix requires Borland Delphi version " + build.Version);
    const std::optional<std::string> root = machine.readString(toolbox::ide::RootDirValue);
    if (!root || root->empty())
        throw EInstallError("Failed to get data for 'RootDir'");
    // A RootDir of "/opt/d3" gives "/opt/d3/BIN/", with the trailing slash callers append file
    // names to.
    return *root + "/BIN/";
}

// A file that is not there counts as removed; any other failure names the
// file and the system's reason.
std::string RemoveFile(const std::string &path)
{
    if (::unlink(path.c_str()) == 0)
        return {};
    const int error = errno;
    // ENOTDIR covers a path through something that is not a folder, such as BIN being a file;
    // there too nothing is left to delete.
    if (error == ENOENT || error == ENOTDIR)
        return {};
    return "Cannot delete file \"" + path + "\": " + std::strerror(error);
}

bool fileExists(const std::string &path)
{
    struct stat st;
    // Only a regular file counts; a folder of that name is treated as missing.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The copy goes to a temporary name in the BIN folder and is renamed over the
// destination, so the IDE never finds half a library there.
void CopyInto(const std::string &sourceFolder, const std::string &binFolder, const std::string &name)
{
    const std::string source = sourceFolder + "/" + name;
    const std::string dest = binFolder + name;
    // Checked first, so a missing source gets its own message with the full path before anything
    // is written.
    if (!fileExists(source))
        throw EInstallError("Cannot find file \"" + source + "\". Installation aborted.");
    try {
        toolbox::writeFileAtomically(dest, toolbox::readFileBytes(source));
    } catch (const std::system_error &e) {
        // The message is the system error's numeric code followed by the destination path.
        throw EInstallError(toolbox::format("Error %d creating ", e.code().value()) + dest);
    }
}

class TUnattendedDialogs : public Dialogs {
public:
    TUnattendedDialogs(std::ostream &out, std::ostream &err) : Out(out), Err(err) {}

    ModalResult messageBox(QWidget *, const MessageRequest &request) override
    {
        // An empty caption, as RunProgram's error boxes have, is replaced by the type's default
        // caption.
        const QString caption = request.caption.isEmpty() ? defaultCaption(request.type) : request.caption;
        std::ostream &to = request.type == MsgDlgType::Error ? Err : Out;
        to << caption.toStdString() << ": " << request.text.toStdString() << std::endl;
        // No one is asked: the answer is the result of the request's default button, so a
        // confirmation goes on or stops by that default.
        return resultOf(effectiveDefault(request));
    }
    // Every other dialog reports false at once.
    bool inputQuery(QWidget *, const QString &, const QString &, QString &) override { return false; }
    bool openFile(QWidget *, FileDialogRequest &) override { return false; }
    bool saveFile(QWidget *, FileDialogRequest &) override { return false; }
    bool print(QWidget *, PrintRequest &) override { return false; }
    bool selectFont(QWidget *, QFont &) override { return false; }
    bool selectColor(QWidget *, QColor &) override { return false; }
    bool browseFolder(QWidget *, const QString &, QString &) override { return false; }
    bool calculate(QWidget *, CalculatorRequest &) override { return false; }

private:
    std::ostream &Out;
    std::ostream &Err;
};

} // namespace

bool Unattended()
{
    const char *v = std::getenv("TOOLBOX_UNATTENDED");
    // Set, non-empty and not "0"; any other text, such as "false", still counts as set.
    return v && *v && std::strcmp(v, "0") != 0;
}

std::unique_ptr<Dialogs> UnattendedDialogs(std::ostream &out, std::ostream &err)
{
    return std::make_unique<TUnattendedDialogs>(out, err);
}

TInstallBuild BuildFor(int ideVersion)
{
    // Any version other than 2 gives the 3.0 build.
    const std::string v = ideVersion == 2 ? "2.0" : "3.0";
    const std::string digit = ideVersion == 2 ? "2" : "3";
    return {v, toolbox::ide::IdeKey(ideVersion), toolbox::ide::ExpertsKey(ideVersion), "TROVIX" + digit + ".DLL",
            "trovix" + digit + "read.txt"};
}

std::string SourceFolder(const TInstallBuild &build, const std::string &programFolder)
{
    // Only the library decides the folder; the read-me is then taken from the same place.
    if (fileExists(programFolder + "/" + build.LibraryFile))
        return programFolder;
    const std::string libraries = programFolder + "/../lib/toolbox/expert";
    if (fileExists(libraries + "/" + build.LibraryFile))
        return libraries;
    // With neither, the program folder comes back so the missing-file error names it.
    return programFolder;
}

void RunSetup(const TInstallBuild &build, Dialogs &dialogs, const std::string &programFolder)
{
    if (ask(dialogs, "Trovix for Borland Delphi " + build.Version + " will be installed on your machine. Continue?") !=
        mrOk)
        return;
    // BinFolder comes before any copy, so a missing IDE key or RootDir stops setup with nothing
    // changed.
    const std::string bin = BinFolder(build);
    CopyInto(programFolder, bin, build.LibraryFile);
    // If the read-me copy fails, the library copied just before stays.
    CopyInto(programFolder, bin, build.ReadmeFile);
    Registry user(RegistryHive::CurrentUser);
    bool opened = false;
    // A registry error while creating the key is treated like a refusal, so both give the same
    // message.
    try {
        opened = user.openKey(build.ExpertsKey, true);
    } catch (const toolbox::RegistryError &) {
    }
    if (!opened)
        throw EInstallError("Unable to create key: " + build.ExpertsKey);
    // Written only after both files are in place, so the value never names a library that was not
    // copied.
    user.writeString("Trovix", bin + build.LibraryFile);
    report(dialogs, "Installation completed successfully. Trovix will appear under the Search menu the next time "
                    "Delphi is started.");
}

void RunRemove(const TInstallBuild &build, Dialogs &dialogs)
{
    if (ask(dialogs, "Trovix for Borland Delphi " + build.Version + " will be removed from your machine. Continue?") !=
        mrOk)
        return;
    const std::string bin = BinFolder(build);
    Registry user(RegistryHive::CurrentUser);
    // Opened without creating: a missing key is an error here, though a missing value in it is
    // not.
    if (!user.openKey(build.ExpertsKey, false))
        throw EInstallError("Unable to find key: " + build.ExpertsKey);
    // A value that cannot be deleted stops here, so it never names a library
    // that is gone. Both files are tried; success is reported only when
    // nothing is left.
    user.deleteValue("Trovix");
    std::string failures;
    for (const std::string &name : {build.LibraryFile, build.ReadmeFile})
        if (const std::string failure = RemoveFile(bin + name); !failure.empty())
            failures += (failures.empty() ? "" : "\n") + failure;
    if (!failures.empty())
        throw EInstallError(failures);
    report(dialogs, "Trovix was removed successfully.");
}

int RunProgram(TInstallMode mode, int ideVersion, Dialogs &dialogs, const std::string &programFolder)
{
    const TInstallBuild build = BuildFor(ideVersion);
    try {
        if (mode == TInstallMode::Setup)
            RunSetup(build, dialogs, SourceFolder(build, programFolder));
        else
            RunRemove(build, dialogs);
        return 0;
    } catch (const std::exception &e) {
        // No caption is set here, so TUnattendedDialogs falls back on the default caption for an
        // error.
        MessageRequest r;
        r.text = QString::fromStdString(e.what());
        r.type = MsgDlgType::Error;
        r.buttons = mbOK;
        dialogs.messageBox(nullptr, r);
        return 1;
    }
}

} // namespace trovixinst
