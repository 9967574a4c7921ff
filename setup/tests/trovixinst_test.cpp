// trovixsetup and trovixremove over a temporary registry root, IDE folder and
// program folder, with scripted message boxes.
#include "trovixinst.h"

#include "toolbox/registry.h"
#include "toolbox/testing.h"
#include "toolbox/ui/scripteddialogs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using namespace trovixinst;
using namespace toolbox::ui;
using toolbox::Registry;
using toolbox::RegistryHive;
using toolbox::testing::readAll;
using toolbox::testing::writeAll;
namespace fs = std::filesystem;

namespace {

// What the IDE reads, spelled here and not taken from the code under test.
std::string ideKey(int version)
{
    // Any version other than 2 gets the 3.0 spelling.
    return version == 2 ? "\\SOFTWARE\\Borland\\Delphi\\2.0" : "\\SOFTWARE\\Borland\\Delphi\\3.0";
}
std::string expertsKey(int version)
{
    return version == 2 ? "\\SOFTWARE\\Borland\\Delphi\\2.0\\Experts" : "\\SOFTWARE\\Borland\\Delphi\\3.0\\Experts";
}
std::string libraryFile(int version) { return version == 2 ? "TROVIX2.DLL" : "TROVIX3.DLL"; }
std::string readmeFile(int version) { return version == 2 ? "trovix2read.txt" : "trovix3read.txt"; }
std::string versionText(int version) { return version == 2 ? "2.0" : "3.0"; }

// One throw-away machine: hives, the IDE's folder and the program folder all live under one
// temporary directory. Members are built in declaration order, so root must come first, since
// every path below is taken from it.
struct Machine {
    toolbox::testing::TempDir root;
    std::string registry = root.file("registry");
    // The same folder name serves both builds; only the registry key says which IDE version is
    // there.
    std::string ide = root.file("Delphi 3");
    // Ends in a slash, as BinFolder's result does, so file names can be appended directly.
    std::string bin = ide + "/BIN/";
    std::string program = root.file("program");
    ScriptedDialogs dialogs;

    // TOOLBOX_REGISTRY_ROOT is set before any Registry is made, so every hive lives in files under
    // registry. The program folder always gets both files of the chosen build, while withIde false
    // leaves out both the BIN folder and the IDE key.
    explicit Machine(bool withIde = true, int version = 3)
    {
        ::setenv("TOOLBOX_REGISTRY_ROOT", registry.c_str(), 1);
        fs::create_directories(program);
        // Contents are short and known, such as "library 3.0", so a test can tell a fresh copy
        // from an older file and still fit under a 30-byte write limit.
        writeAll(program + "/" + libraryFile(version), "library " + versionText(version));
        writeAll(program + "/" + readmeFile(version), "read me " + versionText(version));
        if (withIde) {
            fs::create_directories(bin);
            Registry lm(RegistryHive::LocalMachine);
            lm.openKey(ideKey(version), true);
            lm.writeString("RootDir", ide);
        }
    }
    // Unset so nothing after this machine reaches its hives through the variable.
    ~Machine() { ::unsetenv("TOOLBOX_REGISTRY_ROOT"); }

