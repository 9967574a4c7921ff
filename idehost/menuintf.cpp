/*
 * Puts the tool-API menu interfaces over the real Qt menu. Each MenuItem wraps one QAction through
 * a guarded pointer, or stands for the menu bar itself when built with a null action, and MainMenu
 * hands out that root and searches the tree by name. An item's index and parent come from asking
 * its action which QMenu or menu bar lists it, so they follow the live menus as items come and go.
 * Inserted actions are recorded in THostMenu so that DropInsertedFrom can delete them later.
 * Interfaces held after that find their guarded action null and answer with -1, null, empty or
 * false.
 */
#include "menuintf.h"

#include "toolbox/ui/hotkeyedit.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

using namespace toolbox::ide;

namespace idehost {

namespace {

// Dynamic property that keeps the raw shortcut value an expert set, so GetShortCut returns that
// exact number instead of one recomputed from the QKeySequence.
const char *const ShortCutProperty = "toolboxShortCut";

// The widget that lists the action: its menu or the menu bar.
QWidget *containerOf(QAction *action, QMenuBar *bar)
{
    // Returns the first QMenu that lists the action, or the bar when the action sits directly on
    // it; an action listed nowhere yields null, which GetIndex and GetParent turn into -1 and
    // null.
    for (QObject *o : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(o))
            return menu;
        if (o == bar)
            return bar;
    }
    return nullptr;
}

class MenuItem : public TIMenuItemIntf {
public:
    // Root is fixed at construction, so an item whose action is deleted later reads as a dead
    // item, not as the menu bar.
    MenuItem(THostMenu &menu, QAction *action) : Menu(menu), Action(action), Root(action == nullptr) {}

    int GetIndex() override
    {
        if (Root || !Action)
            return -1;
        QWidget *c = containerOf(Action, Menu.MenuBar());
        // The index is the action's place in its container's current list, so it shifts as items
        // are inserted or removed before it.
        return c ? int(c->actions().indexOf(Action.data())) : -1;
    }

    std::shared_ptr<TIMenuItemIntf> GetParent() override
    {
        if (Root || !Action)
            return nullptr;
        QWidget *c = containerOf(Action, Menu.MenuBar());
        if (!c)
            return nullptr;
        // Children of the bar get the root item as parent, and children of a submenu get that
        // submenu's menu action, so repeated GetParent calls climb to the root and then yield
        // null.
        if (c == Menu.MenuBar())
            return MenuItemIntf(Menu, nullptr);
        return MenuItemIntf(Menu, static_cast<QMenu *>(c)->menuAction());
    }

    int GetItemCount() override
    {
        QWidget *c = items(false);
        return c ? int(c->actions().size()) : 0;
    }

    std::shared_ptr<TIMenuItemIntf> GetItem(int index) override
    {
        QWidget *c = items(false);
        if (!c || index < 0 || index >= c->actions().size())
            return nullptr;
        return MenuItemIntf(Menu, c->actions().at(index));
    }

    std::shared_ptr<TIMenuItemIntf> InsertItem(int index, const std::string &caption, const std::string &name,
                                               const std::string &hint, uint16_t shortCut, int context, int,
                                               TIMenuFlags flags, TIMenuClickEvent onClick) override
    {
        // Passing true turns a plain item into a submenu when something is inserted under it.
        QWidget *c = items(true);
        if (!c)
            return nullptr;
        // A separator's caption is "-" to the expert but no text to the menu,
        // which would draw it beside the line.
        auto *action = new QAction(caption == "-" ? QString() : QString::fromStdString(caption), c);
        action->setObjectName(QString::fromStdString(name));
        action->setStatusTip(QString::fromStdString(hint));
        // The help context number is kept as text in What's This; zero leaves it empty.
        action->setWhatsThis(context ? QString::number(context) : QString());
        action->setSeparator(caption == "-");
        action->setEnabled(flags & mfEnabled);
        action->setVisible(flags & mfVisible);
        action->setCheckable(flags & (mfChecked | mfRadioItem));
        action->setChecked(flags & mfChecked);
        // The IDE's shortcuts work in every window of it, the code editor's too.
        action->setShortcutContext(Qt::ApplicationShortcut);
        setShortCut(action, shortCut);
        if (onClick) {
            THostMenu *menu = &Menu;
            // The click handler builds a fresh interface for the action on every click and passes
            // its raw pointer. Because the action is the connection's context object, deleting the
            // action also drops this handler.
            QObject::connect(action, &QAction::triggered, action, [menu, action, onClick] {
                auto self = MenuItemIntf(*menu, action);
                onClick(self.get());
            });
        }
        const QList<QAction *> list = c->actions();
        // An index outside the list, such as -1 or the current count, appends. Otherwise the
        // action goes before the item now at that index, so index 4 in a five-item menu makes it
        // the fifth entry.
        c->insertAction(index >= 0 && index < list.size() ? list.at(index) : nullptr, action);
        // Recorded so that the host can delete it before it closes the expert library that holds
        // onClick.
        Menu.Record(action);
        return MenuItemIntf(Menu, action);
    }

