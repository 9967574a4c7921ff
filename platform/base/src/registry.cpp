/*
 * Keeps each registry hive as a text file in the .reg export format under registryRoot(). Every
 * Registry call reloads the whole hive file. Reads go through inspect(), which holds a shared
 * flock on a .lock file next to the hive file. Changes go through modify(), which holds an
 * exclusive lock across load, edit and atomic rewrite, so other processes see each change whole.
 * Key paths are stored below the hive name with backslashes and compared without regard to case,
 * and a Registry object remembers only its current key path in m_current.
 */
#include "toolbox/registry.h"

#include "toolbox/ansi.h"
#include "toolbox/atomicfile.h"
#include "toolbox/paths.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace toolbox {

namespace {

constexpr const char *kHeader = "Windows Registry Editor Version 5.00";

struct Value {
    std::string name; // "" is the default value, written as @
    std::string data; // decoded string, or the raw text after "=" for other types
    bool isString = true;
};

struct Key {
    std::string path; // below the hive, "SOFTWARE\Borland\Delphi"
    std::vector<Value> values;
};

struct Hive {
    std::vector<Key> keys;

    // Linear, case-insensitive lookup that returns the first match.
    Key *find(const std::string &path)
    {
        for (auto &k : keys)
            if (ansiSameText(k.path, path))
                return &k;
        return nullptr;
    }
    // Adds each missing ancestor before the key itself, so "A\B\C" adds any of A, A\B and A\B\C
    // that are absent, in that order, and then returns the key found afterwards.
    Key &create(const std::string &path)
    {
        // Parents first, as regedit lists them.
        size_t pos = 0;
        for (;;) {
            pos = path.find('\\', pos);
            const std::string part = path.substr(0, pos);
            if (!find(part))
                keys.push_back(Key{part, {}});
            if (pos == std::string::npos)
                break;
            ++pos;
        }
        return *find(path);
    }
};

const char *hiveName(RegistryHive hive)
{
    return hive == RegistryHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// Turns slashes into backslashes and drops leading, doubled and trailing separators; for example
// "/a//b/" becomes "a\b".
std::string normalise(std::string path)
{
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        const char c = path[i] == '/' ? '\\' : path[i];
        if (c == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

bool isBelow(const std::string &path, const std::string &parent)
{
    // The backslash check after the prefix keeps "AB" from counting as below "A", and equal paths
    // are not below each other.
    return path.size() > parent.size() && path[parent.size()] == '\\' &&
           ansiSameText(std::string_view(path).substr(0, parent.size()), parent);
}

std::string quote(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        // Only backslash and double quote are escaped; every other character, newlines included,
        // is written as it is.
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool unquote(const std::string &text, size_t &pos, std::string &out)
{
    out.clear();
    for (++pos; pos < text.size(); ++pos) {
        // Any escaped character is taken literally, so \n in the file decodes to n.
        if (text[pos] == '\\' && pos + 1 < text.size())
            out += text[++pos];
        else if (text[pos] == '"') {
            ++pos;
            return true;
        } else
            out += text[pos];
    }
    // An unterminated string returns false, and parse then skips that line.
    return false;
}

Hive parse(const std::string &data, const std::string &prefix)
{
    Hive hive;
    Key *current = nullptr;
    std::vector<std::string> lines;
    std::string pending;
    size_t start = 0;
    // The <= bound also processes the text after the last newline, which is one empty line when
    // data ends with a newline.
    while (start <= data.size()) {
        size_t nl = data.find('\n', start);
        if (nl == std::string::npos)
            nl = data.size();
        std::string line = data.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Binary values continue on the next line after a trailing backslash.
        if (!line.empty() && line.back() == '\\' && line.find('=') != std::string::npos && line[0] != '[') {
            pending += line.substr(0, line.size() - 1);
        } else {
            lines.push_back(pending + line);
            pending.clear();
        }
        start = nl + 1;
    }
    for (auto &line : lines) {
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos)
            continue;
        line = line.substr(b);
        if (line[0] == '[') {
            const size_t close = line.rfind(']');
            std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            current = nullptr;
            // The hive's own header sets no current key, so values listed directly under it are
            // dropped.
            if (ansiSameText(name, prefix))
                continue;
            // Headers that belong to another hive also leave current null, so their values are
            // skipped until a matching header.
            if (name.size() > prefix.size() && name[prefix.size()] == '\\' &&
                ansiSameText(std::string_view(name).substr(0, prefix.size()), prefix))
                current = &hive.create(normalise(name.substr(prefix.size() + 1)));
            continue;
        }
        if (!current)
            continue;
        Value v;
        size_t pos = 0;
        // A value line starts with @ for the default value or with a quoted name, and anything
        // else is ignored.
        if (line[0] == '@')
            pos = 1;
        else if (line[0] == '"') {
            if (!unquote(line, pos, v.name))
                continue;
        } else
            continue;
        if (pos >= line.size() || line[pos] != '=')
            continue;
        ++pos;
        if (pos < line.size() && line[pos] == '"') {
            if (!unquote(line, pos, v.data))
                continue;
        } else {
            // Non-string data is kept as raw text and written back unchanged by serialise, and
            // joined continuation lines come back as one line.
            v.isString = false;
            v.data = line.substr(pos);
        }
        current->values.push_back(std::move(v));
    }
    return hive;
}

std::string serialise(const Hive &hive, const std::string &prefix)
{
    // Output always uses CRLF and starts with the header line, and keys follow in hive order.
    std::string out = std::string(kHeader) + "\r\n";
    for (const auto &k : hive.keys) {
        out += "\r\n[" + prefix + "\\" + k.path + "]\r\n";
        for (const auto &v : k.values) {
            out += v.name.empty() ? std::string("@") : quote(v.name);
            out += "=";
            out += v.isString ? quote(v.data) : v.data;
            out += "\r\n";
        }
    }
    return out;
}

// Holds the hive's lock file for one read or read-modify-write.
class HiveLock {
public:
    HiveLock(const std::string &file, bool exclusive)
    {
        const std::string root = registryRoot();
        // The registry folder has to exist before the lock file can be created next to the hive
        // file.
        for (size_t i = 1; i <= root.size(); ++i)
            if (i == root.size() || root[i] == '/')
                ::mkdir(root.substr(0, i).c_str(), 0755);
        m_fd = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // flock waits until the lock is granted, and the destructor's close releases it.
        if (m_fd >= 0)
            ::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH);
    }
    ~HiveLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    HiveLock(const HiveLock &) = delete;
    HiveLock &operator=(const HiveLock &) = delete;

private:
    int m_fd = -1;
};

Hive load(RegistryHive which)
{
    std::string data;
    try {
        data = readFileBytes(registryHiveFile(which));
    } catch (const std::system_error &) {
        // A missing or unreadable hive file reads as an empty hive.
        return {};
    }
    return parse(data, hiveName(which));
}

void store(RegistryHive which, const Hive &hive)
{
    const std::string file = registryHiveFile(which);
    try {
        writeFileAtomically(file, serialise(hive, hiveName(which)));
    } catch (const std::system_error &e) {
        // The message names both the file and the system's reason for the failure.
        throw RegistryError(format("Unable to write to %s: %s", file.c_str(), e.code().message().c_str()));
    }
}

// change() answers whether it changed the hive; an unchanged hive is not
// written, so a delete of what is not there cannot fail on a full disk.
template <typename F>
bool modify(RegistryHive which, F &&change)
{
    // The exclusive lock is taken before load, so no other writer can change the file between this
    // read and the rewrite.
    HiveLock lock(registryHiveFile(which), true);
    Hive hive = load(which);
    const bool changed = change(hive);
    if (changed)
        store(which, hive);
    return changed;
}

template <typename F>
auto inspect(RegistryHive which, F &&look)
{
    HiveLock lock(registryHiveFile(which), false);
    Hive hive = load(which);
    // look runs and builds its result while the shared lock is held.
    return look(hive);
}

} // namespace

std::string registryRoot()
{
    if (const char *r = std::getenv("TOOLBOX_REGISTRY_ROOT"); r && *r)
        return r;
    return joinPath(windowsDirectory(), "registry");
}

std::string registryHiveFile(RegistryHive hive)
{
    return joinPath(registryRoot(), std::string(hiveName(hive)) + ".reg");
}

Registry::Registry(RegistryHive hive) : m_hive(hive) {}

// A leading slash or backslash makes key absolute, and otherwise it is appended to the current
// key; for example current "a" with key "b/c" gives "a\b\c".
static std::string resolve(const std::string &current, const std::string &key)
{
    if (!key.empty() && (key[0] == '\\' || key[0] == '/'))
        return normalise(key);
    if (current.empty())
        return normalise(key);
    return normalise(current + "\\" + key);
}

bool Registry::openKey(const std::string &key, bool canCreate)
{
    const std::string path = resolve(m_current, key);
    // An empty result, from key "\" or from "" with no current key, is refused, so the hive root
    // cannot be opened.
    if (path.empty())
        return false;
    bool ok;
    if (canCreate) {
        modify(m_hive, [&](Hive &h) {
            if (h.find(path))
                return false;
            h.create(path);
            return true;
        });
        // With canCreate the call succeeds whether the key was made or was already there, and
        // modify writes the file only when the key was made.
        ok = true;
    } else
        ok = inspect(m_hive, [&](Hive &h) { return h.find(path) != nullptr; });
    if (ok)
        m_current = path;
    return ok;
}

void Registry::closeKey()
{
    // Returns to the hive root, so relative keys resolve from the top again.
    m_current.clear();
}

bool Registry::keyExists(const std::string &key) const
{
    const std::string path = resolve(m_current, key);
    return inspect(m_hive, [&](Hive &h) { return h.find(path) != nullptr; });
}

bool Registry::valueExists(const std::string &name) const
{
    return inspect(m_hive, [&](Hive &h) {
               if (Key *k = h.find(m_current))
                   for (const auto &v : k->values)
                       if (ansiSameText(v.name, name))
                           return true;
               return false;
           });
}

std::optional<std::string> Registry::readString(const std::string &name) const
{
    // Without an open key there is nothing to read.
    if (m_current.empty())
        return std::nullopt;
    return inspect(m_hive, [&](Hive &h) -> std::optional<std::string> {
        // A value of another type with the same name reads as absent rather than as its raw text.
        if (Key *k = h.find(m_current))
            for (const auto &v : k->values)
                if (v.isString && ansiSameText(v.name, name))
                    return v.data;
        return std::nullopt;
    });
}

void Registry::writeString(const std::string &name, const std::string &value)
{
    if (m_current.empty())
        throw RegistryError(format("Failed to set data for '%s'", name.c_str()));
    modify(m_hive, [&](Hive &h) {
        // create re-adds the current key and its parents if they have disappeared from the file
        // since openKey.
        Key &k = h.create(m_current);
        for (auto &v : k.values)
            if (ansiSameText(v.name, name)) {
                v.data = value;
                v.isString = true;
                return true;
            }
        k.values.push_back(Value{name, value, true});
        // Always reports a change, so the hive is rewritten even when the value was already equal.
        return true;
    });
}

bool Registry::deleteValue(const std::string &name)
{
    if (m_current.empty())
        return false;
    return modify(m_hive, [&](Hive &h) {
        if (Key *k = h.find(m_current))
            for (auto it = k->values.begin(); it != k->values.end(); ++it)
                if (ansiSameText(it->name, name)) {
                    // Only the first value with that name is removed; erase invalidates the
                    // iterator, so the lambda returns at once.
                    k->values.erase(it);
                    return true;
                }
        return false;
    });
}

bool Registry::deleteKey(const std::string &key)
{
    const std::string path = resolve(m_current, key);
    if (path.empty())
        return false;
    const bool removed = modify(m_hive, [&](Hive &h) {
        bool found = false;
        for (auto it = h.keys.begin(); it != h.keys.end();) {
            // Removes the key and every key below it; when nothing matches, found stays false and
            // the file is not rewritten.
            if (ansiSameText(it->path, path) || isBelow(it->path, path)) {
                found = true;
                it = h.keys.erase(it);
            } else
                ++it;
        }
        return found;
    });
    // If the current key lay inside the removed subtree, m_current is cleared so that later calls
    // do not point at a deleted key.
    if (removed && (ansiSameText(m_current, path) || isBelow(m_current, path)))
        m_current.clear();
    return removed;
}

std::vector<std::string> Registry::getValueNames() const
{
    return inspect(m_hive, [&](Hive &h) {
        std::vector<std::string> names;
        // The default value is listed as an empty name.
        if (Key *k = h.find(m_current))
            for (const auto &v : k->values)
                names.push_back(v.name);
        return names;
    });
}

std::vector<std::string> Registry::getKeyNames() const
{
    return inspect(m_hive, [&](Hive &h) {
        std::vector<std::string> names;
        for (const auto &k : h.keys) {
            if (m_current.empty()) {
                // At the root only top-level paths are listed; below a key only its direct
                // children are listed, as names relative to the current key.
                if (k.path.find('\\') == std::string::npos)
                    names.push_back(k.path);
            } else if (isBelow(k.path, m_current) &&
                       k.path.find('\\', m_current.size() + 1) == std::string::npos)
                names.push_back(k.path.substr(m_current.size() + 1));
        }
        return names;
    });
}

} // namespace toolbox
