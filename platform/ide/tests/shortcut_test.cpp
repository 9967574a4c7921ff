// The IDE's 16-bit shortcuts against Qt's key sequences.
#include "toolbox/ide/shortcut.h"

#include <gtest/gtest.h>

using namespace toolbox::ide;

TEST(ShortCut, KnownValuesBothWays)
{
    const struct {
        uint16_t shortCut;
        const char *text;
    } cases[] = {
        {32882, "Alt+F3"},        // the expert's default, 0x8072
        {0x4046, "Ctrl+F"},
        {0x6053, "Ctrl+Shift+S"},
        {0x2070, "Shift+F1"},
        {0x0D, "Return"},
        {0x4031, "Ctrl+1"},
        {0x80BD, "Alt+-"},
        {0xC02E, "Ctrl+Alt+Del"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(keySequenceFromShortCut(c.shortCut).toString(QKeySequence::PortableText), QString(c.text));
        EXPECT_EQ(shortCutFromKeySequence(QKeySequence(QString(c.text))), c.shortCut);
    }
}

TEST(ShortCut, NothingForUnknownKeysAndChords)
{
    EXPECT_TRUE(keySequenceFromShortCut(0).isEmpty());
    EXPECT_TRUE(keySequenceFromShortCut(0x80FF).isEmpty()); // no key 0xFF
    EXPECT_EQ(shortCutFromKeySequence(QKeySequence()), 0);
    EXPECT_EQ(shortCutFromKeySequence(QKeySequence(QStringLiteral("Ctrl+K, Ctrl+B"))), 0);
    // The number pad's digit maps to the digit key.
    EXPECT_EQ(keySequenceFromShortCut(0x4061).toString(QKeySequence::PortableText), QString("Ctrl+1"));
}