    // Three outcomes: nullopt when the experts key is missing, otherwise whatever readString
    // gives, which is nullopt again when the key is there without a Trovix value, as after a
    // removal.
    std::optional<std::string> value(int version = 3)
    {
        Registry cu(RegistryHive::CurrentUser);
        if (!cu.openKey(expertsKey(version), false))
            return std::nullopt;
        return cu.readString("Trovix");
    }
    bool expertsKeyExists(int version = 3)
    {
        return Registry(RegistryHive::CurrentUser).keyExists(expertsKey(version));
    }
    // The text of every box in the order it was asked, without captions or types.
    std::vector<QString> texts() const
    {
        std::vector<QString> out;
        for (const auto &a : dialogs.asked())
            out.push_back(a.message.text);
        return out;
    }
};

// Files written while it lives may grow to `bytes`; a larger write fails
// with EFBIG, also for root.
class FileSizeLimit {
public:
    // Ignoring SIGXFSZ turns a write past the limit into an EFBIG error instead of a signal that
    // ends the test process; only the soft limit is lowered, and the old limits come back when the
    // object goes out of scope.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit small = m_old;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

// The exact report RunSetup gives on success.
const QString Installed = QStringLiteral("Installation completed successfully. Trovix will appear under the Search "
                                         "menu the next time Delphi is started.");

} // namespace

TEST(TrovixSetup, InstallsEachBuild)
{
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        Machine m(true, version);
        // One answer per box: OK to the question, then OK to the closing report.
        m.dialogs.answerMessage(mrOk);
        m.dialogs.answerMessage(mrOk);
        // Both builds install into the same "Delphi 3" folder, since Machine names it that way for
        // either version.
        EXPECT_EQ(RunProgram(TInstallMode::Setup, version, m.dialogs, m.program), 0);

        ASSERT_EQ(m.dialogs.asked().size(), 2u);
        const MessageRequest &q = m.dialogs.asked()[0].message;
        EXPECT_EQ(q.caption, "Trovix");
        EXPECT_EQ(q.text, QString("Trovix for Borland Delphi %1.0 will be installed on your machine. Continue?")
                              .arg(version));
        EXPECT_EQ(q.type, MsgDlgType::Confirmation);
        EXPECT_EQ(q.buttons, mbOKCancel);
        const MessageRequest &done = m.dialogs.asked()[1].message;
        EXPECT_EQ(done.caption, "Trovix");
        EXPECT_EQ(done.text, Installed);
        EXPECT_EQ(done.type, MsgDlgType::Information);
        EXPECT_EQ(done.buttons, mbOK);

        EXPECT_EQ(readAll(m.bin + libraryFile(version)), "library " + versionText(version));
        EXPECT_EQ(readAll(m.bin + readmeFile(version)), "read me " + versionText(version));
        // The value names the library in BIN by its full path.
        EXPECT_EQ(m.value(version), m.ide + "/BIN/" + (version == 2 ? "TROVIX2.DLL" : "TROVIX3.DLL"));
        // Nothing else in the BIN folder: no temporary left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(m.bin), fs::directory_iterator()), 2);
    }
}

TEST(TrovixSetup, CancelEndsAtOnce)
{
    Machine m;
    // Only one answer is given and exactly one box is recorded: cancelling returns 0 without
    // copying or creating the experts key.
    m.dialogs.answerMessage(mrCancel);
    EXPECT_EQ(RunProgram(TInstallMode::Setup, 3, m.dialogs, m.program), 0);
    EXPECT_EQ(m.dialogs.asked().size(), 1u);
    EXPECT_FALSE(fs::exists(m.bin + "TROVIX3.DLL"));
    EXPECT_FALSE(m.expertsKeyExists());
}

TEST(TrovixSetup, FailuresShowTheirMessageAndStop)
{
    // No IDE: stops at the IDE key and copies nothing.
    {
        // Without the IDE key BinFolder throws before any copy, so the second box is the error and
        // the result is 1.
        Machine m(false);
        m.dialogs.answerMessage(mrOk);
        m.dialogs.answerMessage(mrOk);
        EXPECT_EQ(RunProgram(TInstallMode::Setup, 3, m.dialogs, m.program), 1);
        ASSERT_EQ(m.texts().size(), 2u);
        EXPECT_EQ(m.texts()[1], "Trovix requires Borland Delphi version 3.0");
        EXPECT_EQ(m.dialogs.asked()[1].message.type, MsgDlgType::Error);
        EXPECT_FALSE(m.expertsKeyExists());
    }
    // No library beside the program: the full source path is named.
    {
        Machine m;
        // The library is checked before the read-me is touched, so nothing reaches BIN.
        fs::remove(m.program + "/TROVIX3.DLL");
        m.dialogs.answerMessage(mrOk);
        m.dialogs.answerMessage(mrOk);
        EXPECT_EQ(RunProgram(TInstallMode::Setup, 3, m.dialogs, m.program), 1);
        EXPECT_EQ(m.texts().back(),
                  QString::fromStdString("Cannot find file \"" + m.program + "/TROVIX3.DLL\". Installation aborted."));
        EXPECT_FALSE(fs::exists(m.bin + "trovix3read.txt"));
        EXPECT_FALSE(m.expertsKeyExists());
    }
    // No read-me: the library copied before stays, nothing is registered.
    {
        Machine m;
        fs::remove(m.program + "/trovix3read.txt");
        m.dialogs.answerMessage(mrOk);
        m.dialogs.answerMessage(mrOk);
        EXPECT_EQ(RunProgram(TInstallMode::Setup, 3, m.dialogs, m.program), 1);
        EXPECT_EQ(m.texts().back(), QString::fromStdString("Cannot find file \"" + m.program +
                                                           "/trovix3read.txt\". Installation aborted."));
        // Setup does not undo earlier steps: the library copy stays although the run fails.
        EXPECT_EQ(readAll(m.bin + "TROVIX3.DLL"), "library 3.0");
        EXPECT_FALSE(m.expertsKeyExists());
    }
    // The IDE's BIN folder is missing: the copy fails with the system's code.
    {
        Machine m;
        // With BIN gone the write into it fails, and the message carries the numeric code of that
        // system error with the destination path.
        fs::remove_all(m.bin);
        m.dialogs.answerMessage(mrOk);
        m.dialogs.answerMessage(mrOk);
        EXPECT_EQ(RunProgram(TInstallMode::Setup, 3, m.dialogs, m.program), 1);
        EXPECT_EQ(m.texts().back(), QString::fromStdString("Error 2 creating " + m.bin + "TROVIX3.DLL"));
    }
}

