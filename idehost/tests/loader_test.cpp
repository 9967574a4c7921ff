// The host loads experts from the registry as real shared libraries: one
// that works, and one for each way a library can fail.
#include "mainwindow.h"

#include "toolbox/registry.h"
#include "toolbox/testing.h"
#include "toolbox/ui/scripteddialogs.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace idehost;
using namespace toolbox::ui;
using toolbox::testing::readAll;
using toolbox::testing::TempDir;

namespace {

// Per-test setup: a temporary folder holding the registry and the log file that the tiny expert
// writes, and scripted dialogs whose record the tests read back through asked() and last().
struct Machine {
    TempDir dir;
    // Built from dir, so dir must stay declared above it, because members are initialised in
    // declaration order.
    std::string log = dir.file("expert.log");
    ScriptedDialogs dialogs;

    using Experts = std::vector<std::pair<std::string, std::string>>;
    // Sets the registry root and the expert log through the environment, then writes one string
    // value per expert, from name to library path, under the experts key of the given host
    // version, which defaults to 3.
    explicit Machine(const Experts &experts, int version = 3)
    {
        ::setenv("TOOLBOX_REGISTRY_ROOT", dir.file("registry").c_str(), 1);
        ::setenv("TINY_EXPERT_LOG", log.c_str(), 1);
        // Opened only after TOOLBOX_REGISTRY_ROOT is set, so the values land in the temporary
        // folder and not in the user's registry.
        toolbox::Registry cu(toolbox::RegistryHive::CurrentUser);
        cu.openKey(toolbox::ide::ExpertsKey(version), true);
        for (const auto &[name, path] : experts)
            cu.writeString(name, path);
    }
    // Clears both variables so a later test does not inherit this machine's registry or log.
    ~Machine()
    {
        ::unsetenv("TOOLBOX_REGISTRY_ROOT");
        ::unsetenv("TINY_EXPERT_LOG");
    }
    // Each event adds one line, so this returns the whole history, for example "entry\nclick
    // TinyItem\n" after a load and one click.
    std::string events() { return readAll(log); }
};

// Collects the object names of the actions in the third menu-bar menu, in order, so tests can see
// where an expert put its item.
QStringList searchItems(TIdeMainWindow &w)
{
    QStringList out;
    for (QAction *a : w.menuBar()->actions().at(2)->menu()->actions())
        out << a->objectName();
    return out;
}

} // namespace

TEST(ExpertLoader, LoadsRunsAndReleases)
{
    Machine m(Machine::Experts{{"Tiny", TINY_good}});
    {
        // The window lives in its own scope so that the last check can show that destroying it,
        // after ReleaseExperts, logs nothing further.
        TIdeMainWindow w(m.dialogs, 3);
        const auto results = w.LoadExperts();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].Reason, TLoadReason::Loaded);
        EXPECT_TRUE(m.dialogs.asked().empty());
        ASSERT_EQ(w.Loader().Experts().size(), 1u);
        EXPECT_EQ(w.Loader().Experts()[0]->GetIDString(), "Toolbox.Tiny");
        // TinyItem follows SearchIncrementalItem because the tiny expert inserts at that item's
        // index plus one.
        EXPECT_EQ(searchItems(w), QStringList({"SearchFindItem", "SearchReplaceItem", "SearchAgainItem",
                                               "SearchIncrementalItem", "TinyItem", "SearchGoToItem"}));
        w.Action("TinyItem")->trigger();
        EXPECT_EQ(m.events(), "entry\nclick TinyItem\n");
        w.ReleaseExperts();
        // Released before the terminate procedure; the item goes with the library.
        EXPECT_EQ(m.events(), "entry\nclick TinyItem\ndestroyed\nterminate\n");
        EXPECT_EQ(w.Action("TinyItem"), nullptr);
    }
    EXPECT_EQ(m.events(), "entry\nclick TinyItem\ndestroyed\nterminate\n");
}