    bool DestroyMenuItem() override
    {
        if (Root || !Action)
            return false;
        // Deleting the action removes it from its menu and nulls every QPointer to it, this one
        // included.
        delete Action.data();
        return true;
    }

    std::string GetCaption() override
    {
        if (!Action)
            return {};
        // Separators report "-", the same caption InsertItem takes to make them.
        return Action->isSeparator() ? std::string("-") : Action->text().toStdString();
    }
    std::string GetName() override { return Action ? Action->objectName().toStdString() : std::string(); }

    uint16_t GetShortCut() override
    {
        if (!Action)
            return 0;
        // A value set through this interface takes priority. Otherwise only the first key of the
        // Qt shortcut is converted, so actions the host created also report a value.
        const QVariant v = Action->property(ShortCutProperty);
        if (v.isValid())
            return uint16_t(v.toUInt());
        const QKeySequence key = Action->shortcut();
        return key.isEmpty() ? 0 : toolbox::ui::shortCutOf(key[0].key(), key[0].keyboardModifiers());
    }

    bool SetShortCut(uint16_t shortCut) override
    {
        if (!Action)
            return false;
        setShortCut(Action, shortCut);
        return true;
    }

    TIMenuFlags GetFlags() override
    {
        if (!Action)
            return mfInvalid;
        // Only three flags are rebuilt from the action's state.
        TIMenuFlags f = 0;
        if (Action->isEnabled())
            f |= mfEnabled;
        if (Action->isVisible())
            f |= mfVisible;
        if (Action->isChecked())
            f |= mfChecked;
        return f;
    }

private:
    static void setShortCut(QAction *action, uint16_t shortCut)
    {
        action->setShortcut(toolbox::ui::keySequenceOf(shortCut));
        action->setProperty(ShortCutProperty, uint(shortCut));
    }

    // The widget holding this item's children; an item gets a submenu on demand.
    QWidget *items(bool create)
    {
        if (Root)
            return Menu.MenuBar();
        if (!Action)
            return nullptr;
        if (QMenu *m = Action->menu())
            return m;
        if (!create)
            return nullptr;
        // The new submenu is parented to the widget that lists the action and takes the action's
        // caption as its title.
        auto *m = new QMenu(Action->text(), containerOf(Action, Menu.MenuBar()));
        Action->setMenu(m);
        return m;
    }

    THostMenu &Menu;
    QPointer<QAction> Action;
    bool Root;
};

class MainMenu : public TIMainMenuIntf {
public:
    explicit MainMenu(THostMenu &menu) : Menu(menu) {}

    std::shared_ptr<TIMenuItemIntf> GetMenuItems() override { return MenuItemIntf(Menu, nullptr); }

    std::shared_ptr<TIMenuItemIntf> FindMenuItem(const std::string &name) override
    {
        if (!Menu.MenuBar())
            return nullptr;
        const QString wanted = QString::fromStdString(name);
        QAction *found = nullptr;
        // Walks depth-first through every submenu and stops at the first match. Names compare
        // case-insensitively, and an empty name matches nothing.
        auto walk = [&](auto &&self, const QList<QAction *> &actions) -> void {
            for (QAction *a : actions) {
                if (found)
                    return;
                if (a->objectName().compare(wanted, Qt::CaseInsensitive) == 0 && !wanted.isEmpty()) {
                    found = a;
                    return;
                }
                if (QMenu *m = a->menu())
                    self(self, m->actions());
            }
        };
        walk(walk, Menu.MenuBar()->actions());
        return found ? MenuItemIntf(Menu, found) : nullptr;
    }

private:
    THostMenu &Menu;
};

} // namespace

std::shared_ptr<TIMainMenuIntf> THostMenu::MainMenu() { return std::make_shared<idehost::MainMenu>(*this); }

void THostMenu::DropInsertedFrom(int mark)
{
    // Deletes recorded actions beyond the first mark entries, newest first; an entry already
    // deleted is a null QPointer, and deleting null does nothing. Mark 0 removes every recorded
    // insertion.
    while (Inserted.size() > mark) {
        delete Inserted.takeLast().data();
    }
}

// Each call makes a new interface object, so two interfaces for the same action are distinct
// pointers.
std::shared_ptr<TIMenuItemIntf> MenuItemIntf(THostMenu &menu, QAction *action)
{
    return std::make_shared<MenuItem>(menu, action);
}

} // namespace idehost
