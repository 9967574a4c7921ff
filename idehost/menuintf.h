#pragma once
// The menu interfaces over the main window's real menu: an item is a QAction
// (a submenu's item is its menu action), the root is the menu bar. Items are
// found by object name, as the IDE finds its components by name.
#include "toolbox/ide/toolsapi.h"

#include <QAction>
#include <QList>
#include <QMenuBar>
#include <QPointer>

namespace idehost {

class THostMenu {
public:
    explicit THostMenu(QMenuBar *bar) : Bar(bar) {}

    QMenuBar *MenuBar() const { return Bar; }
    std::shared_ptr<toolbox::ide::TIMainMenuIntf> MainMenu();

    // Items that experts inserted. Their click methods are code of an expert
    // library: the host removes them before it closes the library.
    int InsertedCount() const { return int(Inserted.size()); }
    void DropInsertedFrom(int mark);
    void Record(QAction *action) { Inserted.push_back(action); }

private:
    QPointer<QMenuBar> Bar;
    QList<QPointer<QAction>> Inserted;
};

// The interface of one item; nullptr action means the menu bar's root.
std::shared_ptr<toolbox::ide::TIMenuItemIntf> MenuItemIntf(THostMenu &menu, QAction *action);

} // namespace idehost