// A copy that runs out of room leaves the old library whole, and no temporary.
TEST(TrovixSetup, FailedCopyKeepsTheOldLibrary)
{
    Machine m;
    writeAll(m.bin + "TROVIX3.DLL", "old");
    // 4096 bytes cannot be written under the 1000-byte limit set below, while the old three-byte
    // library is already in place.
    writeAll(m.program + "/TROVIX3.DLL", std::string(4096, 'n'));
    m.dialogs.answerMessage(mrOk);
    m.dialogs.answerMessage(mrOk);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const int rc = RunProgram(TInstallMode::Setup, 3, m.dialogs, m.program);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(m.texts().back(), QString::fromStdString("Error 27 creating " + m.bin + "TROVIX3.DLL")); // EFBIG
    EXPECT_EQ(readAll(m.bin + "TROVIX3.DLL"), "old");
    // Only the old library is in BIN: nothing of the failed write is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(m.bin), fs::directory_iterator()), 1);
}

// The files are copied, but the current user's hive cannot be written.
TEST(TrovixSetup, UnwritableKeyIsReported)
{
    Machine m;
    m.dialogs.answerMessage(mrOk);
    m.dialogs.answerMessage(mrOk);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 30; // the library and read-me fit, the hive's text does not
    ::setrlimit(RLIMIT_FSIZE, &small);
    const int rc = RunProgram(TInstallMode::Setup, 3, m.dialogs, m.program);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(rc, 1);
    // Both files are copied before the key is created, so they stay while the key is absent.
    EXPECT_EQ(m.texts().back(), "Unable to create key: \\SOFTWARE\\Borland\\Delphi\\3.0\\Experts");
    EXPECT_EQ(readAll(m.bin + "TROVIX3.DLL"), "library 3.0");
    EXPECT_FALSE(m.expertsKeyExists());
}

TEST(TrovixSetup, InstallingTwiceOverwritesWithoutAsking)
{
    // Older files and a value pointing elsewhere are in place before the first run.
    Machine m;
    writeAll(m.bin + "TROVIX3.DLL", "older library");
    writeAll(m.bin + "trovix3read.txt", "older read-me");
    {
        Registry cu(RegistryHive::CurrentUser);
        cu.openKey(expertsKey(3), true);
        cu.writeString("Trovix", "/elsewhere/TROVIX3.DLL");
    }
    for (int run = 0; run < 2; ++run) {
        // clear drops the boxes recorded by the previous run, so texts() holds only this run's
        // two.
        m.dialogs.clear();
        m.dialogs.answerMessage(mrOk);
        m.dialogs.answerMessage(mrOk);
        // Two boxes only: existing files or an existing value never raise an extra question.
        EXPECT_EQ(RunProgram(TInstallMode::Setup, 3, m.dialogs, m.program), 0);
        ASSERT_EQ(m.texts().size(), 2u);
        EXPECT_EQ(m.texts()[1], Installed);
        EXPECT_EQ(readAll(m.bin + "TROVIX3.DLL"), "library 3.0");
        EXPECT_EQ(readAll(m.bin + "trovix3read.txt"), "read me 3.0");
        // The value pointing elsewhere is replaced by the BIN path on the first run and stays so
        // on the second.
        EXPECT_EQ(m.value(), m.bin + "TROVIX3.DLL");
    }
}

