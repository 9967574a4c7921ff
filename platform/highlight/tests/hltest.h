#pragma once
// Helpers shared by the highlighting tests.
#include "toolbox/highlight/oophilit.h"

#include <string>

namespace hltest {

using namespace toolbox;

// One letter per highlight class, read from the context and top key:
// . code, K Pascal keyword, A assembler keyword, k asm/end, b asm body,
// S string, C comment, D directive, N number.
inline char classOf(const THighlightState &s)
{
    switch (s.context()) {
    case 0: return '.';
    case 1: return 'K';
    case 6: return 'A';
    case 2: case 7: return 'S';
    case 3: case 8: return 'C';
    case 4: return 'D';
    case 5: return s.topKey() == 10 ? 'k' : 'N';
    case 0x2005: return 'b';
    case 0x4005: return 'k';
    default: return '?';
    }
}

// The classes of every character, paragraphs separated by '|'.
inline std::string classes(const MemoText &m)
{
    std::string out;
    for (int p = 0; p < m.paragraphCount(); ++p) {
        if (p)
            out += '|';
        for (int i = 0; i < m.paragraphLength(p); ++i)
            out += classOf(m.stateAtChar(p, i));
    }
    return out;
}

// The drawn and scope fields of a state, as text (for exact comparisons).
inline std::string describe(const THighlightState &s)
{
    std::string r = std::to_string(s.dynamic() ? s.Style & hsDrawnStyles : 0) + "/" + std::to_string(s.level()) + "/" +
                    std::to_string(s.Background) + "/" + std::to_string(s.Foreground) + "/" +
                    std::to_string(s.context()) + "/" + std::to_string(s.Cursor) + "/";
    for (int i = 0; i <= s.level() && i < kScopeDepth; ++i)
        r += std::to_string(s.Scopes[i]) + ",";
    return r;
}

} // namespace hltest
