// Highlighted output of a memo's text: HTML, or ANSI colours for a terminal.
#include "exporter.h"

#include "toolbox/ansi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace toolbox {

namespace {

// Each byte is a Windows-1252 character; control characters are shown as the
// Unicode control pictures so that nothing in the file is hidden, and bytes
// the code page leaves undefined as the replacement character (never as C1
// controls, which a page or a terminal would act on).
struct ByteTable {
    std::string html[256];
    std::string text[256];
    bool htmlAsIs[256] = {};  // the byte stands for itself in HTML
    ByteTable()
    {
        for (int b = 0; b < 256; ++b) {
            char32_t cp = cp1252ToUnicode(uint8_t(b));
            if (b < 0x20 && b != '\t')
                cp = 0x2400 + char32_t(b);
            else if (b == 0x7F)
                cp = 0x2421;
            else if (cp >= 0x80 && cp <= 0x9F)
                cp = 0xFFFD;
            std::string u;
            if (cp < 0x80)
                u = char(cp);
            else if (cp < 0x800) {
                u += char(0xC0 | (cp >> 6));
                u += char(0x80 | (cp & 0x3F));
            } else {
                u += char(0xE0 | (cp >> 12));
                u += char(0x80 | ((cp >> 6) & 0x3F));
                u += char(0x80 | (cp & 0x3F));
            }
            text[b] = u;
            html[b] = b == '&' ? "&amp;" : b == '<' ? "&lt;" : b == '>' ? "&gt;" : b == '"' ? "&quot;" : u;
            htmlAsIs[b] = html[b].size() == 1 && uint8_t(html[b][0]) == b;
        }
    }
};

const ByteTable &bytes()
{
    static const ByteTable t;
    return t;
}

// In UTF-8 text, the character of several bytes at i: copied as it is, or
// U+FFFD for a byte that is no character and for a C1 control. Returns its length.
int appendUtf8Char(std::string &out, std::string_view text, int i)
{
    int n = 0;
    const char32_t cp = charAt(text, size_t(i), TextEncoding::Utf8, &n);
    if (cp >= 0xA0 && cp != 0xFFFD)
        out.append(text.data() + i, size_t(n));
    else
        out += "\xEF\xBF\xBD";
    return n;
}

// Appends text[from, to) through the table, plain stretches in one go.
// Returns where it stopped: `to`, or after a character that began before it.
size_t appendHtml(std::string &out, std::string_view text, size_t from, size_t to, bool utf8)
{
    const ByteTable &bt = bytes();
    size_t i = from;
    while (i < to) {
        size_t j = i;
        while (j < to && bt.htmlAsIs[uint8_t(text[j])])
            ++j;
        out.append(text.data() + i, j - i);
        if (j < to) {
            if (utf8 && uint8_t(text[j]) >= 0x80)
                j += size_t(appendUtf8Char(out, text, int(j)));
            else
                out += bt.html[uint8_t(text[j++])];
        }
        i = j;
    }
    return i;
}

// A TColor as #RRGGBB; system colours (high byte set) have no fixed value here.
bool cssColour(uint32_t c, char out[8])
{
    if (c & 0xFF000000u)
        return false;
    std::snprintf(out, 8, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return true;
}

// What a state looks like: the drawn style bits and the colours, with the
// memo's rules (both colours 0: the font colour; a background of 0: none).
struct Look {
    uint8_t style = 0;
    uint32_t background = 0, foreground = 0;
    bool plain() const { return style == 0 && background == 0 && foreground == 0; }
    friend bool operator==(const Look &, const Look &) = default;
};

Look lookOf(const THighlightState &s)
{
    Look l;
    if (!s.dynamic())
        return l;
    l.style = uint8_t(s.Style & hsDrawnStyles);
    l.background = s.Background;
    l.foreground = s.Foreground;
    return l;
}

std::string cssFor(const Look &l)
{
    std::string css;
    if (l.style & fsBold)
        css += "font-weight:bold;";
    if (l.style & fsItalic)
        css += "font-style:italic;";
    if (l.style & (fsUnderline | fsStrikeOut)) {
        css += "text-decoration:";
        if (l.style & fsUnderline)
            css += " underline";
        if (l.style & fsStrikeOut)
            css += " line-through";
        css += ';';
    }
    if (l.style & hsAltFont)
        css += "font-family:var(--alt-font,serif);";
    char c[8];
    if ((l.foreground || l.background) && cssColour(l.foreground, c))
        css += std::string("color:") + c + ';';
    if (l.background && cssColour(l.background, c))
        css += std::string("background-color:") + c + ';';
    return css;
}

const char kPreStyle[] =
    "font-family:'Courier New','Liberation Mono',monospace;tab-size:8;background:#FFFFFF;color:#000000;";

// Output is handed on in pieces of about this size; a long line's text in
// steps of this many bytes.
constexpr size_t kPiece = size_t(64) << 10;

} // namespace

// ---------------------------------------------------------------------------
// HTML

HtmlWriter::HtmlWriter(HtmlOptions options, OutputSink sink) : m_options(std::move(options)), m_sink(std::move(sink))
{
    m_buffer.reserve(2 * kPiece);
}

void HtmlWriter::flushIfFull()
{
    if (m_buffer.size() >= kPiece) {
        m_sink(m_buffer);
        m_buffer.clear();
    }
}

void HtmlWriter::begin()
{
    if (m_options.fragment) {
        m_buffer += "<pre class=\"tessaro\" style=\"";
        m_buffer += kPreStyle;
        m_buffer += "\">";
        return;
    }
    m_buffer += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
    const std::string &title = m_options.title;
    appendHtml(m_buffer, title, 0, title.size(), detectEncoding(title).encoding == TextEncoding::Utf8);
    m_buffer += "</title>\n<style>\npre.tessaro { ";
    m_buffer += kPreStyle;
    m_buffer += " }\n";
    for (const HtmlClass &c : m_options.classes)
        m_buffer += "pre.tessaro .tx-" + c.name + " { " + cssFor(Look{c.style, c.background, c.foreground}) + " }\n";
    m_buffer += "</style>\n</head>\n<body>\n<pre class=\"tessaro\">";
}

int HtmlWriter::tagFor(const MemoText &m, uint32_t id)
{
    if (id < m_tagOf.size() && m_tagOf[id] >= 0)
        return m_tagOf[id];
    if (id >= m_tagOf.size())
        m_tagOf.resize(size_t(id) + 1, -1);
    const THighlightState &s = m.state(id);
    const Look l = lookOf(s);
    const char *name = m_options.className ? m_options.className(s) : nullptr;
    std::string tag;
    if (name) {
        const HtmlClass *rule = nullptr;
        if (!m_options.fragment)
            for (const HtmlClass &c : m_options.classes)
                if (c.name == name)
                    rule = &c;
        tag = "<span class=\"tx-" + std::string(name) + "\"";
        if (!rule || !(Look{rule->style, rule->background, rule->foreground} == l))
            tag += " style=\"" + cssFor(l) + "\"";
        tag += '>';
    } else if (!l.plain()) {
        tag = "<span style=\"" + cssFor(l) + "\">";
    }
    // States that look alike share one tag, so that their text shares a span.
    auto it = std::find(m_tags.begin(), m_tags.end(), tag);
    if (it == m_tags.end())
        it = m_tags.insert(m_tags.end(), std::move(tag));
    return m_tagOf[id] = int(it - m_tags.begin());
}

void HtmlWriter::paragraph(const MemoText &m, int par, bool utf8)
{
    if (!m_first)
        m_buffer += '\n';
    m_first = false;
    const std::string_view text = m.paragraphText(par);
    int open = -1;
    m.forEachRunId(par, [&](int from, int to, uint32_t id) {
        const int tag = tagFor(m, id);
        if (tag != open) {
            if (open >= 0 && !m_tags[size_t(open)].empty())
                m_buffer += "</span>";
            m_buffer += m_tags[size_t(tag)];
            open = tag;
        }
        // A long run goes out in pieces.
        for (size_t i = size_t(from); i < size_t(to);) {
            i = appendHtml(m_buffer, text, i, std::min(size_t(to), i + kPiece), utf8);
            flushIfFull();
        }
    });
    if (open >= 0 && !m_tags[size_t(open)].empty())
        m_buffer += "</span>";
    flushIfFull();
}

void HtmlWriter::end()
{
    m_buffer += m_options.fragment ? "</pre>\n" : "</pre>\n</body>\n</html>\n";
    m_sink(m_buffer);
    m_buffer.clear();
}

HtmlOptions pascalHtmlOptions(const TOOPHighlighter &h, std::string title, bool fragment)
{
    HtmlOptions o;
    o.title = std::move(title);
    o.fragment = fragment;
    o.className = &TOOPHighlighter::ClassName;
    for (const auto &[name, info] : h.NamedClasses())
        o.classes.push_back({name, info->EngineStyle(), info->Background(), info->Foreground()});
    return o;
}

std::string exportHtml(const MemoText &m, const HtmlOptions &options)
{
    std::string out;
    HtmlWriter w(options, [&](std::string_view piece) { out += piece; });
    w.begin();
    const bool utf8 = m.encoding() == TextEncoding::Utf8;
    for (int p = 0; p < m.paragraphCount(); ++p)
        w.paragraph(m, p, utf8);
    w.end();
    return out;
}

// ---------------------------------------------------------------------------
// ANSI

namespace {

// The sixteen colours a terminal names, in its own order (SGR 30-37, 90-97),
// with the values the editor's colours use for them.
constexpr uint32_t kTerminalColours[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};  // TColor values (0x00BBGGRR): black, maroon, green, olive, navy, purple, teal, silver, ...

int nearestTerminalColour(uint32_t c)
{
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        long d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            long x = long((c >> shift) & 0xFF) - long((kTerminalColours[i] >> shift) & 0xFF);
            d += x * x;
        }
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

std::string sgrFor(const Look &l, AnsiColours colours)
{
    std::string s = "\x1b[0";
    if (l.style & fsBold)
        s += ";1";
    if (l.style & fsItalic)
        s += ";3";
    if (l.style & fsUnderline)
        s += ";4";
    if (l.style & fsStrikeOut)
        s += ";9";
    const bool fixed = !(l.foreground & 0xFF000000u), fixedBack = l.background && !(l.background & 0xFF000000u);
    if (colours == AnsiColours::TrueColour) {
        auto rgb = [](uint32_t c) {
            return std::to_string(c & 0xFF) + ";" + std::to_string((c >> 8) & 0xFF) + ";" +
                   std::to_string((c >> 16) & 0xFF);
        };
        if ((l.foreground || l.background) && fixed)
            s += ";38;2;" + rgb(l.foreground);
        if (fixedBack)
            s += ";48;2;" + rgb(l.background);
        return s + "m";
    }
    auto code = [](int colour, int base) { return std::to_string((colour < 8 ? base : base + 60) + colour % 8); };
    if ((l.foreground || l.background) && fixed) {
        int c = nearestTerminalColour(l.foreground);
        // Black or white text on the terminal's own background could vanish:
        // it keeps the terminal's text colour unless a background is given.
        if (fixedBack || (c != 0 && c != 15))
            (s += ';') += code(c, 30);
    }
    if (fixedBack)
        (s += ';') += code(nearestTerminalColour(l.background), 40);
    return s + "m";
}

} // namespace

AnsiWriter::AnsiWriter(AnsiColours colours, OutputSink sink) : m_colours(colours), m_sink(std::move(sink))
{
    m_buffer.reserve(2 * kPiece);
}

void AnsiWriter::paragraph(const MemoText &m, int par, bool utf8)
{
    const ByteTable &bt = bytes();
    if (!m_first)
        m_buffer += '\n';
    m_first = false;
    const std::string_view text = m.paragraphText(par);
    int current = -1;  // the look in effect: -1 or an index of a plain look, the terminal's own
    m.forEachRunId(par, [&](int from, int to, uint32_t id) {
        if (id >= m_sgrOf.size())
            m_sgrOf.resize(size_t(id) + 1, -1);
        if (m_sgrOf[id] < 0) {
            const Look l = lookOf(m.state(id));
            std::string sgr = l.plain() ? std::string() : sgrFor(l, m_colours);
            auto it = std::find(m_sgr.begin(), m_sgr.end(), sgr);
            if (it == m_sgr.end())
                it = m_sgr.insert(m_sgr.end(), std::move(sgr));
            m_sgrOf[id] = int(it - m_sgr.begin());
        }
        const int look = m_sgrOf[id];
        const bool plain = m_sgr[size_t(look)].empty();
        const bool wasPlain = current < 0 || m_sgr[size_t(current)].empty();
        if (look != current && !(plain && wasPlain))
            m_buffer += plain ? std::string_view("\x1b[0m") : std::string_view(m_sgr[size_t(look)]);
        current = look;
        for (int i = from; i < to;) {
            if (utf8 && uint8_t(text[size_t(i)]) >= 0x80)
                i += appendUtf8Char(m_buffer, text, i);
            else
                m_buffer += bt.text[uint8_t(text[size_t(i++)])];
            if (m_buffer.size() >= kPiece) {
                m_sink(m_buffer);
                m_buffer.clear();
            }
        }
    });
    if (current >= 0 && !m_sgr[size_t(current)].empty())
        m_buffer += "\x1b[0m";
    if (m_buffer.size() >= kPiece) {
        m_sink(m_buffer);
        m_buffer.clear();
    }
}

void AnsiWriter::end()
{
    m_sink(m_buffer);
    m_buffer.clear();
}

std::string exportAnsi(const MemoText &m, AnsiColours colours)
{
    std::string out;
    AnsiWriter w(colours, [&](std::string_view piece) { out += piece; });
    const bool utf8 = m.encoding() == TextEncoding::Utf8;
    for (int p = 0; p < m.paragraphCount(); ++p)
        w.paragraph(m, p, utf8);
    w.end();
    return out;
}

// ---------------------------------------------------------------------------
// Reading and highlighting a paragraph at a time

void highlightStream(MemoText &memo, const std::function<std::string_view()> &read,
                     const std::function<void(const MemoText &, int)> &emit,
                     const std::function<void(size_t)> &lineGrows, StreamBatch batch)
{
    // Paragraphs written since the last ones were forgotten: forgetting
    // costs a little per call, so it waits for a batch.
    int written = 0;
    size_t writtenBytes = 0;
    bool started = false;
    // A paragraph is highlighted once the next one is there: the passes look
    // at the next one's start state and treat the last paragraph apart.
    auto add = [&](std::string text) {
        if (!started) {
            memo.loadFromBytes(text);
            started = true;
            return;
        }
        memo.appendParagraph(std::move(text));
        const int p = memo.paragraphCount() - 2;
        memo.prepareParagraph(p);
        emit(memo, p);
        writtenBytes += size_t(memo.paragraphLength(p));
        if (++written >= batch.paragraphs || writtenBytes >= batch.bytes) {
            memo.forgetParagraphs(p + 1);
            written = 0;
            writtenBytes = 0;
        }
    };

    std::string line;  // a line begun in an earlier piece
    size_t checkAt = size_t(1) << 20;
    bool skipLf = false;  // a piece ended in CR: an LF after it belongs to it
    for (std::string_view piece = read(); !piece.empty(); piece = read()) {
        const char *const s = piece.data();
        const size_t n = piece.size();
        size_t i = 0;
        if (skipLf && s[0] == '\n')
            i = 1;
        skipLf = false;
        // The next CR and LF of the piece, each found once.
        const char *cr = nullptr, *lf = nullptr;
        while (i < n) {
            if (!cr || cr < s + i)
                cr = static_cast<const char *>(std::memchr(s + i, '\r', n - i));
            if (!lf || lf < s + i)
                lf = static_cast<const char *>(std::memchr(s + i, '\n', n - i));
            if (!cr)
                cr = s + n;
            if (!lf)
                lf = s + n;
            const size_t j = size_t(std::min(cr, lf) - s);
            if (j == n) {
                line.append(s + i, n - i);
                if (line.size() >= checkAt) {
                    lineGrows(line.size());
                    checkAt = line.size() + (size_t(1) << 20);
                }
                break;
            }
            if (line.empty()) {
                add(std::string(s + i, j - i));
            } else {
                line.append(s + i, j - i);
                lineGrows(line.size());
                add(std::move(line));
                line = std::string();
                checkAt = size_t(1) << 20;
            }
            i = j + 1;
            if (s[j] == '\r') {
                if (i < n && s[i] == '\n')
                    ++i;
                else if (i == n)
                    skipLf = true;
            }
        }
    }
    add(std::move(line));
    // The last paragraph: nothing follows it.
    const int last = memo.paragraphCount() - 1;
    memo.prepareParagraph(last);
    emit(memo, last);
}

} // namespace toolbox
