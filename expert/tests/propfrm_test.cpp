// The properties dialog: aliases (expansion, editing, reordering, storing),
// the hot-key field, and the round trip through the search window.
#include "windowfixture.h"

#include "toolbox/ui/hotkeyedit.h"

#include <QCheckBox>
#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace trovix;
using namespace trovix::testing;

namespace {

// Joins column 0 of every top-level item with single blanks, so a whole order compares as one
// string such as "a new b"; the file masks in column 1 are left out.
std::string names(const TPropForm &p)
{
    QStringList list;
    for (int i = 0; i < p.ListView1->topLevelItemCount(); ++i)
        list << p.ListView1->topLevelItem(i)->text(0);
    return list.join(QLatin1Char(' ')).toStdString();
}

// The in-place name editor now open (closed ones linger until deleted later).
QLineEdit *openEditor(const TAliasListView *lv)
{
    // Looks only among the viewport's children and takes the first visible editor; nullptr means
    // no edit is open, which the callers check with ASSERT_TRUE before typing into it.
    for (QLineEdit *e : lv->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            return e;
    return nullptr;
}

// Runs `step` once the modal dialog is up; a failing step still closes it.
void whenShown(QDialog *dialog, std::function<void()> step)
{
    // The zero-delay timer fires only once the event loop runs, which here is inside the dialog
    // shown by the caller's next call, such as PropBtnClick. So whenShown must come before that
    // call. Because the dialog is the timer's context object, the step is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, dialog, [dialog, step] {
        step();
        // The step usually closes the dialog with OK or Cancel itself. reject runs only when it
        // did not, for example after a failed ASSERT returned early from the lambda, so the modal
        // loop cannot hang the test.
        if (dialog->isVisible())
            dialog->reject();
    });
}

} // namespace

// The aliases come from the [Aliases] section written before Create. Src and SRC in the same file
// show that the lookup ignores case and that the first key in file order wins.
TEST_F(WindowTest, AliasesExpandByWholeNameIgnoringCase)
{
    WriteIni("[Aliases]\r\nSrc=/src/*.pas;/src/inc\r\nrtl=/rtl\r\nSRC=/later\r\n");
    Create();
    const struct {
        const char *Text, *Expanded;
    } cases[] = {
        {"src", "/src/*.pas;/src/inc"}, // the first of two with the same name
        {"RTL", "/rtl"},
        {"src;rtl", "src;rtl"},          // several items are never expanded
        {"sr", "sr"},
        {"", ""},
    };
    // Each text is expanded on its own. Only a text equal to one whole alias name, in any case, is
    // replaced; partial names, lists with ';' and the empty text come back unchanged.
    for (const auto &c : cases)
        EXPECT_EQ(Prop->ExpandAlias(c.Text), c.Expanded) << c.Text;
}

// Adds a differently cased duplicate and a nameless row through the list view, then stores the
// view. It checks the in-memory lookup, then what Destroy writes to the file, and finally what a
// new Create reads back.
TEST_F(WindowTest, AliasesAreWrittenInListOrderAndDuplicatesCollapse)
{
    WriteIni("[Options]\r\nSubDirs=1\r\n[Aliases]\r\nSrc=/a\r\nrtl=/rtl\r\n");
    Create();
    // AliasNames keeps the spelling and the order of the settings file.
    EXPECT_EQ(Prop->AliasNames, (std::vector<std::string>{"Src", "rtl"}));
    // Fills the view from the stored aliases, so that the two added rows follow them: Src, rtl,
    // src, then the nameless one.
    Prop->LoadAliasView();
    Prop->ListView1->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("src"), QStringLiteral("/b")}));
    Prop->ListView1->addTopLevelItem(new QTreeWidgetItem({QString(), QStringLiteral("/nameless")}));
    Prop->StoreAliasView();
    EXPECT_EQ(Prop->ExpandAlias("SRC"), "/a") << "the first of two with the same name";
    // The file is inspected only after Destroy, which is when these tests find the aliases
    // written.
    Destroy();
    // The later value wins under the first spelling, as the profile functions do it;
    // a nameless alias is no key and is dropped.
    EXPECT_NE(Ini().find("[Aliases]\r\nSrc=/b\r\nrtl=/rtl\r\n["), std::string::npos) << Ini();
    EXPECT_EQ(Ini().find("nameless"), std::string::npos);
    // A fresh Create reads the written file back. The duplicate has collapsed, so the names are
    // again Src and rtl, but Src now expands to the later value /b.
    Create();
    EXPECT_EQ(Prop->AliasNames, (std::vector<std::string>{"Src", "rtl"}));
    EXPECT_EQ(Prop->ExpandAlias("src"), "/b");
}

