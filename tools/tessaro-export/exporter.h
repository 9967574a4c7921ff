#pragma once
// Highlighted output of a memo's text, drawn by the memo's rules: style bits
// 0-5 of a dynamic state; both colours 0 means the font colour, a background
// of 0 none. Bytes are Windows-1252; control characters show as symbols.
#include "toolbox/memo/memotext.h"

#include <string>

namespace toolbox {

// A whole HTML page with one <pre> block and a CSS class per look.
std::string exportHtml(const MemoText &memo, const std::string &title);
// UTF-8 text with 24-bit SGR colour sequences, reset at every line end.
std::string exportAnsi(const MemoText &memo);

} // namespace toolbox
