// Preset messages, recent files, form storage encodings and the sectioned toolbar.
#include "toolbox/inifile.h"
#include "toolbox/testing.h"
#include "toolbox/ui/finddialog.h"
#include "toolbox/ui/formstorage.h"
#include "toolbox/ui/presetmessages.h"
#include "toolbox/ui/recentfiles.h"
#include "toolbox/ui/scripteddialogs.h"
#include "toolbox/ui/speedbar.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QCheckBox>
#include <QRadioButton>
#include <QMenu>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace toolbox::ui;

TEST(PresetMessages, ValuesGoInVerbatim)
{
    // Each value is inserted once and not scanned again, so "%s%d" inside the path stays literal.
    EXPECT_EQ(fillTemplate(QStringLiteral("The file, %s has been modified before %s?"),
                           {QStringLiteral("/a/100%s%d.pas"), QStringLiteral("exiting")}),
              QStringLiteral("The file, /a/100%s%d.pas has been modified before exiting?"));
    // Missing values become empty, "%%" becomes "%", and other specifiers such as %d are left as
    // they are.
    EXPECT_EQ(fillTemplate(QStringLiteral("%s and %s, 50%% off %d"), {QStringLiteral("one")}),
              QStringLiteral("one and , 50% off %d"));
    ScriptedDialogs dialogs;
    PresetMessages m(dialogs);
    const int i = m.add({QStringLiteral("Overwrite %s?"), MsgDlgType::Confirmation, mbYesNoCancel, false});
    // The scripted answer is queued before execute, and execute's message box takes it.
    dialogs.answerMessage(mrNo);
    EXPECT_EQ(m.execute(nullptr, i, {QStringLiteral("x%s")}), mrNo);
    EXPECT_EQ(dialogs.last().message.text, QStringLiteral("Overwrite x%s?"));
    EXPECT_EQ(dialogs.last().message.buttons, mbYesNoCancel);
}

TEST(RecentFiles, MovesToTopDropsOldestAndKeepsItsMenu)
{
    // Capacity 3; the menu stays disabled while the list is empty.
    RecentFiles r(nullptr, 3);
    QMenu menu;
    r.setMenu(&menu);
    EXPECT_FALSE(menu.isEnabled());
    r.add(QStringLiteral("/a"));
    r.add(QStringLiteral("/b"));
    r.add(QStringLiteral("/c"));
    // The fourth entry goes to the top and the oldest, "/a", is dropped to keep three.
    r.add(QStringLiteral("/A"));
    EXPECT_EQ(r.items(), (QStringList{"/A", "/c", "/b"}));
    r.add(QStringLiteral("/d"));
    EXPECT_EQ(r.items(), (QStringList{"/d", "/A", "/c"}));
    ASSERT_EQ(menu.actions().size(), 3);
    // A caption is "&", then the accelerator, a tab and the path; position 1 gives "&2".
    EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("&2\t/A"));
    EXPECT_TRUE(menu.isEnabled());
    // After 9, accelerators go on with letters: index 9 gives "A", 10 gives "B".
    EXPECT_EQ(RecentFiles::caption(9, QStringLiteral("/x")), QStringLiteral("&A\t/x"));
    EXPECT_EQ(RecentFiles::caption(10, QStringLiteral("/x")), QStringLiteral("&B\t/x"));

    toolbox::testing::TempDir dir;
    toolbox::IniFile ini(dir.file("t.ini"));
    // save must remove this stale key, leaving only Item_0 to Item_2.
    ini.writeString("MRU", "Item_7", "stale");
    r.save(ini, "MRU");
    EXPECT_EQ(ini.readSection("MRU"), (std::vector<std::string>{"Item_0", "Item_1", "Item_2"}));
    RecentFiles again(nullptr, 3);
    again.add(QStringLiteral("/first"));
    again.load(ini, "MRU");
    // The entry added before load stays first and the loaded ones follow it; capacity 3 then cuts
    // "/c".
    EXPECT_EQ(again.items(), (QStringList{"/first", "/d", "/A"}));
}

