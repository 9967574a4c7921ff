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
// Unicode control pictures so that nothing in the file is hidden.
struct ByteTable {
    std::string html[256];
    std::string text[256];
    ByteTable()
    {
        for (int b = 0; b < 256; ++b) {
            char32_t cp = cp1252ToUnicode(uint8_t(b));
            if (b < 0x20 && b != '\t')
                cp = 0x2400 + char32_t(b);
            else if (b == 0x7F)
                cp = 0x2421;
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
        }
    }
};

const ByteTable &bytes()
{
    static const ByteTable t;
    return t;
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

} // namespace

std::string exportHtml(const MemoText &m, const std::string &title)
{
    const ByteTable &bt = bytes();
    std::map<Look, int> classes;
    std::string body;
    body.reserve(size_t(m.textLength()) * 2);
    for (int p = 0; p < m.paragraphCount(); ++p) {
        const std::string_view text = m.paragraphText(p);
        m.forEachRun(p, [&](int from, int to, const THighlightState &s) {
            Look l = lookOf(s);
            int cls = -2;
            if (!l.plain()) {
                auto it = classes.emplace(l, int(classes.size())).first;
                cls = it->second;
                body += "<span class=\"s";
                body += std::to_string(cls);
                body += "\">";
            }
            for (int i = from; i < to; ++i)
                body += bt.html[uint8_t(text[size_t(i)])];
            if (cls != -2)
                body += "</span>";
        });
        body += '\n';
    }
    std::string out;
    out.reserve(body.size() + 4096);
    out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
    for (char c : title)
        out += bt.html[uint8_t(c)];
    out += "</title>\n<style>\nbody { background: #FFFFFF; color: #000000; }\n"
           "pre { font-family: \"Courier New\", \"Liberation Mono\", monospace; tab-size: 8; }\n";
    std::vector<const Look *> byIndex(classes.size());
    for (const auto &[look, idx] : classes)
        byIndex[size_t(idx)] = &look;
    for (size_t i = 0; i < byIndex.size(); ++i)
        out += ".s" + std::to_string(i) + " { " + cssFor(*byIndex[i]) + " }\n";
    out += "</style>\n</head>\n<body>\n<pre>";
    out += body;
    out += "</pre>\n</body>\n</html>\n";
    return out;
}

namespace {

std::string sgrFor(const Look &l)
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
    auto rgb = [](uint32_t c) {
        return std::to_string(c & 0xFF) + ";" + std::to_string((c >> 8) & 0xFF) + ";" + std::to_string((c >> 16) & 0xFF);
    };
    if ((l.foreground || l.background) && !(l.foreground & 0xFF000000u))
        s += ";38;2;" + rgb(l.foreground);
    if (l.background && !(l.background & 0xFF000000u))
        s += ";48;2;" + rgb(l.background);
    return s + "m";
}

} // namespace

std::string exportAnsi(const MemoText &m)
{
    const ByteTable &bt = bytes();
    std::map<Look, std::string> sgr;
    std::string out;
    out.reserve(size_t(m.textLength()) * 2);
    for (int p = 0; p < m.paragraphCount(); ++p) {
        const std::string_view text = m.paragraphText(p);
        bool coloured = false;
        m.forEachRun(p, [&](int from, int to, const THighlightState &s) {
            Look l = lookOf(s);
            if (!l.plain() || coloured) {
                auto it = sgr.find(l);
                if (it == sgr.end())
                    it = sgr.emplace(l, l.plain() ? std::string("\x1b[0m") : sgrFor(l)).first;
                out += it->second;
                coloured = !l.plain();
            }
            for (int i = from; i < to; ++i)
                out += bt.text[uint8_t(text[size_t(i)])];
        });
        if (coloured)
            out += "\x1b[0m";
        out += '\n';
    }
    return out;
}

} // namespace toolbox