// OK with an alias selected puts that alias's name, not its masks, into the file list box. The
// search then receives the name and finds sub/a.pas through the alias.
TEST_F(WindowTest, OkOnTheAliasesPagePutsTheNameAndTheSearchExpandsIt)
{
    const std::string a = Source("sub/a.pas", "key\n");
    // The alias points at the sub directory of the fixture's source tree, which holds the only
    // file containing key.
    WriteIni("[Aliases]\r\nmine=" + Src.path() + "/sub\r\n");
    TSourceExptForm &f = Create();
    // Queued before PropBtnClick, which shows the dialog; the step runs while the dialog is up.
    whenShown(Prop.get(), [&] {
        EXPECT_EQ(Prop->PageControl1->currentWidget(), Prop->tsAliases) << "Aliases shown first";
        Prop->ListView1->setCurrentItem(Prop->ListView1->topLevelItem(0));
        Prop->OKBtn->click();
    });
    f.PropBtnClick();
    EXPECT_EQ(f.cbFileList->currentText(), "mine");

    // The text passed to the search is still the alias name, so the hits must come from its
    // expansion.
    ASSERT_TRUE(RunSearch("key", f.cbFileList->currentText()));
    ASSERT_EQ(Tree().size(), 2u);
    EXPECT_EQ(f.cbFileList->itemText(0), "mine") << "the history keeps the alias as typed";

    // On the other page OK leaves the box alone.
    f.cbFileList->setEditText("other");
    whenShown(Prop.get(), [&] {
        Prop->PageControl1->setCurrentWidget(Prop->tsPreferences);
        Prop->OKBtn->click();
    });
    f.PropBtnClick();
    EXPECT_EQ(f.cbFileList->currentText(), "other");
}

// First checks the defaults shown on opening: Alt+F3, editor fetch and live update on, list
// expansion off, extensions pas;dpr;inc. Then OK must carry every edited value back into the form
// and into the fixture's Shortcut.
TEST_F(WindowTest, PreferencesAndHotKeyRoundTrip)
{
    TSourceExptForm &f = Create();
    // Set before the dialog opens; the step checks that the hot-key field shows this value.
    Shortcut = 0x8072;
    whenShown(Prop.get(), [&] {
        EXPECT_EQ(Prop->HotKey(), 0x8072);
        EXPECT_TRUE(Prop->cbGetEditStr->isChecked());
        EXPECT_TRUE(Prop->cbAutoUpdate->isChecked());
        EXPECT_FALSE(Prop->cbExpandList->isChecked());
        EXPECT_EQ(Prop->eDefExt->text(), "pas;dpr;inc");
        Prop->cbGetEditStr->setChecked(false);
        Prop->cbExpandList->setChecked(true);
        Prop->eDefExt->setText("pp");
        // Ctrl+K typed into the hot-key field; after OK it is stored as 0x404B.
        QTest::keyClick(Prop->HotKey1, Qt::Key_K, Qt::ControlModifier);
        Prop->OKBtn->click();
    });
    f.PropBtnClick();
    EXPECT_EQ(Shortcut, 0x404B);
    EXPECT_FALSE(f.GetEditStr);
    EXPECT_TRUE(f.ExpandList);
    EXPECT_EQ(f.DefaultExts, "pp");

    // Cancel takes nothing back.
    whenShown(Prop.get(), [&] {
        // The field shows the stored Ctrl+K again, not a value left over in the field from the
        // last session.
        EXPECT_EQ(Prop->HotKey(), 0x404B);
        Prop->eDefExt->setText("zzz");
        // The field would take F5 without Ctrl or Alt as Alt+F5; Cancel must drop it together with
        // the edited extensions.
        QTest::keyClick(Prop->HotKey1, Qt::Key_F5);
        Prop->CancelBtn->click();
    });
    f.PropBtnClick();
    EXPECT_EQ(Shortcut, 0x404B);
    EXPECT_EQ(f.DefaultExts, "pp");
}

