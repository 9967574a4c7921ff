// The passes keep nothing outside the text they highlight: an allocation that
// fails inside a pass leaves highlighting working, and two threads highlight
// two texts at once.
#include "hltest.h"

#include "toolbox/atomicfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

using namespace toolbox;

namespace {

// Allocation failure on demand: while armed, the allocation that brings the
// count below zero throws, as a real failure would.
std::atomic<long> g_allocationsLeft{-1};

void *allocate(std::size_t n)
{
    if (g_allocationsLeft.load(std::memory_order_relaxed) >= 0 &&
        g_allocationsLeft.fetch_sub(1, std::memory_order_relaxed) == 0)
        throw std::bad_alloc();
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

const std::string kData = TOOLBOX_TEST_DATA;

std::string classLines(const MemoText &m)
{
    std::string c = hltest::classes(m);
    for (char &ch : c)
        if (ch == '|')
            ch = '\n';
    return c + "\n";
}

std::string highlightAlone(const std::string &text)
{
    TOOPHighlighter h;
    MemoText m;
    m.setHighlighter(&h);
    m.loadFromBytes(text);
    m.prepareAll();
    return classLines(m);
}

} // namespace

void *operator new(std::size_t n) { return allocate(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

TEST(HighlightIsolation, AnAllocationFailingInsideAPassLeavesHighlightingWorking)
{
    const std::string text = readFileBytes(kData + "/jwasfc.pas");
    const std::string want = readFileBytes(kData + "/jwasfc.classes");
    // How many allocations a highlight of the file makes (the first in the
    // process; later ones reuse some scratch space and make fewer).
    long total = 0;
    {
        TOOPHighlighter h;
        MemoText m;
        m.setHighlighter(&h);
        m.loadFromBytes(text);
        const long plenty = 1L << 40;
        g_allocationsLeft = plenty;
        m.prepareAll();
        total = plenty - g_allocationsLeft.exchange(-1);
    }
    ASSERT_GT(total, 100);
    int failed = 0;
    // Early, middle and late in the first highlight of the file.
    for (long after : {0L, total / 7, total / 3, total / 2, total * 2 / 3, total * 4 / 5}) {
        SCOPED_TRACE("allocation " + std::to_string(after) + " fails");
        TOOPHighlighter h;
        MemoText m;
        m.setHighlighter(&h);
        m.loadFromBytes(text);
        g_allocationsLeft = after;
        try {
            m.prepareAll();
        } catch (const std::bad_alloc &) {
            ++failed;
        }
        g_allocationsLeft = -1;

        // A text made afterwards, with the same highlighter and with another.
        MemoText fresh;
        fresh.setHighlighter(&h);
        fresh.loadFromBytes(text);
        fresh.prepareAll();
        EXPECT_EQ(classLines(fresh), want);
        EXPECT_EQ(highlightAlone(text), want);
        // The same text, highlighted afresh.
        m.resetHighlighting();
        m.prepareAll();
        EXPECT_EQ(classLines(m), want);
    }
    EXPECT_EQ(failed, 6) << "every armed failure struck inside the highlight";
}

TEST(HighlightIsolation, TwoThreadsHighlightTwoTextsAtOnce)
{
    // Two different texts, so that a pass reading the other thread's state
    // would show.
    std::string first;
    for (int i = 0; i < 40; ++i)
        first += readFileBytes(kData + "/jwasfc.pas");
    std::string second;
    for (size_t pos = 0; pos < first.size();) {
        size_t eol = first.find('\n', pos);
        size_t next = eol == std::string::npos ? first.size() : eol + 1;
        second.insert(0, first.substr(pos, next - pos));  // the lines in reverse order
        pos = next;
    }
    const std::string want[2] = {highlightAlone(first), highlightAlone(second)};
    ASSERT_NE(want[0], want[1]);

    std::atomic<int> ready{0};
    std::string got[2][6];
    auto work = [&](int t) {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        for (std::string &g : got[t])
            g = highlightAlone(t ? second : first);
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    for (int t = 0; t < 2; ++t)
        for (const std::string &g : got[t])
            EXPECT_EQ(g, want[t]) << "thread " << t;
}
