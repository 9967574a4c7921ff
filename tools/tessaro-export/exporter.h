#pragma once
// Highlighted output of a memo's text, drawn by the memo's rules: style bits
// 0-5 of a dynamic state; both colours 0 means the font colour, a background
// of 0 none. Bytes are in the memo's encoding (Windows-1252 or UTF-8);
// control characters show as symbols, and the bytes Windows-1252 leaves
// undefined, or that are no UTF-8 character, as U+FFFD.
#include "toolbox/memo/memotext.h"

#include <string>

namespace toolbox {

struct HtmlOptions {
    std::string title;  // the page's title (whole pages only)
    // Just the <pre> element with every look as an inline style, for pasting
    // into a page; otherwise a whole page whose style sheet applies to that
    // <pre> only.
    bool fragment = false;
    // Names the highlight class of a state; its text gets the class tx-NAME.
    // nullptr (the function or its result): code text, or a look without a
    // name (an inline style).
    const char *(*className)(const THighlightState &) = nullptr;
};

// HTML: one <pre class="tessaro"> block, lines separated by line breaks (no
// break after the last line of the text).
std::string exportHtml(const MemoText &memo, const HtmlOptions &options);

enum class AnsiColours {
    Terminal,    // the terminal's own palette: readable on dark and light themes
    TrueColour,  // the exact 24-bit colours, as the editor draws them on white
};
// UTF-8 text with SGR sequences, reset at every line end.
std::string exportAnsi(const MemoText &memo, AnsiColours colours = AnsiColours::Terminal);

} // namespace toolbox