// Each key click replaces the field's value. A key pressed without Ctrl or Alt gets Alt added and
// loses Shift, as F5 with Shift shows. Ctrl or Alt combinations keep Shift. Backspace clears the
// field to 0 and the text None.
TEST(HotKeyEdit, KeysWithoutCtrlOrAltAreTakenWithAlt)
{
    toolbox::ui::THotKeyEdit edit;
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        uint16_t Expected;
        const char *Text;
    } cases[] = {
        {Qt::Key_F3, Qt::NoModifier, 0x8072, "Alt + F3"},
        {Qt::Key_F5, Qt::ShiftModifier, 0x8074, "Alt + F5"},
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, 0x6041, "Ctrl + Shift + A"},
        {Qt::Key_Insert, Qt::AltModifier | Qt::ShiftModifier, 0xA02D, "Shift + Alt + Insert"},
        {Qt::Key_7, Qt::ControlModifier, 0x4037, "Ctrl + 7"},
        {Qt::Key_Backspace, Qt::NoModifier, 0, "None"},
    };
    for (const auto &c : cases) {
        // One edit serves all cases, so each case also shows that a new key replaces the previous
        // one rather than combining with it.
        QTest::keyClick(&edit, c.Key, c.Mods);
        EXPECT_EQ(edit.HotKey(), c.Expected) << c.Text;
        EXPECT_EQ(edit.text(), c.Text);
    }
    // keySequenceOf turns a stored hot-key value into a QKeySequence; 0 gives the empty sequence.
    EXPECT_EQ(toolbox::ui::keySequenceOf(0x8072), QKeySequence(Qt::ALT | Qt::Key_F3));
    EXPECT_EQ(toolbox::ui::keySequenceOf(0x6041), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    EXPECT_TRUE(toolbox::ui::keySequenceOf(0).isEmpty());
}

// Drives the alias list by keyboard. Insert adds a row and opens a name editor, Enter edits the
// masks through the input box, F2 renames and Delete removes. The scripted Dialogs answer the
// input box and record its caption, prompt and starting text.
TEST_F(WindowTest, AliasListNewEditDeleteAndRename)
{
    WriteIni("[Aliases]\r\na=/a\r\nb=/b\r\n");
    Create();
    // Shown so that the view and its in-place editor can become visible and take key events;
    // openEditor depends on isVisible.
    Prop->show();
    TAliasListView *lv = Prop->ListView1;
    EXPECT_EQ(lv->headerItem()->text(0), "Alias");
    EXPECT_EQ(lv->headerItem()->text(1), "FileSpec");
    lv->setFocus();
    // The new item is inserted after this current one, which gives "a new b".
    lv->setCurrentItem(lv->topLevelItem(0));

    // Insert (on release): a new item after the selected one, its name edited in place.
    QTest::keyClick(lv, Qt::Key_Insert);
    ASSERT_EQ(lv->topLevelItemCount(), 3);
    EXPECT_TRUE(lv->Editing());
    QLineEdit *editor = openEditor(lv);
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, "new");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view takes the name in a queued call
    EXPECT_FALSE(lv->Editing());
    EXPECT_EQ(names(*Prop), "a new b");

    // Enter in the list edits the alias's file masks through the input box.
    Dialogs.answerInput(QStringLiteral("/n/*.pas"));
    QTest::keyClick(lv, Qt::Key_Return);
    EXPECT_EQ(Dialogs.last().caption, "Edit Filespec");
    EXPECT_EQ(Dialogs.last().prompt, "Enter Filespecs (semi-colon delimited)");
    // The new alias has no masks yet, so the box opens empty.
    EXPECT_EQ(Dialogs.last().text, "");
    EXPECT_EQ(lv->topLevelItem(1)->text(1), "/n/*.pas");
    // nullopt answers the next input box as cancelled. Edit1 opens the same box as Enter did, now
    // filled with the masks set above.
    Dialogs.answerInput(std::nullopt);
    Prop->Edit1->trigger();
    EXPECT_EQ(Dialogs.last().text, "/n/*.pas");
    EXPECT_EQ(lv->topLevelItem(1)->text(1), "/n/*.pas") << "Cancel keeps it";

    // F2 renames in place; a name with "=" could not be read back and is refused.
    QTest::keyClick(lv, Qt::Key_F2);
    editor = openEditor(lv);
    ASSERT_TRUE(editor && lv->Editing());
    editor->setText("x=y");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(lv->topLevelItem(1)->text(0), "new");

    // Ctrl+Delete is not Delete; Delete asks nothing.
    EXPECT_FALSE(lv->Editing());
    // The refused rename leaves "new" current, so the Delete keys below act on it.
    EXPECT_EQ(lv->currentItem(), lv->topLevelItem(1));
    QTest::keyClick(lv, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(lv->topLevelItemCount(), 3);
    QTest::keyClick(lv, Qt::Key_Delete);
    EXPECT_EQ(names(*Prop), "a b");
    // No dialog opened without a scripted answer and every queued answer was used, so Delete
    // removed the row without any confirmation box.
    EXPECT_TRUE(Dialogs.unexpected().empty());
    EXPECT_TRUE(Dialogs.allAnswered());

    // OK while a name is being edited keeps the name as typed.
    QTest::keyClick(lv, Qt::Key_F2);
    // The editor is left open on purpose: OK must commit the pending name before the aliases are
    // stored.
    editor = openEditor(lv);
    ASSERT_TRUE(editor);
    editor->setText("renamed");
    Prop->OKBtn->click();
    // After the delete, b was the current item at row 1, so b is the one renamed.
    EXPECT_EQ(Prop->AliasNames, (std::vector<std::string>{"a", "renamed"}));
}

