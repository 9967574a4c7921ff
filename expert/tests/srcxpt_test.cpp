// The expert object linked in (the IDE 3.0 build): its entry function, the
// menu item, the shortcut kept in the settings file, the word at the caret.
#include "propfrm.h"
#include "srcxpt.h"
#include "srcxptform.h"

#include "toolbox/ide/memorytools.h"
#include "toolbox/inifile.h"
#include "toolbox/testing.h"
#include "toolbox/ui/scripteddialogs.h"

#include <QComboBox>
#include <gtest/gtest.h>

#include <vector>

using namespace toolbox::ide;
using toolbox::testing::TempDir;

namespace {

// A main menu with one Search menu: Find, Search Again, Incremental Search,
// Go to Line (indexes 0 to 3), kept as a list of item records.
struct FakeItem {
    // The expert's new item is checked against Caption, Name, ShortCut and Flags. OnClick is kept
    // so that Item::Click can call it.
    std::string Caption, Name;
    uint16_t ShortCut = 0;
    TIMenuFlags Flags = 0;
    TIMenuClickEvent OnClick;
};

// Fakes the IDE's main menu as one flat Search list. Item objects are index views into that list
// and are made anew on every call, with -1 standing for the Search menu itself. An insert shifts
// the later indexes, so an Item made earlier may then point at a different entry.
class FakeMenu : public TIMainMenuIntf, public std::enable_shared_from_this<FakeMenu> {
public:
    std::vector<FakeItem> Search{{"&Find...", "SearchFindItem", 0, 0, {}},
                                 {"&Search Again", "SearchAgainItem", 0, 0, {}},
                                 {"&Incremental Search", "SearchIncrementalItem", 0, 0, {}},
                                 {"&Go to Line Number...", "SearchGoToItem", 0, 0, {}}};
    // When false, FindMenuItem cannot find the incremental search item, which leaves the expert no
    // place for its own item.
    bool WithIncremental = true;

    class Item : public TIMenuItemIntf {
    public:
        Item(FakeMenu &m, int index) : M(m), Index(index) {}
        int GetIndex() override { return Index; }
        std::shared_ptr<TIMenuItemIntf> GetParent() override
        {
            return Index < 0 ? nullptr : std::make_shared<Item>(M, -1); // -1: the Search menu
        }
        // Only the menu (index -1) has children; an item reports none.
        int GetItemCount() override { return Index < 0 ? int(M.Search.size()) : 0; }
        std::shared_ptr<TIMenuItemIntf> GetItem(int i) override { return std::make_shared<Item>(M, i); }
        std::shared_ptr<TIMenuItemIntf> InsertItem(int index, const std::string &caption, const std::string &name,
                                                   const std::string &, uint16_t shortCut, int, int, TIMenuFlags flags,
                                                   TIMenuClickEvent onClick) override
        {
            // Entries from index onward move down by one; the returned Item names the new entry.
            M.Search.insert(M.Search.begin() + index, FakeItem{caption, name, shortCut, flags, onClick});
            return std::make_shared<Item>(M, index);
        }
        bool DestroyMenuItem() override { return false; }
        // at throws for the menu's -1 index, so these accessors work only on items.
        std::string GetCaption() override { return M.Search.at(size_t(Index)).Caption; }
        std::string GetName() override { return M.Search.at(size_t(Index)).Name; }
        uint16_t GetShortCut() override { return M.Search.at(size_t(Index)).ShortCut; }
        bool SetShortCut(uint16_t s) override
        {
            M.Search.at(size_t(Index)).ShortCut = s;
            return true;
        }
        TIMenuFlags GetFlags() override { return M.Search.at(size_t(Index)).Flags; }
        // Calls the handler the expert passed to InsertItem, with this item as the sender.
        void Click() { M.Search.at(size_t(Index)).OnClick(this); }

    private:
        FakeMenu &M;
        int Index;
    };

