/*
 * Only HighlightKeywords sets marks; HighlightStartStopKeys just counts its calls and records the
 * start paragraph, so tests can check which passes ran and where. For every paragraph from start
 * to end inclusive, the keyword pass drops all existing marks and rescans the text. The scan stops
 * at the first "//" or "#", which is styled to the end of the paragraph. Otherwise it takes runs
 * of letters and digits that begin with a letter and styles six keywords, ignoring case. apply
 * turns a paragraph offset range into two navigators and applies one state.
 */
#pragma once
// A small highlighter for the widget's tests: a few Pascal words bold teal,
// "//" comments italic navy, "#" to the end of the line on a yellow
// background. It rebuilds a paragraph's marks from scratch on each pass.
#include "toolbox/memo/memotext.h"

#include <cctype>
#include <string>

namespace toolbox::testing {

class TestHighlighter : public TPlusHighlighter {
public:
    static constexpr uint32_t kTeal = 0x808000;
    static constexpr uint32_t kNavy = 0x800000;
    static constexpr uint32_t kYellow = 0x00FFFF;
    // Counters only go up; tests read them after a pass and reset them themselves if needed.
    int keywordCalls = 0;
    int startStopCalls = 0;
    // Paragraph indexes passed to the start/stop pass, in order.
    std::vector<int> startStopParagraphs;

    void HighlightStartStopKeys(TPlusNavigator &start, TPlusNavigator &) override
    {
        ++startStopCalls;
        startStopParagraphs.push_back(start.paragraph());
    }

    void HighlightKeywords(TPlusNavigator &start, TPlusNavigator &end) override
    {
        ++keywordCalls;
        MemoText &m = *start.memo();
        for (int p = start.paragraph(); p <= end.paragraph(); ++p) {
            // Clearing all marks first means a rescan never stacks old and new marks, e.g. after
            // "begin" is edited to "bigin".
            m.deleteMarks(p, 0, int(m.paragraph(p).marks.size()));
            const std::string t(m.paragraphText(p));
            size_t i = 0;
            while (i < t.size()) {
                // A "//" or "#" that appears after a keyword still ends the scan, but the keyword
                // before it keeps its mark.
                if (t.compare(i, 2, "//") == 0) {
                    apply(m, p, int(i), int(t.size()), fsItalic, kNavy, 0);
                    break;
                }
                if (t[i] == '#') {
                    apply(m, p, int(i), int(t.size()), 0, 0, kYellow);
                    break;
                }
                // "begin1" is one run and does not match; "BEGIN" lowercases to "begin" and does.
                if (std::isalpha(uint8_t(t[i]))) {
                    size_t j = i;
                    while (j < t.size() && std::isalnum(uint8_t(t[j])))
                        ++j;
                    std::string w = t.substr(i, j - i);
                    for (char &c : w)
                        c = char(std::tolower(uint8_t(c)));
                    if (w == "begin" || w == "end" || w == "procedure" || w == "var" || w == "if" || w == "then")
                        apply(m, p, int(i), int(j), fsBold, kTeal, 0);
                    i = j;
                    continue;
                }
                ++i;
            }
        }
    }

private:
    // The range is a from a to b on paragraph p, end exclusive by offset. Every mark carries
    // hsScoped and hsDynamic on top of the given style bits.
    static void apply(MemoText &m, int p, int a, int b, uint8_t style, uint32_t fg, uint32_t bg)
    {
        THighlightState s;
        s.Style = uint8_t(style | hsScoped | hsDynamic);
        s.Foreground = fg;
        s.Background = bg;
        TPlusNavigator na(&m), nb(&m);
        na.setParOffset(p, a);
        nb.setParOffset(p, b);
        m.applyRangeAttributes(na, nb, s);
    }
};

} // namespace toolbox::testing
