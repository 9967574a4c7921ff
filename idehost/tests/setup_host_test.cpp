// The setup programs and the host meet only in the registry: the real
// trovixsetup, run as a program against a fresh configuration folder, writes
// what the real idehost then loads; trovixremove takes it away again.
#include "mainwindow.h"

#include "toolbox/testing.h"
#include "toolbox/ui/scripteddialogs.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

using namespace idehost;
using toolbox::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Sets (or, with nullopt, removes) environment variables for its lifetime.
class Environment {
public:
    // For each name, the constructor first records the current value, or its absence, in Saved and
    // then sets or unsets it, so the destructor can restore the environment exactly as it was.
    explicit Environment(const std::map<std::string, std::optional<std::string>> &values)
    {
        for (const auto &[name, value] : values) {
            const char *old = std::getenv(name.c_str());
            Saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // Puts every saved value back and unsets the names that were absent, so later tests see the
    // environment they started with.
    ~Environment()
    {
        for (const auto &[name, value] : Saved)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

private:
    // Maps each name to its value before construction. nullopt means the variable was not set.
    std::map<std::string, std::optional<std::string>> Saved;
};

// exitCode stays -1 when the run timed out or the program did not exit normally. On a timeout both
// outputs stay empty.
struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

// Runs a setup program with nobody at the screen, in this process's environment.
ProgramRun runProgram(const char *program)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable is added to a copy of this process's environment, so the child also sees
    // whatever Environment has set.
    env.insert(QStringLiteral("TOOLBOX_UNATTENDED"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QString::fromLocal8Bit(program), {});
    // Waits up to 60 seconds. On a timeout it kills the child and waits again, so no child
    // outlives the test, and then returns the default result.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // A crash reports -1 instead of the exit code, and the output is read in full only after the
    // program ends.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

} // namespace

TEST(SetupAndHost, TheHostLoadsWhatSetupRegisteredAndNothingAfterRemoval)
{
    struct Build {
        int version;
        const char *setup, *remove, *library;
    };
    // Runs the full install, load, remove and reload cycle once for each host version.
    for (const Build &b : {Build{2, TROVIXSETUP2_PROGRAM, TROVIXREMOVE2_PROGRAM, "TROVIX2.DLL"},
                           Build{3, TROVIXSETUP3_PROGRAM, TROVIXREMOVE3_PROGRAM, "TROVIX3.DLL"}}) {
        SCOPED_TRACE(b.version);
        // A new home folder for each round, so the 3.0 round sees nothing left over from the 2.0
        // round.
        TempDir home;
        // Both sides find the registry where a user's run would: no root given.
        Environment env({{"HOME", home.path()},
                         {"XDG_CONFIG_HOME", home.file("config")},
                         {"XDG_DATA_HOME", home.file("data")},
                         {"TOOLBOX_REGISTRY_ROOT", std::nullopt},
                         {"WINDIR", std::nullopt}});
        // The version as it appears in the install path and in the programs' messages.
        const std::string v = b.version == 2 ? "2.0" : "3.0";
        // Runs before setup, because without the host's registry setup fails, as the last test
        // shows. With XDG_DATA_HOME set, the root lies under the temporary data folder.
        const std::string root = EnsureIdeInstalled(b.version, DefaultRootDir(b.version));
        ASSERT_EQ(root, home.file("data/toolbox/idehost/" + v));
        // The path the library is expected at after setup and gone from after removal.
        const std::string installed = root + "/BIN/" + b.library;

        const ProgramRun setup = runProgram(b.setup);
        EXPECT_EQ(setup.exitCode, 0);
        // Unattended, the program prints its question and its result to standard output and goes
        // on without waiting for an answer.
        EXPECT_EQ(setup.out, "Trovix: Trovix for Borland Delphi " + v +
                                 " will be installed on your machine. Continue?\n"
                                 "Trovix: Installation completed successfully. Trovix will appear under the Search "
                                 "menu the next time Delphi is started.\n");
        EXPECT_EQ(setup.err, "");
        EXPECT_TRUE(fs::is_regular_file(installed));
        // With no registry root given, setup writes the registry under XDG_CONFIG_HOME, where the
        // host also looks.
        EXPECT_TRUE(fs::is_regular_file(home.file("config/toolbox/registry/HKEY_CURRENT_USER.reg")));

        toolbox::ui::ScriptedDialogs dialogs;
        {
            // This window is destroyed before the remove program runs.
            TIdeMainWindow w(dialogs, b.version);
            const auto results = w.LoadExperts();
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].ValueName, "Trovix");
            EXPECT_EQ(results[0].Path, installed);
            // A failed load stops the round here and prints the loader's message.
            ASSERT_EQ(results[0].Reason, TLoadReason::Loaded) << results[0].Message;
            ASSERT_EQ(w.Loader().Experts().size(), 1u);
            EXPECT_EQ(w.Loader().Experts()[0]->GetVersion(), b.version);
            EXPECT_NE(w.Action("TrovixItem"), nullptr);
            w.ReleaseExperts();
        }

        const ProgramRun remove = runProgram(b.remove);
        EXPECT_EQ(remove.exitCode, 0);
        EXPECT_EQ(remove.out, "Trovix: Trovix for Borland Delphi " + v +
                                  " will be removed from your machine. Continue?\n"
                                  "Trovix: Trovix was removed successfully.\n");
        EXPECT_EQ(remove.err, "");
        EXPECT_FALSE(fs::exists(installed));
        {
            TIdeMainWindow w(dialogs, b.version);
            // With the value removed, a fresh host finds nothing to load and adds no item.
            EXPECT_TRUE(w.LoadExperts().empty());
            EXPECT_EQ(w.Action("TrovixItem"), nullptr);
        }
        EXPECT_TRUE(dialogs.asked().empty()); // the host had nothing to complain about
    }
}

// Without the host's registry the setup program fails, on standard error.
TEST(SetupAndHost, SetupWithoutTheIdeFailsUnattended)
{
    TempDir home;
    Environment env({{"HOME", home.path()},
                     {"XDG_CONFIG_HOME", home.file("config")},
                     {"XDG_DATA_HOME", home.file("data")},
                     {"TOOLBOX_REGISTRY_ROOT", std::nullopt},
                     {"WINDIR", std::nullopt}});
    // EnsureIdeInstalled is not called here, so the program finds no host registry.
    const ProgramRun setup = runProgram(TROVIXSETUP3_PROGRAM);
    // The question is still printed before the failure, and the exit code is 1.
    EXPECT_EQ(setup.exitCode, 1);
    EXPECT_EQ(setup.out, "Trovix: Trovix for Borland Delphi 3.0 will be installed on your machine. Continue?\n");
    EXPECT_EQ(setup.err, "Error: Trovix requires Borland Delphi version 3.0\n");
}