    std::shared_ptr<TIMenuItemIntf> GetMenuItems() override { return std::make_shared<Item>(*this, -1); }
    std::shared_ptr<TIMenuItemIntf> FindMenuItem(const std::string &name) override
    {
        for (size_t i = 0; i < Search.size(); ++i)
            if (Search[i].Name == name && (WithIncremental || name != "SearchIncrementalItem"))
                return std::make_shared<Item>(*this, int(i));
        return nullptr;
    }
};

// Tool services held in memory whose main menu is the fake above; everything else comes from
// TMemoryToolServices.
class MenuToolServices : public TMemoryToolServices {
public:
    std::shared_ptr<FakeMenu> Menu = std::make_shared<FakeMenu>();
    std::shared_ptr<TIMainMenuIntf> GetMainMenu() override { return Menu; }
};

// Experts handed to the registration callback. Machine releases them at teardown, so a test that
// releases one itself must clear the list first to avoid a second Release.
std::vector<TIExpert *> Registered;
bool RegisterExpert(TIExpert *expert)
{
    Registered.push_back(expert);
    return true;
}

// One simulated machine per test. WINDIR points at a temporary directory, and settings() opens
// trovix3.ini there, where the tests look for the stored shortcut. The expert's dialogs are
// scripted rather than shown.
struct Machine {
    TempDir windows;
    MenuToolServices services;
    toolbox::ui::ScriptedDialogs dialogs;
    Machine()
    {
        ::setenv("WINDIR", windows.path().c_str(), 1);
        Registered.clear();
        trovix::SetExpertDialogs(&dialogs);
    }
    ~Machine()
    {
        for (TIExpert *e : Registered)
            e->Release();
        Registered.clear();
        ::unsetenv("WINDIR");
    }
    toolbox::IniFile settings() { return toolbox::IniFile(windows.file("trovix3.ini")); }
};

} // namespace

// Calls the entry function twice. The first call registers one expert and inserts its menu item;
// the second returns false and changes nothing. Then it checks the expert's identity, the slots
// that throw Abstract Error, and that the last Release clears the globals and writes the shortcut.
TEST(TrovixExpert, EntryRegistersOnceAndInsertsTheItem)
{
    Machine m;
    // terminate starts out non-null, so the check below shows that the entry function writes
    // nullptr into it.
    TExpertTerminateProc terminate = reinterpret_cast<TExpertTerminateProc>(&RegisterExpert);
    ASSERT_TRUE(INITEXPERT0017(&m.services, &RegisterExpert, &terminate));
    EXPECT_EQ(terminate, nullptr);
    ASSERT_EQ(Registered.size(), 1u);
    EXPECT_EQ(Registered[0], trovix::Expert);

    // Directly below the incremental search item, with the default Alt+F3.
    ASSERT_EQ(m.services.Menu->Search.size(), 5u);
    // Index 3 lies just below Incremental Search at index 2 and pushes Go to Line down to index 4.
    const FakeItem &item = m.services.Menu->Search[3];
    EXPECT_EQ(item.Caption, "Trovi&x");
    EXPECT_EQ(item.Name, "TrovixItem");
    EXPECT_EQ(item.Flags, 6u);
    // 32882 is 0x8072, the value the hot-key test pairs with Alt + F3.
    EXPECT_EQ(item.ShortCut, 32882);
    EXPECT_EQ(m.services.Menu->Search[4].Name, "SearchGoToItem");

    // The second call changes nothing.
    EXPECT_FALSE(INITEXPERT0017(&m.services, &RegisterExpert, &terminate));
    EXPECT_EQ(Registered.size(), 1u);
    EXPECT_EQ(m.services.Menu->Search.size(), 5u);

    TIExpert *e = Registered[0];
    EXPECT_EQ(e->GetVersion(), 3);
    EXPECT_EQ(e->GetName(), "Trovix");
    EXPECT_EQ(e->GetIDString(), "Corvane.Trovix");
    EXPECT_EQ(e->GetStyle(), esAddIn);
    EXPECT_EQ(e->GetState(), 0u); // no code editor window in this process
    // Unary + turns each captureless lambda into a plain function pointer, so the braced list has
    // a single element type.
    for (auto call : {+[](TIExpert *x) { x->GetAuthor(); }, +[](TIExpert *x) { x->GetComment(); },
                      +[](TIExpert *x) { x->GetPage(); }, +[](TIExpert *x) { x->GetGlyph(); },
                      +[](TIExpert *x) { x->GetMenuText(); }}) {
        try {
            call(e);
            ADD_FAILURE() << "an abstract slot answered";
        } catch (const trovix::EAbstractError &err) {
            EXPECT_STREQ(err.what(), "Abstract Error");
        }
    }

    // Reference counted: the last Release destroys the expert, which writes the shortcut.
    EXPECT_EQ(e->AddRef(), 2);
    EXPECT_EQ(e->Release(), 1);
    // One reference is left, so the search window still exists.
    EXPECT_NE(trovix::SourceExptForm, nullptr);
    EXPECT_EQ(e->Release(), 0);
    // Cleared so that Machine's destructor does not release the destroyed expert again.
    Registered.clear();
    EXPECT_EQ(trovix::Expert, nullptr);
    EXPECT_EQ(trovix::SourceExptForm, nullptr);
    EXPECT_EQ(trovix::PropForm, nullptr);
    EXPECT_EQ(m.settings().readInteger("Options", "Shortcut", -1), 32882);
}