// MoveItem takes the source row out and puts it back at the target row. A move down therefore ends
// after the target's old place, a move up before it, and equal rows change nothing; for example, 0
// onto 2 turns "a b c" into "b c a".
TEST_F(WindowTest, DragAndDropReordersByTheRule)
{
    WriteIni("[Aliases]\r\na=1\r\nb=2\r\nc=3\r\n");
    Create();
    const struct {
        int Source, Target;
        const char *Order;
    } cases[] = {{0, 0, "a b c"}, {0, 2, "b c a"}, {2, 0, "c a b"}, {1, 2, "a c b"}, {2, 1, "a c b"}};
    for (const auto &c : cases) {
        // Each case starts again from the stored order; the moves are made only in the view.
        Prop->LoadAliasView();
        Prop->ListView1->MoveItem(c.Source, c.Target);
        EXPECT_EQ(names(*Prop), c.Order) << c.Source << " onto " << c.Target;
        // Column 1 holds 1, 2 and 3 for a, b and c, so the current row's masks show which item is
        // selected.
        EXPECT_EQ(Prop->ListView1->topLevelItem(Prop->ListView1->currentIndex().row())->text(1).toInt(),
                  c.Source + 1)
            << "the moved item keeps its file masks and stays selected";
    }

    // Through the view's own drop events: first onto third; a drop beside the items is refused.
    Prop->show();
    Prop->PageControl1->setCurrentWidget(Prop->tsAliases);
    Prop->LoadAliasView();
    TAliasListView *lv = Prop->ListView1;
    lv->setCurrentItem(lv->topLevelItem(0));
    // The payload the view's own model produces for a drag of row 0. The hand-built payload below
    // has the same format name but does not come from the model, and it is refused on entry.
    std::unique_ptr<QMimeData> mime(lv->model()->mimeData({lv->model()->index(0, 0)}));
    QMimeData foreign;
    foreign.setData(QStringLiteral("application/x-trovix-alias"), "1:0");
    const QPoint third = lv->visualItemRect(lv->topLevelItem(2)).center();
    // Near the bottom of the viewport, below the three rows, so no item lies under this point.
    const QPoint below(5, lv->viewport()->height() - 3);
    // Builds an enter, move or drop event of the requested type, sends it to the viewport and
    // reports whether the view accepted it.
    auto send = [&](QEvent::Type type, QPoint at, const QMimeData *data) {
        std::unique_ptr<QDropEvent> e;
        if (type == QEvent::DragEnter)
            e = std::make_unique<QDragEnterEvent>(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                                                  Qt::NoModifier);
        else if (type == QEvent::DragMove)
            e = std::make_unique<QDragMoveEvent>(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                                                 Qt::NoModifier);
        else
            e = std::make_unique<QDropEvent>(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                                             Qt::NoModifier);
        QCoreApplication::sendEvent(lv->viewport(), e.get());
        return e->isAccepted();
    };
    EXPECT_FALSE(send(QEvent::DragEnter, third, &foreign)) << "a drag from elsewhere";
    EXPECT_TRUE(send(QEvent::DragEnter, third, mime.get()));
    EXPECT_FALSE(send(QEvent::DragMove, below, mime.get())) << "not over an item";
    EXPECT_TRUE(send(QEvent::DragMove, third, mime.get()));
    // Dropping row 0 onto the third row gives the same order as MoveItem(0, 2).
    EXPECT_TRUE(send(QEvent::Drop, third, mime.get()));
    EXPECT_EQ(names(*Prop), "b c a");
}

