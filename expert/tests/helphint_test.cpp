// Context help and the about box.
#include "about.h"
#include "helphint.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWhatsThis>

using namespace trovix;
using namespace trovix::testing;

namespace {

// A window of ours: a group box with a help text holding a check box without one.
struct HelpFixture : QWidget {
    // Registering marks this window as ours; the host windows below are never registered and get
    // no hint from us.
    HelpFixture()
    {
        RegisterHelpWindowOwner(this);
        resize(300, 200);
        Group = new QGroupBox(QStringLiteral("Group"), this);
        // Group sits at (20, 30) in the window; Box, at (10, 20) inside it, has no help text of
        // its own, while Other at (20, 150) has one.
        Group->setGeometry(20, 30, 200, 100);
        Group->setWhatsThis(QStringLiteral("Help & more about the group."));
        Box = new QCheckBox(QStringLiteral("Box"), Group);
        Box->setGeometry(10, 20, 100, 17);
        Other = new QCheckBox(QStringLiteral("Other"), this);
        Other->setGeometry(20, 150, 100, 17);
        Other->setWhatsThis(QStringLiteral("Other's own."));
        move(100, 100);
        show();
    }
    QGroupBox *Group;
    QCheckBox *Box, *Other;
};

} // namespace

TEST(HelpWindow, CheckBoxWithoutTextShowsItsGroupBoxTextAtTheGroupBox)
{
    THelpWindow help;
    HelpFixture w;
    EXPECT_EQ(help.MaxWidth(), QGuiApplication::primaryScreen()->geometry().width() / 3);
    ASSERT_TRUE(help.ShowHelpFor(w.Box));
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.HintControl(), w.Group);
    EXPECT_EQ(help.Text(), "Help & more about the group.");
    // Top-left: the group box's (left + 5, top + 5) on the screen.
    EXPECT_EQ(help.geometry().topLeft(), w.mapToGlobal(QPoint(25, 35)));
    const QFontMetrics fm(help.font());
    // A one-line hint is the font height plus 2 high and the text width plus 6 wide.
    EXPECT_EQ(help.height(), fm.height() + 2) << "one line, plus 2";
    EXPECT_EQ(help.width(), fm.horizontalAdvance(QStringLiteral("Help & more about the group.")) + 6);

    // A control with its own text shows that one, at itself.
    ASSERT_TRUE(help.ShowHelpFor(w.Other));
    EXPECT_EQ(help.Text(), "Other's own.");
    // Other's (20, 150) plus 5 each way gives (25, 155).
    EXPECT_EQ(help.geometry().topLeft(), w.mapToGlobal(QPoint(25, 155)));
}

TEST(HelpWindow, LongTextWrapsAtAThirdOfTheScreen)
{
    THelpWindow help;
    HelpFixture w;
    // The text is far wider than a third of the screen and must wrap; the width limit allows the
    // same 6 pixels added to one-line text.
    w.Other->setWhatsThis(TSourceExptForm::ExpressionsHelpText(3) + QStringLiteral(" ") +
                          QString(QStringLiteral("word ")).repeated(200));
    ASSERT_TRUE(help.ShowHelpFor(w.Other));
    EXPECT_LE(help.width(), help.MaxWidth() + 6);
    EXPECT_GT(help.height(), 15 * QFontMetrics(help.font()).height()) << "11 lines and the wrapped words";
}

TEST(HelpWindow, KeyOrButtonPressHidesButTheReleaseDoesNot)
{
    THelpWindow help;
    HelpFixture w;
    ASSERT_TRUE(help.ShowHelpFor(w.Other));
    // Releases never hide the hint, so the release of the key or button that asked for it leaves
    // it shown; a press in any of our controls hides it.
    QTest::mouseRelease(w.Other, Qt::LeftButton);
    EXPECT_TRUE(help.isVisible()) << "the release of the button that asked";
    QTest::keyRelease(w.Other, Qt::Key_A);
    EXPECT_TRUE(help.isVisible());
    QTest::keyPress(w.Other, Qt::Key_A);
    EXPECT_FALSE(help.isVisible());

    ASSERT_TRUE(help.ShowHelpFor(w.Other));
    QTest::mousePress(w.Group, Qt::LeftButton);
    EXPECT_FALSE(help.isVisible());
}

