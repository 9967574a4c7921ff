#pragma once
// Highlighted output of a memo's text, drawn by the memo's rules: style bits
// 0-5 of a dynamic state; both colours 0 means the font colour, a background
// of 0 none. Bytes are in the memo's encoding (Windows-1252 or UTF-8);
// control characters show as symbols, and the bytes Windows-1252 leaves
// undefined, or that are no UTF-8 character, as U+FFFD.
//
// The writers take one paragraph at a time and hand their output on in
// pieces as they go, so that a text of any length is written with the memory
// of its longest line; neighbouring stretches that look alike share one
// element (HTML) or one colour change (ANSI).
#include "toolbox/highlight/oophilit.h"
#include "toolbox/memo/memotext.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace toolbox {

// The look of a named highlight class: style bits 0-5 and colours of a state.
struct HtmlClass {
    std::string name;
    uint8_t style = 0;
    uint32_t background = 0, foreground = 0;
};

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
    // The style sheet's rules, in this order (whole pages). Text of a class
    // drawn otherwise, or of a class not listed, carries its own style.
    std::vector<HtmlClass> classes;
};

// The options for text highlighted by the Pascal highlighter: its class
// names, and its classes' looks in the style sheet.
HtmlOptions pascalHtmlOptions(const TOOPHighlighter &h, std::string title, bool fragment);

// Receives the output, a piece at a time.
using OutputSink = std::function<void(std::string_view)>;

// HTML: one <pre class="tessaro"> block, lines separated by line breaks (no
// break after the last line of the text). Stretches of one class and look
// make one <span>; every line closes its own.
class HtmlWriter {
public:
    HtmlWriter(HtmlOptions options, OutputSink sink);
    void begin();
    // Paragraph `par` of a highlighted memo (the same memo on every call).
    void paragraph(const MemoText &memo, int par, bool utf8);
    void end();

private:
    int tagFor(const MemoText &memo, uint32_t id);
    void append(std::string_view text, bool utf8);
    void flushIfFull();

    HtmlOptions m_options;
    OutputSink m_sink;
    std::string m_buffer;
    std::vector<int> m_tagOf;  // by state id: index into m_tags, -1 not made yet
    std::vector<std::string> m_tags;  // opening tags, "" for code text
    bool m_first = true;
};

enum class AnsiColours {
    Terminal,    // the terminal's own palette: readable on dark and light themes
    TrueColour,  // the exact 24-bit colours, as the editor draws them on white
};

// UTF-8 text with SGR sequences, one per change of look, reset at every line end.
class AnsiWriter {
public:
    AnsiWriter(AnsiColours colours, OutputSink sink);
    void paragraph(const MemoText &memo, int par, bool utf8);
    void end();

private:
    AnsiColours m_colours;
    OutputSink m_sink;
    std::string m_buffer;
    std::vector<int> m_sgrOf;  // by state id: index into m_sgr, -1 not made yet
    std::vector<std::string> m_sgr;  // "" for plain text
    bool m_first = true;
};

// The whole memo at once (it must be highlighted: see MemoText::prepareAll).
std::string exportHtml(const MemoText &memo, const HtmlOptions &options);
std::string exportAnsi(const MemoText &memo, AnsiColours colours = AnsiColours::Terminal);

// Reads a text a piece at a time and highlights it paragraph by paragraph in
// `memo` (attached to a highlighter, its encoding set), calling
// emit(memo, par) for each paragraph as soon as its highlighting is final,
// in order, and forgetting the paragraphs written. CR, LF and CR LF end a
// paragraph, as when a memo loads a text. `read` returns the next bytes, or
// nothing at the end; `lineGrows` is told the length of a long line while
// it is read (it may throw to refuse it). Written paragraphs are forgotten
// in batches of `batch` paragraphs or bytes, whichever comes first.
struct StreamBatch {
    int paragraphs = 256;
    size_t bytes = size_t(1) << 20;
};
void highlightStream(MemoText &memo, const std::function<std::string_view()> &read,
                     const std::function<void(const MemoText &, int)> &emit,
                     const std::function<void(size_t)> &lineGrows, StreamBatch batch = {});

} // namespace toolbox