// A delete acts on the dialog's list only. Cancel discards it, so the next opening reloads a and
// b. A delete followed by OK on the Preferences page is kept, even though the Aliases page is no
// longer shown.
TEST_F(WindowTest, CancelAfterDeleteBringsTheAliasBack)
{
    WriteIni("[Aliases]\r\na=1\r\nb=2\r\n");
    TSourceExptForm &f = Create();
    whenShown(Prop.get(), [&] {
        Prop->ListView1->setCurrentItem(Prop->ListView1->topLevelItem(0));
        Prop->Delete1->trigger();
        EXPECT_EQ(names(*Prop), "b");
        Prop->CancelBtn->click();
    });
    f.PropBtnClick();
    whenShown(Prop.get(), [&] {
        EXPECT_EQ(names(*Prop), "a b");
        Prop->ListView1->setCurrentItem(Prop->ListView1->topLevelItem(1));
        Prop->Delete1->trigger();
        Prop->PageControl1->setCurrentWidget(Prop->tsPreferences);
        Prop->OKBtn->click();
    });
    f.PropBtnClick();
    EXPECT_EQ(Prop->AliasNames, std::vector<std::string>{"a"});
    Destroy();
    // The file is written on Destroy; b must be gone from it entirely.
    EXPECT_NE(Ini().find("[Aliases]\r\na=1\r\n"), std::string::npos);
    EXPECT_EQ(Ini().find("b=2"), std::string::npos);
}

// Pins the dialog's size and each control's geometry within its parent, and the text of every
// control that has one.
TEST_F(WindowTest, PropertiesDialogLayout)
{
    Create();
    EXPECT_EQ(Prop->windowTitle(), "Trovix Properties");
    EXPECT_EQ(Prop->size(), QSize(396, 352));
    const struct {
        QWidget *Control;
        QRect Rect;
        const char *Text;
    } cases[] = {
        {Prop->PageControl1, {10, 10, 375, 296}, ""},
        {Prop->cbGetEditStr, {20, 22, 300, 17}, "&Fetch search string from editor"},
        {Prop->cbExpandList, {20, 47, 300, 17}, "Auto &expand match list"},
        {Prop->cbAutoUpdate, {20, 74, 300, 17}, "&Update results during search"},
        {Prop->eDefExt, {44, 118, 292, 23}, "pas;dpr;inc"},
        {Prop->HotKey1, {46, 175, 290, 23}, "Alt + F3"},
        {Prop->ListView1, {2, 4, 361, 254}, ""},
        {Prop->OKBtn, {197, 315, 92, 31}, "OK"},
        {Prop->CancelBtn, {294, 315, 92, 31}, "Cancel"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.Control->geometry(), c.Rect) << c.Control->objectName().toStdString();
        const QVariant text = c.Control->property("text");
        // QTabWidget and the tree view have no text property, so their empty Text entries are
        // never compared.
        if (text.isValid()) {
            EXPECT_EQ(text.toString(), c.Text) << c.Control->objectName().toStdString();
        }
    }
    EXPECT_EQ(Prop->PageControl1->tabText(0), "&Preferences");
    EXPECT_EQ(Prop->PageControl1->tabText(1), "&Aliases");
    EXPECT_TRUE(Prop->OKBtn->isDefault());
}