TEST(TrovixRemove, RemovesValueAndFiles)
{
    Machine m;
    m.dialogs.answerMessage(mrOk);
    m.dialogs.answerMessage(mrOk);
    // A real install first, so removal finds the value and both files.
    ASSERT_EQ(RunProgram(TInstallMode::Setup, 3, m.dialogs, m.program), 0);
    m.dialogs.clear();
    m.dialogs.answerMessage(mrOk);
    m.dialogs.answerMessage(mrOk);
    EXPECT_EQ(RunProgram(TInstallMode::Remove, 3, m.dialogs, m.program), 0);
    ASSERT_EQ(m.texts().size(), 2u);
    EXPECT_EQ(m.texts()[0], "Trovix for Borland Delphi 3.0 will be removed from your machine. Continue?");
    EXPECT_EQ(m.dialogs.asked()[0].message.buttons, mbOKCancel);
    EXPECT_EQ(m.dialogs.asked()[0].message.type, MsgDlgType::Confirmation);
    EXPECT_EQ(m.texts()[1], "Trovix was removed successfully.");
    EXPECT_EQ(m.dialogs.asked()[1].message.caption, "Trovix");
    EXPECT_EQ(m.dialogs.asked()[1].message.type, MsgDlgType::Information);
    // Removal deletes the value but keeps the experts key itself.
    EXPECT_TRUE(m.expertsKeyExists());
    EXPECT_EQ(m.value(), std::nullopt);
    EXPECT_TRUE(fs::is_empty(m.bin));
}

TEST(TrovixRemove, EdgeCases)
{
    // Cancel: nothing changes.
    {
        Machine m;
        writeAll(m.bin + "TROVIX3.DLL", "x");
        m.dialogs.answerMessage(mrCancel);
        // Cancel is not a failure: the result is 0 and the file stays.
        EXPECT_EQ(RunProgram(TInstallMode::Remove, 3, m.dialogs, m.program), 0);
        EXPECT_EQ(m.dialogs.asked().size(), 1u);
        EXPECT_TRUE(fs::exists(m.bin + "TROVIX3.DLL"));
    }
    // No experts key: fails, files stay.
    {
        // The IDE key exists, so BinFolder succeeds; the experts key was never made, and opening
        // it without creating fails before any file is touched.
        Machine m;
        writeAll(m.bin + "TROVIX3.DLL", "x");
        m.dialogs.answerMessage(mrOk);
        m.dialogs.answerMessage(mrOk);
        EXPECT_EQ(RunProgram(TInstallMode::Remove, 3, m.dialogs, m.program), 1);
        EXPECT_EQ(m.texts().back(), "Unable to find key: \\SOFTWARE\\Borland\\Delphi\\3.0\\Experts");
        EXPECT_EQ(m.dialogs.asked().back().message.type, MsgDlgType::Error);
        EXPECT_TRUE(fs::exists(m.bin + "TROVIX3.DLL"));
    }
    // The key without the value, and no files: still a success.
    {
        // Deleting a missing value and unlinking missing files both count as done, and other
        // values in the key are left alone.
        Machine m;
        Registry cu(RegistryHive::CurrentUser);
        cu.openKey(expertsKey(3), true);
        cu.writeString("Other", "/opt/other.so");
        m.dialogs.answerMessage(mrOk);
        m.dialogs.answerMessage(mrOk);
        EXPECT_EQ(RunProgram(TInstallMode::Remove, 3, m.dialogs, m.program), 0);
        EXPECT_EQ(m.texts().back(), "Trovix was removed successfully.");
        EXPECT_EQ(cu.readString("Other"), "/opt/other.so");
    }
    // No IDE of this version (the 2.0 build on a machine with 3.0).
    {
        Machine m;
        m.dialogs.answerMessage(mrOk);
        m.dialogs.answerMessage(mrOk);
        // Machine registered only the 3.0 key, so the 2.0 build fails at BinFolder.
        EXPECT_EQ(RunProgram(TInstallMode::Remove, 2, m.dialogs, m.program), 1);
        EXPECT_EQ(m.texts().back(), "Trovix requires Borland Delphi version 2.0");
    }
}

