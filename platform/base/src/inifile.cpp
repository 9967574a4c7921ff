/*
 * Keeps an INI file as a vector of raw lines and answers profile-style reads and writes by
 * scanning those lines on each call. Section and key names match without regard to case through
 * ansiSameText, and a section runs from its header to the next header line. Each successful edit
 * changes m_lines, sets m_dirty and calls save(), which rewrites the whole file atomically unless
 * a beginUpdate/endUpdate pair is open; in that case the outermost endUpdate saves. reload()
 * rereads the file and records whether every line ended with CRLF, so that save() keeps the same
 * line ending.
 */
#include "toolbox/inifile.h"

#include "toolbox/ansi.h"
#include "toolbox/atomicfile.h"

#include <cerrno>
#include <climits>
#include <system_error>

namespace toolbox {

namespace {

// Strips only spaces and tabs from both ends; an all-blank string becomes empty.
std::string_view trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

// "[name]" -> name; false for anything else.
bool sectionName(std::string_view line, std::string_view &name)
{
    const std::string_view t = trim(line);
    if (t.empty() || t.front() != '[')
        return false;
    const size_t close = t.find(']');
    // Without a closing bracket the rest of the line is the name, so "[abc" still counts as
    // section abc, and any text after ']' is ignored.
    name = trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

// "key=value" -> key and value; comments and lines without "=" are not entries.
bool entry(std::string_view line, std::string_view &key, std::string_view &value)
{
    const std::string_view t = trim(line);
    // A line starting with ';' is a comment even if it contains '='.
    if (t.empty() || t.front() == ';')
        return false;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    // The profile functions drop one pair of surrounding quotes.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

// Accepts decimal with an optional sign, or hex with a 0x or $ prefix; on any other input it
// returns false and leaves out untouched.
bool parseInt(std::string_view s, int &out)
{
    s = trim(s);
    unsigned long long v = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s.remove_prefix(2);
    else if (s.size() > 1 && s[0] == '$')
        s.remove_prefix(1);
    else {
        bool neg = false;
        if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
            neg = s[0] == '-';
            s.remove_prefix(1);
        }
        if (s.empty())
            return false;
        for (char c : s) {
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + unsigned(c - '0');
            // Stops as soon as the magnitude passes 2147483648, so a long digit string cannot
            // overflow v; that bound equals -INT_MIN, which only a minus sign may keep.
            if (v > 2147483648ULL)
                return false;
        }
        if (!neg && v > INT_MAX)
            return false;
        // Negating through long long lets 2147483648 become INT_MIN without signed overflow.
        out = neg ? int(-(long long)v) : int(v);
        return true;
    }
    // Hexadecimal: up to 32 bits, taken as a signed 32-bit value like the original.
    if (s.empty() || s.size() > 8)
        return false;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + unsigned(d);
    }
    // Eight hex digits fill 32 bits and wrap into the sign, so 0xFFFFFFFF reads as -1 and
    // $80000000 as INT_MIN.
    out = int(uint32_t(v));
    return true;
}

} // namespace

IniFile::IniFile(std::string path) : m_path(std::move(path))
{
    reload();
}

void IniFile::reload()
{
    m_lines.clear();
    // CRLF stays the line ending for a missing file or one with no line breaks.
    m_crlf = true;
    std::string data;
    try {
        data = readFileBytes(m_path);
    } catch (const std::system_error &) {
        return; // a missing file reads as empty, like the profile functions
    }
    bool sawBareLf = false;
    size_t start = 0;
    while (start < data.size()) {
        size_t nl = data.find('\n', start);
        if (nl == std::string::npos)
            nl = data.size();
        size_t end = nl;
        // A last line without a newline is kept. A trailing newline adds no empty last line
        // because the loop stops at data.size(), so "a\n" gives the single line "a".
        if (end > start && data[end - 1] == '\r')
            --end;
        else if (nl < data.size())
            sawBareLf = true;
        m_lines.emplace_back(data, start, end - start);
        start = nl + 1;
    }
    // One bare LF anywhere switches the whole file to LF on save.
    m_crlf = !sawBareLf;
}

// Returns the first matching header, so the keys of a later duplicate section are never read.
int IniFile::findSection(const std::string &section) const
{
    std::string_view name;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (sectionName(m_lines[i], name) && ansiSameText(name, section))
            return int(i);
    return -1;
}

// Gives the index of the next header after header, or m_lines.size() when header starts the last
// section.
int IniFile::sectionEnd(int header) const
{
    std::string_view name;
    size_t i = size_t(header) + 1;
    while (i < m_lines.size() && !sectionName(m_lines[i], name))
        ++i;
    return int(i);
}

int IniFile::findKey(int header, const std::string &key) const
{
    std::string_view k, v;
    const int end = sectionEnd(header);
    // Returns the first entry with the key, so a repeated key reads as its first value.
    for (int i = header + 1; i < end; ++i)
        if (entry(m_lines[size_t(i)], k, v) && ansiSameText(k, key))
            return i;
    return -1;
}

std::string IniFile::readString(const std::string &section, const std::string &key, const std::string &def) const
{
    const int header = findSection(section);
    if (header < 0)
        return def;
    const int line = findKey(header, key);
    if (line < 0)
        return def;
    std::string_view k, v;
    entry(m_lines[size_t(line)], k, v);
    return std::string(v);
}

int IniFile::readInteger(const std::string &section, const std::string &key, int def) const
{
    int value;
    // A missing key, an empty value and an unparsable value all give def; for example "abc" with
    // def 5 returns 5.
    return parseInt(readString(section, key, std::string()), value) ? value : def;
}

bool IniFile::readBool(const std::string &section, const std::string &key, bool def) const
{
    // Any nonzero integer is true, while a word such as "true" does not parse and falls back to
    // def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const std::string &section, const std::string &key, const std::string &value)
{
    int header = findSection(section);
    if (header < 0) {
        // A new section goes at the end of the file, holding its one entry.
        m_lines.push_back("[" + section + "]");
        m_lines.push_back(key + "=" + value);
    } else if (const int line = findKey(header, key); line >= 0) {
        // Keep the key as spelled in the file.
        std::string_view k, v;
        entry(m_lines[size_t(line)], k, v);
        m_lines[size_t(line)] = std::string(k) + "=" + value;
    } else {
        // After the section's last non-blank line, so blank separators stay where they are.
        int at = sectionEnd(header);
        // Example: with the header at 3, entries at 4 and 5, blanks at 6 and 7 and the next header
        // at 8, at moves from 8 down to 6 and the new entry lands at 6.
        while (at > header + 1 && trim(m_lines[size_t(at - 1)]).empty())
            --at;
        m_lines.insert(m_lines.begin() + at, key + "=" + value);
    }
    m_dirty = true;
    // save() writes nothing while an update is open, so the change waits for endUpdate.
    save();
}

void IniFile::writeInteger(const std::string &section, const std::string &key, int value)
{
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(const std::string &section, const std::string &key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

bool IniFile::sectionExists(const std::string &section) const
{
    return findSection(section) >= 0;
}

bool IniFile::valueExists(const std::string &section, const std::string &key) const
{
    const int header = findSection(section);
    return header >= 0 && findKey(header, key) >= 0;
}

std::vector<std::string> IniFile::readSection(const std::string &section) const
{
    std::vector<std::string> keys;
    const int header = findSection(section);
    if (header < 0)
        return keys;
    std::string_view k, v;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        if (!entry(m_lines[size_t(i)], k, v))
            continue;
        bool seen = false;
        for (const auto &known : keys)
            seen = seen || ansiSameText(known, k);
        if (!seen)
            keys.emplace_back(k);
    }
    return keys;
}

std::vector<std::string> IniFile::readSections() const
{
    std::vector<std::string> names;
    std::string_view name;
    // Duplicate headers are listed once per copy, in file order.
    for (const auto &line : m_lines)
        if (sectionName(line, name))
            names.emplace_back(name);
    return names;
}

void IniFile::eraseSection(const std::string &section)
{
    bool changed = false;
    // Duplicated sections go too: the profile functions erase every copy.
    for (int header = findSection(section); header >= 0; header = findSection(section)) {
        // Each pass removes one copy, from its header to the line before the next header, and then
        // searches again from the top.
        m_lines.erase(m_lines.begin() + header, m_lines.begin() + sectionEnd(header));
        changed = true;
    }
    if (changed) {
        m_dirty = true;
        save();
    }
}

void IniFile::deleteKey(const std::string &section, const std::string &key)
{
    const int header = findSection(section);
    if (header < 0)
        return;
    const int line = findKey(header, key);
    if (line < 0)
        return;
    m_lines.erase(m_lines.begin() + line);
    m_dirty = true;
    save();
}

void IniFile::beginUpdate()
{
    ++m_updateDepth;
}

void IniFile::endUpdate()
{
    // Extra endUpdate calls at depth zero are ignored, and only the call that brings the depth
    // back to zero saves.
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        save();
}

void IniFile::save()
{
    // Nothing is written unless a change is pending, so an endUpdate after no edits leaves the
    // file alone.
    if (m_updateDepth > 0 || !m_dirty)
        return;
    const char *eol = m_crlf ? "\r\n" : "\n";
    std::string data;
    // Every line gets an end-of-line, the last one included, so a non-empty saved file ends with a
    // newline.
    for (const auto &line : m_lines) {
        data += line;
        data += eol;
    }
    try {
        writeFileAtomically(m_path, data);
    } catch (const std::system_error &) {
        throw IniFileError(format("Unable to write to %s", m_path.c_str()));
    }
    // m_dirty stays set when the write throws, so a later save tries again.
    m_dirty = false;
}

} // namespace toolbox