TEST(HelpWindow, WhatsThisRouteShowsOurHintAndLeavesTheHostAlone)
{
    THelpWindow help;
    HelpFixture w;
    QWidget host; // the host's own window, with its own help text
    auto *hostBox = new QCheckBox(QStringLiteral("host"), &host);
    hostBox->setWhatsThis(QStringLiteral("The host's text."));
    host.show();
    // The host window is not registered, so ShowHelpFor declines its control and returns false.
    EXPECT_FALSE(help.ShowHelpFor(hostBox));

    // Shift+F1 in our window, then a click on the control.
    QTest::keyClick(w.Other, Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
    // In what's-this mode the click goes to the help request, so the check box is not toggled.
    QTest::mouseClick(w.Box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(help.isVisible()) << "the click's release does not hide it";
    EXPECT_EQ(help.Text(), "Help & more about the group.");
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    EXPECT_FALSE(w.Box->isChecked()) << "the click asked for help only";
    QTest::keyClick(w.Other, Qt::Key_Escape);
    EXPECT_FALSE(help.isVisible());

    // The same event on the host's control is not ours: Qt's own handling stays.
    QHelpEvent request(QEvent::WhatsThis, QPoint(2, 2), hostBox->mapToGlobal(QPoint(2, 2)));
    // A what's-this event sent straight to the host's control must not open our hint.
    QCoreApplication::sendEvent(hostBox, &request);
    EXPECT_FALSE(help.isVisible());
    QWhatsThis::hideText();
    // And Shift+F1 there does not start the help mode for it.
    QTest::keyClick(hostBox, Qt::Key_F1, Qt::ShiftModifier);
    QWhatsThis::hideText();
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
}

TEST(HelpWindow, HintStaysOnTheScreenItOpensOn)
{
    THelpWindow help;
    HelpFixture w;
    const QRect screen = w.screen()->geometry();
    w.Other->setWhatsThis(QString(QStringLiteral("word ")).repeated(60));
    // The control near the right edge, then near the bottom, then both.
    for (const QPoint at : {QPoint(screen.right() - 80, 100), QPoint(100, screen.bottom() - 170),
                            QPoint(screen.right() - 60, screen.bottom() - 170)}) {
        w.move(at);
        QCoreApplication::processEvents();
        ASSERT_TRUE(help.ShowHelpFor(w.Other));
        // The whole hint rectangle must lie inside the screen's geometry.
        EXPECT_TRUE(screen.contains(help.geometry())) << at.x() << "," << at.y();
        EXPECT_GT(help.height(), 2 * QFontMetrics(help.font()).height()) << "still wrapped at a third";
    }
}

TEST(HelpWindow, F1ShowsTheHelpOfTheFocusedControl)
{
    THelpWindow help;
    HelpFixture w;
    w.Box->setFocus();
    // F1 on the focused Box shows its group's text and does not toggle the box.
    QTest::keyClick(w.Box, Qt::Key_F1);
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.Text(), "Help & more about the group.");
    EXPECT_FALSE(w.Box->isChecked());
    QTest::keyClick(w.Other, Qt::Key_F1);
    EXPECT_EQ(help.Text(), "Other's own.");
    EXPECT_TRUE(help.isVisible()) << "the F1 that asked does not hide it";
    QTest::keyClick(w.Other, Qt::Key_Escape);
    EXPECT_FALSE(help.isVisible());

    // F1 in the host's window is the host's.
    QWidget host;
    auto *hostBox = new QCheckBox(QStringLiteral("host"), &host);
    hostBox->setWhatsThis(QStringLiteral("The host's text."));
    host.show();
    QTest::keyClick(hostBox, Qt::Key_F1);
    EXPECT_FALSE(help.isVisible());
}

TEST_F(WindowTest, F1InTheSearchBoxShowsItsHelp)
{
    THelpWindow help;
    TSourceExptForm &f = Create();
    f.show();
    // F1 in the combo's line edit gives the combo's own text, and HintControl names the combo
    // rather than the edit.
    QTest::keyClick(f.cbText->lineEdit(), Qt::Key_F1);
    EXPECT_EQ(help.Text(), "The pattern to be searched for. May contain regular expressions.");
    EXPECT_EQ(help.HintControl(), f.cbText);
}

TEST(HelpWindow, RemovedWithTheExpert)
{
    HelpFixture w;
    {
        // Destroying THelpWindow must remove its event handling, so afterwards Shift+F1 in the
        // fixture window starts no what's-this mode.
        THelpWindow help;
    }
    // No filter is left behind: Shift+F1 now does nothing of ours.
    QTest::keyClick(w.Other, Qt::Key_F1, Qt::ShiftModifier);
    QWhatsThis::hideText();
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
}

TEST_F(WindowTest, EveryControlHasItsHelpText)
{
    TSourceExptForm &f = Create();
    const struct {
        QWidget *Control;
        const char *Text;
    } cases[] = {
        {f.cbText, "The pattern to be searched for. May contain regular expressions."},
        {f.cbCase, "Match case of search string."},
        {f.cbSubDirs, "Search all matching files in subdirectories."},
        {f.cbLineNos, "Display line numbers in output (not meaningful for binary files)."},
        {f.cbFilenamesOnly, "Do not display search matches in output."},
        {f.cbWord, "Match strings beginning and ending with alphanumeric characters only ('A'..'Z', '0'..'9')."},
        {Prop->cbAutoUpdate, "Update contents of output tree during search."},
        {Prop->ListView1, "File aliases can be entered in place of filespecs, to save typing."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.Control->whatsThis(), c.Text) << c.Control->objectName().toStdString();
    // The expression help is 11 lines joined by CR LF; ExpressionsHelpText's argument sets the
    // number in the read-me name on its last line.
    const QStringList lines = f.cbExpressions->whatsThis().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[10], "See trovix3read.txt for usage examples.") << "the read-me file that setup ships";
    EXPECT_EQ(TSourceExptForm::ExpressionsHelpText(2).split(QStringLiteral("\r\n")).last(),
              "See trovix2read.txt for usage examples.");
    EXPECT_EQ(lines[4], "    \\  treat next character as literal");
    EXPECT_EQ(lines[9], "    [~aeiou0-9]  match anything but a, e, i, o, u, and 0 thru 9");
    EXPECT_TRUE(f.cbSearchProject->whatsThis().endsWith("although ifa file has been modified the current editor "
                                                         "buffer will be used ."));
    // The options group box has no text of its own, unlike the fixture's group above.
    EXPECT_TRUE(f.gbOptions->whatsThis().isEmpty());
}

TEST(AboutBox, SizedToItsText)
{
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), "About Trovix");
    EXPECT_EQ(box.Label1->text(), "Trovix");
    // Label at (64, 16); image 32 by 32 at (17, 19).
    EXPECT_EQ(box.Label1->geometry().topLeft(), QPoint(64, 16));
    EXPECT_EQ(box.Image1->geometry(), QRect(17, 19, 32, 32));
    EXPECT_EQ(box.OKBtn->text(), "OK");
    EXPECT_TRUE(box.OKBtn->isDefault());
    EXPECT_EQ(box.OKBtn->focusPolicy(), Qt::NoFocus) << "out of the tab order";
    // The text fits 257 pixels; the box is 20 wider than it, OK sits 8 from the corner.
    EXPECT_EQ(box.PaintBox1->geometry().topLeft(), QPoint(64, 56));
    EXPECT_LE(box.width(), 64 + 257 + 20);
    EXPECT_GT(box.PaintBox1->height(), 3 * box.fontMetrics().height());
    // The height is two font heights, plus 56, the paint box's height and 25.
    EXPECT_EQ(box.height(), 2 * box.fontMetrics().height() + 56 + box.PaintBox1->height() + 25);
    // OK is 75 by 25 and 8 pixels in from the right and bottom edges: 75 + 8 = 83 and 25 + 8 = 33.
    EXPECT_EQ(box.OKBtn->geometry(), QRect(box.width() - 83, box.height() - 33, 75, 25));

    // Enter closes it.
    box.show();
    // The zero-delay timer fires only once exec's own event loop runs, so Return reaches the shown
    // dialog.
    QTimer::singleShot(0, &box, [&] { QTest::keyClick(&box, Qt::Key_Return); });
    QTimer::singleShot(3000, &box, &QDialog::reject); // a failure must not hang
    EXPECT_EQ(box.exec(), QDialog::Accepted);
}