TEST(ExpertLoader, FailuresAreReportedAndTheIdeGoesOn)
{
    // This path cannot exist, so the loader fails while loading the library itself.
    const std::string missing = "/nonexistent/TROVIX3.DLL";
    // The test assumes that results come back in this order, one for each failure kind, with the
    // good library last.
    Machine m(Machine::Experts{{"Missing", missing},
               {"NoEntry", TINY_noentry},
               {"False", TINY_false},
               {"Throws", TINY_throws},
               {"OldApi", TINY_oldapi},
               {"Tiny", TINY_good}});
    TIdeMainWindow w(m.dialogs, 3);
    const auto results = w.LoadExperts();
    ASSERT_EQ(results.size(), 6u);
    const TLoadReason reasons[] = {TLoadReason::CannotLoad, TLoadReason::NoEntry,      TLoadReason::EntryFalse,
                                   TLoadReason::EntryThrew, TLoadReason::WrongVersion, TLoadReason::Loaded};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(results[i].Reason, reasons[i]) << results[i].ValueName;

    ASSERT_EQ(m.dialogs.asked().size(), 5u);
    const auto text = [&](size_t i) { return m.dialogs.asked()[i].message.text.toStdString(); };
    // The tail is the system loader's text for a missing file, which repeats the path.
    EXPECT_EQ(text(0), "Cannot load library " + missing + ": " + missing +
                           ": cannot open shared object file: No such file or directory");
    EXPECT_EQ(text(1), std::string("Cannot resolve symbol \"INITEXPERT0017\" in ") + TINY_noentry);
    EXPECT_EQ(text(2), std::string("Expert library ") + TINY_false +
                           " failed to initialise: INITEXPERT0017 returned false");
    EXPECT_EQ(text(3), std::string("Expert library ") + TINY_throws + " failed to initialise: tiny failure");
    // The oldapi kind exports the host's interface version plus one, so a host that offers 1 sees
    // a library that claims 2.
    EXPECT_EQ(text(4), std::string("Library ") + TINY_oldapi +
                           " was built for tool interface version 2, this IDE offers version 1");
    for (const auto &a : m.dialogs.asked())
        EXPECT_EQ(a.message.type, MsgDlgType::Error);

    // The failed libraries left nothing behind: their items are gone, the
    // expert the throwing one registered was released. The good one runs.
    EXPECT_EQ(m.events(), "entry\nterminate\n"            // false
                          "entry\ndestroyed\nterminate\n" // throws
                          "entry\n");                     // good
    // Neither the Doomed item from the false kind nor the throwing kind's item remains, and
    // TinyItem from the good library stays in place.
    EXPECT_EQ(searchItems(w), QStringList({"SearchFindItem", "SearchReplaceItem", "SearchAgainItem",
                                           "SearchIncrementalItem", "TinyItem", "SearchGoToItem"}));
    w.Action("TinyItem")->trigger();
    EXPECT_EQ(w.Loader().Experts().size(), 1u);
}

TEST(ExpertLoader, EachVersionHasItsKeyAndEntry)
{
    // Registered for 2.0: a 3.0 host does not see it; a 2.0 host looks for INITEXPERT0016.
    Machine m(Machine::Experts{{"Tiny", TINY_good}}, 2);
    {
        // A 3.0 host reads only the 3.0 experts key, finds no value there, and returns no results.
        TIdeMainWindow w3(m.dialogs, 3);
        EXPECT_TRUE(w3.LoadExperts().empty());
    }
    TIdeMainWindow w2(m.dialogs, 2);
    const auto results = w2.LoadExperts();
    ASSERT_EQ(results.size(), 1u);
    // The good kind exports only INITEXPERT0017, so the 2.0 entry name is not found.
    EXPECT_EQ(results[0].Reason, TLoadReason::NoEntry);
    EXPECT_EQ(m.dialogs.last().message.text.toStdString(),
              std::string("Cannot resolve symbol \"INITEXPERT0016\" in ") + TINY_good);
    // Neither host called into the library.
    EXPECT_EQ(m.events(), "");
}
