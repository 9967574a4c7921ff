#include "trovix/filestuf.h"

#include "toolbox/ansi.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

namespace trovix {

namespace {

bool IsSeparator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

std::string Normalised(std::string path)
{
#ifndef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

// "." and what follows the last one, or empty.
std::string ExtensionOf(const std::string &name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::vector<std::string> SplitList(const std::string &text)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

enum class EntryKind { File, Directory, Other };

// Asked relative to the open directory, so that a name deep below a path
// too long for the system still gets its kind.
EntryKind KindOf(int dirFd, const char *name, unsigned char type)
{
    switch (type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Directory;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other; // devices, pipes and sockets are not searched
    }
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Other;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Directory;
    if (S_ISLNK(st.st_mode)) {
        // A link to a file is searched; a link to a directory is never walked,
        // so links cannot lead the walk round in circles.
        if (fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode))
            return EntryKind::File;
        return EntryKind::Other;
    }
    return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

} // namespace

bool WildMatch(const std::string &mask, const std::string &name)
{
    size_t i = 0;
    while (true) {
        if (i >= mask.size() || i >= name.size())
            return mask.size() == name.size();
        if (mask[i] == '*')
            return true;
        if (mask[i] != '?' && mask[i] != name[i])
            return false;
        ++i;
    }
}

namespace {

struct Entry {
    std::string Name;
    EntryKind Kind;
};
// Listings already read during one ParseFileSpecs call: a directory item is
// walked once per default extension, and the disk is read only the first time.
using ListingCache = std::map<std::string, std::vector<Entry>>;

// A directory that cannot be opened lists nothing; tooLong tells whether
// that was because its path is longer than the system takes.
const std::vector<Entry> &Listing(const std::string &dir, ListingCache *cache, std::vector<Entry> &own, bool &tooLong)
{
    tooLong = false;
    if (cache) {
        auto it = cache->find(dir);
        if (it != cache->end())
            return it->second;
    }
    std::vector<Entry> entries;
    // Opened without the trailing separator, so that the longest path the
    // system takes is not refused for one byte.
    const std::string open = dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir;
    if (DIR *d = opendir(open.c_str())) {
        while (const dirent *e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue; // hidden, and "." and ".."
            const EntryKind kind = KindOf(dirfd(d), e->d_name, e->d_type);
            if (kind != EntryKind::Other)
                entries.push_back({e->d_name, kind});
        }
        closedir(d);
    } else {
        tooLong = errno == ENAMETOOLONG;
    }
    // The system's order varies from disk to disk; name order makes results
    // reproducible.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.Name < b.Name; });
    if (cache)
        return (*cache)[dir] = std::move(entries);
    own = std::move(entries);
    return own;
}

void Walk(const std::string &directory, const std::string &mask, bool descend, const TFoundProc &found,
          ListingCache *cache, const std::atomic<bool> *stop)
{
    if (directory.empty() || (stop && stop->load(std::memory_order_relaxed)))
        return;
    std::string dir = Normalised(directory);
    if (!IsSeparator(dir.back()))
        dir += '/';
    std::vector<Entry> own;
    bool tooLong;
    const std::vector<Entry> &entries = Listing(dir, cache, own, tooLong);
    // Files could lie below a path the system will not take: it is handed on
    // like a file, so that the search fails on it with the system's reason
    // instead of leaving it out unsaid.
    if (tooLong) {
        found(Normalised(directory));
        return;
    }
    const std::string maskName = toolbox::lowerCaseAZ(mask);
    const std::string maskExt = toolbox::lowerCaseAZ(ExtensionOf(mask));
    for (const Entry &e : entries) {
        if (e.Kind == EntryKind::Directory) {
            if (descend)
                Walk(dir + e.Name, mask, true, found, cache, stop);
            continue;
        }
        const std::string lower = toolbox::lowerCaseAZ(e.Name);
        if (WildMatch(maskName, lower) && WildMatch(maskExt, ExtensionOf(lower)))
            found(dir + e.Name);
    }
}

} // namespace

void FindFiles(const std::string &directory, const std::string &mask, bool descend, std::vector<std::string> &list,
               const std::atomic<bool> *stop)
{
    Walk(directory, mask, descend, [&](const std::string &path) { list.push_back(path); }, nullptr, stop);
}

void ParseFileSpecs(const std::string &specs, const std::string &extensions, bool descend,
                    std::vector<std::string> &list, const std::atomic<bool> *stop)
{
    ParseFileSpecs(specs, extensions, descend, [&](const std::string &path) { list.push_back(path); }, stop);
}

void ParseFileSpecs(const std::string &specs, const std::string &extensions, bool descend, const TFoundProc &found,
                    const std::atomic<bool> *stop)
{
    ListingCache cache;
    for (const std::string &raw : SplitList(specs)) {
        const std::string item = Normalised(raw);
        size_t sep = item.size();
        while (sep > 0 && !IsSeparator(item[sep - 1]))
            --sep;
        // sep: length of the path part, up to and including the last separator
        if (item.find('.', sep) != std::string::npos) {
            Walk(item.substr(0, sep), item.substr(sep), descend, found, &cache, stop);
            continue;
        }
        std::string dir = item;
        if (!IsSeparator(dir.back()))
            dir += '/';
        std::vector<std::string> exts = SplitList(extensions);
        if (exts.empty())
            exts.emplace_back();
        for (const std::string &ext : exts)
            Walk(dir, "*." + ext, descend, found, &cache, stop);
    }
}

} // namespace trovix