TEST(FormStorage, FontsAndSetsAsText)
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(13);
    f.setBold(true);
    EXPECT_EQ(fontToText(f), QStringLiteral("DejaVu Sans Mono,13,px,[fsBold]"));
    QFont back;
    ASSERT_TRUE(fontFromText(fontToText(f), back));
    EXPECT_EQ(back.family(), f.family());
    EXPECT_EQ(back.pixelSize(), 13);
    EXPECT_TRUE(back.bold());
    EXPECT_FALSE(back.italic());
    QFont same = f;
    // Failed parses return false and leave the target font untouched; a size of 0 counts as
    // invalid.
    EXPECT_FALSE(fontFromText(QStringLiteral("Foo,0,px,[]"), same));
    EXPECT_FALSE(fontFromText(QStringLiteral("garbage"), same));
    EXPECT_EQ(same, f);
    // Spaces are trimmed and empty elements are dropped.
    EXPECT_EQ(setFromText(QStringLiteral("[ a, b ,,c]")), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(setToText({}), QStringLiteral("[]"));
}

TEST(FormStorage, WritesOnCloseAndOnceMoreOnlyWhenNeeded)
{
    toolbox::testing::TempDir dir;
    QWidget form;
    form.setGeometry(10, 20, 300, 200);
    QString value = QStringLiteral("one");
    {
        FormStorage s(&form);
        s.setIniFileName(QString::fromStdString(dir.file("f.ini")));
        s.setIniSection(QStringLiteral("Display"));
        s.addProperty(QStringLiteral("p"), [&] { return value; }, [&](const QString &v) { value = v; });
        // restore does nothing while storage is inactive.
        s.restore(); // inactive: nothing
        s.setActive(true);
        s.closeQuery();
        value = QStringLiteral("two");
        // After closeQuery with no closeRefused, destroying does not write again, so the file
        // still holds "one".
        s.destroying(); // the close went through: not written again
        EXPECT_EQ(toolbox::IniFile(dir.file("f.ini")).readString("Display", "p", ""), "one");
        s.closeQuery();
        // closeRefused marks the close as cancelled, so the next destroying writes the current
        // value, "three".
        s.closeRefused();
        value = QStringLiteral("three");
        s.destroying();
        EXPECT_EQ(toolbox::IniFile(dir.file("f.ini")).readString("Display", "p", ""), "three");
        value.clear();
        s.restore();
        EXPECT_EQ(value, QStringLiteral("three"));
    }
    toolbox::IniFile ini(dir.file("f.ini"));
    // Geometry goes in the same section: width 300 comes from setGeometry, and WindowState 0 is a
    // normal window.
    EXPECT_EQ(ini.readInteger("Display", "Width", 0), 300);
    EXPECT_EQ(ini.readInteger("Display", "WindowState", -1), 0);
}