// An installed copy keeps the libraries in <prefix>/lib/toolbox/expert, not beside the programs.
TEST(TrovixSetup, InstalledCopyCopiesFromTheLibraryFolder)
{
    Machine m;
    // The layout of an installed copy: programs in usr/bin and libraries in usr/lib/toolbox/expert
    // under the same prefix.
    const std::string bin = m.root.file("usr/bin"), lib = m.root.file("usr/lib/toolbox/expert");
    fs::create_directories(bin);
    fs::create_directories(lib);
    fs::rename(m.program + "/TROVIX3.DLL", lib + "/TROVIX3.DLL");
    fs::rename(m.program + "/trovix3read.txt", lib + "/trovix3read.txt");
    m.dialogs.answerMessage(mrOk);
    m.dialogs.answerMessage(mrOk);
    // The folder passed is usr/bin, which holds no library, so SourceFolder falls back on the
    // library folder.
    EXPECT_EQ(RunProgram(TInstallMode::Setup, 3, m.dialogs, bin), 0);
    EXPECT_EQ(readAll(m.bin + "TROVIX3.DLL"), "library 3.0");
    EXPECT_EQ(readAll(m.bin + "trovix3read.txt"), "read me 3.0");

    // Beside the program wins; with neither, the error names the program's folder.
    writeAll(bin + "/TROVIX3.DLL", "beside");
    EXPECT_EQ(SourceFolder(BuildFor(3), bin), bin);
    // Neither folder has TROVIX2.DLL, so the program folder comes back and a missing-file error
    // would name it.
    EXPECT_EQ(SourceFolder(BuildFor(2), bin), bin);
    fs::remove(bin + "/TROVIX3.DLL");
    // The path keeps its "/../" as built; it is not normalised.
    EXPECT_EQ(SourceFolder(BuildFor(3), bin), bin + "/../lib/toolbox/expert");
}

// Without the IDE's installation folder there is nowhere to install to or
// remove from; neither program may fall back on "/BIN/".
TEST(TrovixSetup, MissingRootDirFailsBothPrograms)
{
    struct Case {
        const char *name;
        std::optional<std::string> rootDir; // nullopt: no value at all
    };
    // A missing value and an empty one must give the same error.
    for (const Case &c : {Case{"no value", std::nullopt}, Case{"empty value", std::string()}}) {
        SCOPED_TRACE(c.name);
        Machine m;
        {
            Registry lm(RegistryHive::LocalMachine);
            // The key exists already, so it is opened without creating.
            lm.openKey(ideKey(3), false);
            lm.deleteValue("RootDir");
            if (c.rootDir)
                lm.writeString("RootDir", *c.rootDir);
        }
        m.dialogs.answerMessage(mrOk);
        m.dialogs.answerMessage(mrOk);
        EXPECT_EQ(RunProgram(TInstallMode::Setup, 3, m.dialogs, m.program), 1);
        ASSERT_EQ(m.texts().size(), 2u);
        EXPECT_EQ(m.texts()[1], "Failed to get data for 'RootDir'");
        EXPECT_EQ(m.dialogs.asked()[1].message.type, MsgDlgType::Error);
        EXPECT_FALSE(m.expertsKeyExists());

        // An earlier installation stays registered.
        Registry cu(RegistryHive::CurrentUser);
        cu.openKey(expertsKey(3), true);
        // Written after setup failed, standing for an earlier install, so removal's failure can be
        // seen to keep it.
        cu.writeString("Trovix", m.bin + "TROVIX3.DLL");
        m.dialogs.clear();
        m.dialogs.answerMessage(mrOk);
        m.dialogs.answerMessage(mrOk);
        EXPECT_EQ(RunProgram(TInstallMode::Remove, 3, m.dialogs, m.program), 1);
        ASSERT_EQ(m.texts().size(), 2u);
        EXPECT_EQ(m.texts()[1], "Failed to get data for 'RootDir'");
        // Removal stops at BinFolder, before the value is deleted, so the value survives.
        EXPECT_EQ(m.value(), m.bin + "TROVIX3.DLL");
    }
}

