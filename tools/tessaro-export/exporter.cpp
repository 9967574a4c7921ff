// Highlighted output of a memo's text: HTML, or ANSI colours for a terminal.
#include "exporter.h"

#include "toolbox/ansi.h"

#include <cstdio>
#include <map>
#include <tuple>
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
void appendHtml(std::string &out, std::string_view text, int from, int to, bool utf8)
{
    const ByteTable &bt = bytes();
    int i = from;
    while (i < to) {
        int j = i;
        while (j < to && bt.htmlAsIs[uint8_t(text[size_t(j)])])
            ++j;
        out.append(text.data() + i, size_t(j - i));
        if (j < to) {
            if (utf8 && uint8_t(text[size_t(j)]) >= 0x80)
                j += appendUtf8Char(out, text, j);
            else
                out += bt.html[uint8_t(text[size_t(j++)])];
        }
        i = j;
    }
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
    friend bool operator<(const Look &a, const Look &b)
    {
        return std::tie(a.style, a.background, a.foreground) < std::tie(b.style, b.background, b.foreground);
    }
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

} // namespace

std::string exportHtml(const MemoText &m, const HtmlOptions &options)
{
    // The opening tag of each state's text ("" for code text), made once per
    // state; the style sheet holds one rule per class, with the look of its
    // first text (text of a class drawn otherwise carries its own style).
    std::vector<int> tagOf;  // by state id: index into tags, -1 not yet made
    std::vector<std::string> tags;
    std::map<std::string, Look> classLooks;
    std::vector<std::string> classOrder;
    auto tagFor = [&](uint32_t id) -> const std::string & {
        if (id >= tagOf.size())
            tagOf.resize(size_t(id) + 1, -1);
        if (tagOf[id] < 0) {
            const THighlightState &s = m.state(id);
            const Look l = lookOf(s);
            const char *name = options.className ? options.className(s) : nullptr;
            std::string tag;
            if (name) {
                auto [it, added] = classLooks.emplace(name, l);
                if (added)
                    classOrder.push_back(name);
                tag = "<span class=\"tx-" + std::string(name) + "\"";
                if (options.fragment || !(it->second == l))
                    tag += " style=\"" + cssFor(l) + "\"";
                tag += '>';
            } else if (!l.plain()) {
                tag = "<span style=\"" + cssFor(l) + "\">";
            }
            tagOf[id] = int(tags.size());
            tags.push_back(std::move(tag));
        }
        return tags[size_t(tagOf[id])];
    };

    const bool utf8 = m.encoding() == TextEncoding::Utf8;
    std::string body;
    body.reserve(size_t(m.textLength()) * 2);
    for (int p = 0; p < m.paragraphCount(); ++p) {
        if (p)
            body += '\n';
        const std::string_view text = m.paragraphText(p);
        m.forEachRunId(p, [&](int from, int to, uint32_t id) {
            const std::string &tag = tagFor(id);
            body += tag;
            appendHtml(body, text, from, to, utf8);
            if (!tag.empty())
                body += "</span>";
        });
    }
    std::string out;
    out.reserve(body.size() + 4096);
    if (options.fragment) {
        out += "<pre class=\"tessaro\" style=\"";
        out += kPreStyle;
        out += "\">";
        out += body;
        out += "</pre>\n";
        return out;
    }
    out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
    appendHtml(out, options.title, 0, int(options.title.size()),
               detectEncoding(options.title).encoding == TextEncoding::Utf8);
    out += "</title>\n<style>\npre.tessaro { ";
    out += kPreStyle;
    out += " }\n";
    for (const std::string &name : classOrder)
        out += "pre.tessaro .tx-" + name + " { " + cssFor(classLooks[name]) + " }\n";
    out += "</style>\n</head>\n<body>\n<pre class=\"tessaro\">";
    out += body;
    out += "</pre>\n</body>\n</html>\n";
    return out;
}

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

std::string exportAnsi(const MemoText &m, AnsiColours colours)
{
    const ByteTable &bt = bytes();
    const bool utf8 = m.encoding() == TextEncoding::Utf8;
    std::map<Look, std::string> sgr;
    std::string out;
    out.reserve(size_t(m.textLength()) * 2);
    for (int p = 0; p < m.paragraphCount(); ++p) {
        if (p)
            out += '\n';
        const std::string_view text = m.paragraphText(p);
        bool coloured = false;
        m.forEachRun(p, [&](int from, int to, const THighlightState &s) {
            Look l = lookOf(s);
            if (!l.plain() || coloured) {
                auto it = sgr.find(l);
                if (it == sgr.end())
                    it = sgr.emplace(l, l.plain() ? std::string("\x1b[0m") : sgrFor(l, colours)).first;
                out += it->second;
                coloured = !l.plain();
            }
            for (int i = from; i < to;) {
                if (utf8 && uint8_t(text[size_t(i)]) >= 0x80)
                    i += appendUtf8Char(out, text, i);
                else
                    out += bt.text[uint8_t(text[size_t(i++)])];
            }
        });
        if (coloured)
            out += "\x1b[0m";
    }
    return out;
}

} // namespace toolbox