TEST(SpeedBar, LayoutKeepsKnownButtonsInOrder)
{
    QWidget host;
    SpeedBar bar(QStringLiteral("bar"), &host);
    QAction a(QStringLiteral("&Alpha"), &host), b(QStringLiteral("&Beta"), &host), c(QStringLiteral("&Gamma"), &host);
    a.setToolTip(QStringLiteral("Alpha"));
    a.setStatusTip(QStringLiteral("Does alpha"));
    const int one = bar.addSection(QStringLiteral("One"));
    const int two = bar.addSection(QStringLiteral("Two"));
    bar.addItem(one, QStringLiteral("a"), &a);
    bar.addItem(one, QStringLiteral("b"), &b, QStringLiteral("Beta|"));
    bar.addItem(two, QStringLiteral("c"), &c);
    bar.setButtonLayout({QStringLiteral("c"), QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("c")});
    // "x" is unregistered and the second "c" is a repeat, so both are dropped.
    EXPECT_EQ(bar.buttonLayout(), (QStringList{"c", "a"}));
    bar.insertButton(QStringLiteral("b"), 1);
    // Worked through insertButton: c goes from position 0 to index 2, after b and a.
    bar.insertButton(QStringLiteral("c"), 3); // a move to the end
    EXPECT_EQ(bar.buttonLayout(), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(bar.button(QStringLiteral("a"))->statusTip(), QStringLiteral("Does alpha"));
    // The explicit hint "Beta|" replaces the action's tips: the tooltip is "Beta" and the status
    // tip is empty.
    EXPECT_EQ(bar.button(QStringLiteral("b"))->toolTip(), QStringLiteral("Beta"));
    EXPECT_EQ(bar.button(QStringLiteral("b"))->statusTip(), QString());
    a.setEnabled(false);
    // The action's changed signal updates the button without a rebuild.
    EXPECT_FALSE(bar.button(QStringLiteral("a"))->isEnabled());

    toolbox::testing::TempDir dir;
    toolbox::IniFile ini(dir.file("bar.ini"));
    bar.saveLayout(ini, "Bar");
    SpeedBar other(QStringLiteral("other"), &host);
    other.addSection(QStringLiteral("One"));
    other.addItem(0, QStringLiteral("a"), &a);
    other.addItem(0, QStringLiteral("c"), &c);
    other.setButtonLayout({QStringLiteral("a")});
    other.loadLayout(ini, "Bar");
    // Loading replaces the layout {"a"}; "b" is not registered on this bar and is dropped.
    EXPECT_EQ(other.buttonLayout(), (QStringList{"a", "c"})); // "b" unknown here
    other.loadLayout(ini, "Missing");
    // A section without Count leaves the layout unchanged.
    EXPECT_EQ(other.buttonLayout(), (QStringList{"a", "c"}));
}

TEST(FindDialog, StartsDownWithBothBoxesClear)
{
    FindDialog d;
    const FindOptions o = d.options();
    EXPECT_TRUE(o.down);
    EXPECT_FALSE(o.matchCase);
    EXPECT_FALSE(o.wholeWord);
    EXPECT_EQ(d.matchCaseBox()->text(), QStringLiteral("Match &case"));
    d.setOptions({QStringLiteral("x"), false, true, true});
    EXPECT_TRUE(d.upButton()->isChecked());
    EXPECT_EQ(d.findText(), QStringLiteral("x"));
}

TEST(SpeedBar, ButtonsDroppedOnTheBarOrBackIntoTheList)
{
    QWidget host;
    SpeedBar bar(QStringLiteral("bar"), &host);
    QAction a(QStringLiteral("&Alpha"), &host), b(QStringLiteral("&Beta"), &host);
    bar.addSection(QStringLiteral("One"));
    bar.addItem(0, QStringLiteral("a"), &a);
    bar.addItem(0, QStringLiteral("b"), &b);
    bar.setButtonLayout({QStringLiteral("a")});
    // The widgets are shown so the buttons get the geometry dropIndex needs.
    host.show();
    QApplication::processEvents();
    auto mime = [](const char *name) {
        auto *m = new QMimeData;
        m->setData(QString::fromLatin1(SpeedBar::mimeType()), QByteArray(name));
        return m;
    };
    // Outside customisation the bar takes nothing.
    std::unique_ptr<QMimeData> m1(mime("b"));
    QDragEnterEvent refused(QPoint(1, 1), Qt::MoveAction, m1.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &refused);
    // Before customize the bar refuses drag entry.
    EXPECT_FALSE(refused.isAccepted());

    QDialog *dialog = bar.customize();
    auto *custom = static_cast<SpeedBarCustomizeDialog *>(dialog);
    ASSERT_EQ(custom->buttonList()->count(), 2);
    // Section 0 is listed as soon as the dialog opens; the caption has its "&" removed.
    EXPECT_EQ(custom->buttonList()->item(1)->text(), QStringLiteral("Beta"));
    // Dropped left of the first button's centre: it goes in front. (Qt delivers
    // a drop to the widget that accepted the drag's entry.)
    QDragEnterEvent enter(QPoint(1, 1), Qt::MoveAction, m1.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(1, 1), Qt::MoveAction, m1.get(), Qt::LeftButton, Qt::NoModifier);
    // x=1 is left of the centre of "a", so the index is 0. The insert is queued, which is why
    // events are processed before the check.
    QApplication::sendEvent(&bar, &drop);
    EXPECT_TRUE(drop.isAccepted());
    QApplication::processEvents();
    EXPECT_EQ(bar.buttonLayout(), (QStringList{"b", "a"}));
    // A bar button dropped into the list leaves the bar.
    std::unique_ptr<QMimeData> m2(mime("a"));
    QDragEnterEvent enterList(QPoint(5, 5), Qt::MoveAction, m2.get(), Qt::LeftButton, Qt::NoModifier);
    // A list's drag events arrive at its viewport. This event has no source widget, so it does not
    // count as a drag from the list itself, and it is accepted.
    QApplication::sendEvent(custom->buttonList()->viewport(), &enterList);
    EXPECT_TRUE(enterList.isAccepted());
    QDropEvent back(QPointF(5, 5), Qt::MoveAction, m2.get(), Qt::LeftButton, Qt::NoModifier);
    // The list calls removeButton directly, so the layout changes without processing events.
    QApplication::sendEvent(custom->buttonList()->viewport(), &back);
    EXPECT_EQ(bar.buttonLayout(), (QStringList{"b"}));
    dialog->close();
    // customizing clears only when the dialog is destroyed, which happens after close once events
    // are processed.
    QApplication::processEvents();
    EXPECT_FALSE(bar.customizing());
}