// The remover reports success only when the value and both files are gone.
TEST(TrovixRemove, FailuresToDeleteAreReported)
{
    // Installs, then gives the two answers removal needs; an ASSERT failing inside ends only the
    // lambda, not the test.
    auto installed = [](Machine &m) {
        m.dialogs.answerMessage(mrOk);
        m.dialogs.answerMessage(mrOk);
        ASSERT_EQ(RunProgram(TInstallMode::Setup, 3, m.dialogs, m.program), 0);
        m.dialogs.clear();
        m.dialogs.answerMessage(mrOk);
        m.dialogs.answerMessage(mrOk);
    };
    // A library that cannot be deleted (here a folder in its place, which
    // fails for root as well); the read-me still goes, and so does the value.
    {
        Machine m;
        installed(m);
        fs::remove(m.bin + "TROVIX3.DLL");
        // A folder with an entry under the library's name, so unlink fails with a reason other
        // than a missing file.
        fs::create_directories(m.bin + "TROVIX3.DLL/sub");
        EXPECT_EQ(RunProgram(TInstallMode::Remove, 3, m.dialogs, m.program), 1);
        ASSERT_EQ(m.texts().size(), 2u);
        EXPECT_EQ(m.texts()[1], QString::fromStdString("Cannot delete file \"" + m.bin + "TROVIX3.DLL\": Is a directory"));
        EXPECT_EQ(m.dialogs.asked()[1].message.type, MsgDlgType::Error);
        // The read-me is deleted after the library failed, since both files are tried.
        EXPECT_FALSE(fs::exists(m.bin + "trovix3read.txt"));
        // The value was deleted before the files were tried.
        EXPECT_EQ(m.value(), std::nullopt);
    }
    // Both files: both are named, one per line.
    {
        Machine m;
        installed(m);
        for (const char *name : {"TROVIX3.DLL", "trovix3read.txt"}) {
            fs::remove(m.bin + name);
            fs::create_directories(m.bin + name + "/sub");
        }
        EXPECT_EQ(RunProgram(TInstallMode::Remove, 3, m.dialogs, m.program), 1);
        // Failures are joined with a newline, library first, in the order the files are tried.
        EXPECT_EQ(m.texts().back(),
                  QString::fromStdString("Cannot delete file \"" + m.bin + "TROVIX3.DLL\": Is a directory\n" +
                                         "Cannot delete file \"" + m.bin + "trovix3read.txt\": Is a directory"));
    }
    // The value cannot be deleted (the hive cannot be rewritten): the files
    // stay, so the IDE never finds a value naming a library that is gone.
    {
        Machine m;
        installed(m);
        int rc;
        {
            // Deleting the value means rewriting the current user's hive file, which is larger
            // than 30 bytes; the write fails and removal stops before any file.
            FileSizeLimit limit(30);
            rc = RunProgram(TInstallMode::Remove, 3, m.dialogs, m.program);
        }
        EXPECT_EQ(rc, 1);
        ASSERT_EQ(m.texts().size(), 2u);
        // The registry's own error text, passed through RunProgram's catch unchanged.
        EXPECT_EQ(m.texts()[1], QString::fromStdString("Unable to write to " + m.registry +
                                                       "/HKEY_CURRENT_USER.reg: File too large"));
        EXPECT_EQ(m.value(), m.bin + "TROVIX3.DLL");
        EXPECT_EQ(readAll(m.bin + "TROVIX3.DLL"), "library 3.0");
        EXPECT_EQ(readAll(m.bin + "trovix3read.txt"), "read me 3.0");
    }
    // Nothing to delete needs no write: a hive that cannot be rewritten does
    // not turn an already clean machine into a failure.
    {
        Machine m;
        {
            Registry cu(RegistryHive::CurrentUser);
            cu.openKey(expertsKey(3), true);
            cu.writeString("Other", "/opt/other.so");
        }
        m.dialogs.answerMessage(mrOk);
        m.dialogs.answerMessage(mrOk);
        int rc;
        {
            FileSizeLimit limit(30);
            rc = RunProgram(TInstallMode::Remove, 3, m.dialogs, m.program);
        }
        // Success despite the limit, with the usual report.
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(m.texts().back(), "Trovix was removed successfully.");
    }
}