// A shortcut stored before the entry call is used for the new item. SetShortcut updates the menu
// item at once, and the stored value is written when the expert is released.
TEST(TrovixExpert, ShortcutFromTheSettingsFile)
{
    Machine m;
    m.settings().writeInteger("Options", "Shortcut", 0x4054); // Ctrl+T
    ASSERT_TRUE(INITEXPERT0017(&m.services, &RegisterExpert, nullptr));
    EXPECT_EQ(m.services.Menu->Search[3].ShortCut, 0x4054);
    trovix::Expert->SetShortcut(0x6054);
    EXPECT_EQ(m.services.Menu->Search[3].ShortCut, 0x6054);
    EXPECT_EQ(trovix::Expert->Shortcut(), 0x6054);
    Registered[0]->Release();
    Registered.clear();
    EXPECT_EQ(m.settings().readInteger("Options", "Shortcut", -1), 0x6054);
}

// Without the incremental search item there is nowhere to insert. The entry function throws and
// undoes everything, and the shortcut stored beforehand stays as it was.
TEST(TrovixExpert, NoPlaceForTheItem)
{
    Machine m;
    m.services.Menu->WithIncremental = false;
    m.settings().writeInteger("Options", "Shortcut", 0x4054);
    try {
        INITEXPERT0017(&m.services, &RegisterExpert, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const toolbox::Exception &e) {
        EXPECT_STREQ(e.what(), "Unable to set shortcut");
    }
    // Nothing registered, the windows are gone again, the shortcut is not written.
    EXPECT_TRUE(Registered.empty());
    EXPECT_EQ(trovix::Expert, nullptr);
    EXPECT_EQ(trovix::SourceExptForm, nullptr);
    EXPECT_EQ(trovix::PropForm, nullptr);
    EXPECT_EQ(m.services.Menu->Search.size(), 4u);
    EXPECT_EQ(m.settings().readInteger("Options", "Shortcut", -1), 0x4054);
}

TEST(TrovixExpert, WordAtCaret)
{
    TMemoryToolServices s;
    const std::string longLine(600, 'a');
    const std::string firstLine(250, ' '); // line starts past the first block of 100
    const std::string text = "unit Main;\r\n"                    // line 1
                             "\r\n"                              // 2
                             "  Form1.Caption := x;\r\n"         // 3
                             + longLine + "\r\n"                 // 4
                             + firstLine + "begin_2 end";         // 5, no line end
    s.OpenBuffer("/p/Main.pas", text);
    s.SetCurrentFile("/p/Main.pas");
    auto view = s.GetModuleInterface("/p/Main.pas")->GetEditorInterface()->GetView(0);
    trovix::ToolServices = &s;
    const struct {
        int line, col;
        std::string word;
    } cases[] = {
        {1, 1, "unit"},        {1, 3, "unit"},   {1, 5, ""},     {1, 6, "Main"},    {1, 10, ""},
        {2, 1, ""},            {3, 9, "Caption"}, {3, 8, ""},     {3, 3, "Form1"},   {3, 15, "Caption"},
        {3, 21, ""},           {4, 1, std::string(511, 'a')},     {4, 511, std::string(511, 'a')},
        {4, 512, ""},          {5, 251, "begin_2"}, {5, 259, "end"}, {6, 1, ""},      {40, 1, ""},
        {1, 600, ""},          {3, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.col));
        view->SetPos(0, {int16_t(c.col), c.line});
        EXPECT_EQ(trovix::WordAtCaret(), c.word);
    }

    // Missing file, module, editor or view: nothing.
    view->SetPos(0, {1, 1});
    s.SetCurrentFile("/p/Other.pas");
    EXPECT_EQ(trovix::WordAtCaret(), "");
    s.OpenBuffer("/p/Other.pas", "unit Other;", 0);
    EXPECT_EQ(trovix::WordAtCaret(), "");
    s.OpenBuffer("/p/Other.pas", "unit Other;", 1, false);
    EXPECT_EQ(trovix::WordAtCaret(), "");
    s.OpenBuffer("/p/Other.pas", "unit Other;");
    EXPECT_EQ(trovix::WordAtCaret(), "unit");
    trovix::ToolServices = nullptr;
    EXPECT_EQ(trovix::WordAtCaret(), "");
}
