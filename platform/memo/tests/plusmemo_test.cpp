#include "toolbox/memo/plusmemo.h"

#include <gtest/gtest.h>

using namespace toolbox;

TEST(PlusMemo, LoadSaveRoundTrip)
{
    TPlusMemo m;
    m.loadFromBytes("a\r\nb");
    EXPECT_EQ(m.saveToBytes(), "a\r\nb");
}
