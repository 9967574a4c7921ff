/*
 * Checks three widgets through their public behaviour: the colour combo's fixed list and its
 * change signal, the link label's click and look, and the secret panel that hides its children
 * while it scrolls its lines in a loop. Each widget is built on the stack; only the panel is
 * shown, so that hiding and restoring its children can be seen.
 */
#include "toolbox/ui/colorcombo.h"
#include "toolbox/ui/linklabel.h"
#include "toolbox/ui/secretpanel.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace toolbox::ui;

TEST(ColorCombo, SixteenNamedColoursInOrderStartingOnBlack)
{
    TColorComboBox box;
    ASSERT_EQ(box.count(), 16);
    const char *names[] = {"Black", "Maroon", "Green", "Olive", "Navy", "Purple", "Teal", "Gray",
                           "Silver", "Red", "Lime", "Yellow", "Blue", "Fuchsia", "Aqua", "White"};
    // Values keep red in the low byte and blue in the high one, as the two conversions below
    // check: 0x0000FF is Red, and QColor(0, 0, 128) becomes 0x800000.
    const uint32_t values[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                               0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(box.itemText(i), QLatin1String(names[i]));
        EXPECT_EQ(standardColors()[i].value, values[i]);
        EXPECT_FALSE(box.itemIcon(i).isNull());
    }
    // A new box starts on Black at index 0, so its value is zero.
    EXPECT_EQ(box.ColorValue(), 0u);
    EXPECT_EQ(qcolorFromValue(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(valueFromQColor(QColor(0, 0, 128)), 0x800000u);
}

TEST(ColorCombo, ChangeOnlyWhenTheUserPicksAnotherColour)
{
    TColorComboBox box;
    QSignalSpy spy(&box, &TColorComboBox::OnChange);
    box.pick(0); // Black again: nothing
    EXPECT_EQ(spy.count(), 0);
    // Index 9 is Red; the signal carries the new colour value, not the index.
    box.pick(9);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<uint32_t>(), 0x0000FFu);
    // Programmatic settings never raise it; an unknown colour keeps the shown one.
    EXPECT_TRUE(box.setColorValue(0x808000));
    EXPECT_FALSE(box.setColorValue(0x123456));
    EXPECT_FALSE(box.setColorValue(0x80000005)); // a system colour
    EXPECT_EQ(box.ColorValue(), 0x808000u);
    EXPECT_EQ(box.currentText(), QStringLiteral("Teal"));
    EXPECT_EQ(spy.count(), 1);
    box.pick(6); // Teal is what it shows
    EXPECT_EQ(spy.count(), 1);
    // A real key press goes the same way.
    box.setFocus();
    // Down moves from Teal at index 6 to Gray at index 7, and the keyboard path emits OnChange
    // just as pick does.
    QTest::keyClick(&box, Qt::Key_Down);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).value<uint32_t>(), 0x808080u);
}

TEST(LinkLabel, ClickAndLook)
{
    LinkLabel l(QStringLiteral("mail@example.net"));
    l.resize(120, 20);
    QSignalSpy spy(&l, &LinkLabel::clicked);
    QTest::mouseClick(&l, Qt::LeftButton, {}, QPoint(5, 5));
    // Only the left click counts; the right one must not emit clicked.
    QTest::mouseClick(&l, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(l.font().underline());
    EXPECT_EQ(l.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(l.palette().color(QPalette::WindowText), l.palette().color(QPalette::Highlight));
}

TEST(SecretPanel, HidesChildrenScrollsInALoopAndRestores)
{
    TSecretPanel panel;
    panel.resize(200, 50);
    auto *a = new QLabel(QStringLiteral("a"), &panel);
    auto *b = new QLabel(QStringLiteral("b"), &panel);
    b->hide();
    panel.show();
    // Four lines, two of them empty; the empty ones still count in the loop length below.
    panel.setLines({QStringLiteral("one"), QString(), QStringLiteral("two"), QString()});
    QSignalSpy spy(&panel, &TSecretPanel::dblClicked);
    QTest::mouseDClick(&panel, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(spy.count(), 1);

    panel.setActive(true);
    EXPECT_TRUE(a->isHidden());
    // One pass scrolls the contents height plus the height of all four lines; with a 46-pixel
    // contents rect and 16-pixel lines the loop is 110 steps, so 109 steps give offset 109 and the
    // next gives 0.
    const int loop = panel.contentsRect().height() + 4 * panel.fontMetrics().lineSpacing();
    for (int i = 0; i < loop - 1; ++i)
        panel.step();
    EXPECT_EQ(panel.scrollOffset(), loop - 1);
    panel.step();
    EXPECT_EQ(panel.scrollOffset(), 0); // starts over
    panel.setActive(false);
    EXPECT_FALSE(a->isHidden());
    EXPECT_TRUE(b->isHidden()); // what was hidden before stays hidden
    EXPECT_EQ(panel.scrollOffset(), 0);
}
