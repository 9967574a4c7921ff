/*
 * Works out the folders the toolbox uses on a POSIX system. The program folder is the value set by
 * setProgramFolder, or else the executable's folder read from /proc/self/exe. Per-user settings
 * and data folders come from the XDG variables and HOME, and a Windows directory is mapped to a
 * folder under the user's configuration. g_mutex guards both the override and the random generator
 * shared by tempFileName.
 */
#include "toolbox/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace toolbox {

namespace {

std::mutex g_mutex;
std::string g_programFolder;

std::string executableFolder()
{
    char buf[4096];
    // readlink writes no terminator, so its returned length sizes the string; on failure the
    // current directory "." is used.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, size_t(n));
    const auto slash = path.find_last_of('/');
    // A binary at the root, such as "/prog", gives "/" rather than an empty folder.
    return slash == 0 ? "/" : path.substr(0, slash);
}

void makeFolders(const std::string &path, mode_t mode = 0755)
{
    // Calls mkdir on every prefix that ends at a slash and on the whole path, ignoring errors such
    // as EEXIST; for "/a/b" it tries "/a" and then "/a/b", and starting at 1 skips an empty name.
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), mode);
}

} // namespace

std::string programFolder()
{
    std::lock_guard lock(g_mutex);
    return g_programFolder.empty() ? executableFolder() : g_programFolder;
}

void setProgramFolder(const std::string &folder)
{
    std::lock_guard lock(g_mutex);
    g_programFolder = folder;
}

std::string chooseUserFilesFolder(UserFiles kind, const UserFilesContext &context)
{
    // A writable, uninstalled program folder holds the user files itself.
    if (context.programFolderIsUsers)
        return context.programFolder;
    // XDG: a relative value is invalid and is ignored.
    auto base = [&](const std::string &var, const char *fallback) {
        // Example: with XDG_CONFIG_HOME unset and HOME=/home/u, settings go to
        // /home/u/.config/toolbox; with HOME empty the base becomes /tmp/.config.
        std::string dir = !var.empty() && var.front() == '/'
                              ? var
                              : (context.home.empty() ? std::string("/tmp") : context.home) + fallback;
        // Dropping trailing slashes makes "/x/" and "/x" give the same folder, and a lone "/" is
        // kept.
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return dir;
    };
    return kind == UserFiles::Settings ? base(context.xdgConfigHome, "/.config") + "/toolbox"
                                       : base(context.xdgDataHome, "/.local/share") + "/glyra";
}

std::string userFilesFolder(UserFiles kind)
{
    auto env = [](const char *name) {
        const char *v = std::getenv(name);
        return std::string(v ? v : "");
    };
    UserFilesContext context;
    context.programFolder = programFolder();
    // An installed copy carries share/toolbox/INSTALLED beside its bin folder;
    // a build tree or a copy made by hand does not.
    const bool installed = ::access((context.programFolder + "/../share/toolbox/INSTALLED").c_str(), F_OK) == 0;
    context.programFolderIsUsers = !installed && ::access(context.programFolder.c_str(), W_OK) == 0;
    context.xdgConfigHome = env("XDG_CONFIG_HOME");
    context.xdgDataHome = env("XDG_DATA_HOME");
    context.home = env("HOME");
    const std::string dir = chooseUserFilesFolder(kind, context);
    // The program folder is returned as it is and never created, while the other folders are made
    // owner-only.
    if (!context.programFolderIsUsers)
        makeFolders(dir, 0700); // as the XDG base directories ask
    return dir;
}

std::string windowsDirectory()
{
    std::string dir;
    // WINDIR wins when it is set and non-empty, then XDG_CONFIG_HOME, then HOME; unlike
    // chooseUserFilesFolder, a relative XDG_CONFIG_HOME is used as given.
    if (const char *w = std::getenv("WINDIR"); w && *w)
        dir = w;
    else if (const char *x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        dir = std::string(x) + "/toolbox";
    else if (const char *h = std::getenv("HOME"); h && *h)
        dir = std::string(h) + "/.config/toolbox";
    else
        dir = "/tmp/toolbox";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    makeFolders(dir);
    return dir;
}

std::string joinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string tempFileName(const std::string &folder, const std::string &prefix)
{
    // Start at a random number and walk the 65535 names like GetTempFileName;
    // O_EXCL makes the name ours even against another process.
    static std::mt19937 rng{std::random_device{}()};
    // Only the first three prefix characters are kept, so names take the form prefix, four hex
    // digits, then ".tmp".
    const std::string pre = prefix.substr(0, 3);
    unsigned start;
    {
        std::lock_guard lock(g_mutex);
        start = rng() % 0xFFFF;
    }
    for (unsigned i = 0; i < 0xFFFF; ++i) {
        // Example: start 65534 with i 1 gives (65535 % 65535) + 1 = 1, so the walk wraps from FFFF
        // to 0001 and visits each of 1..65535 once.
        const unsigned n = (start + i) % 0xFFFF + 1; // 0000 is never used
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", n);
        const std::string path = joinPath(folder, pre + hex + ".tmp");
        // The file is created empty and closed at once, so the caller gets a reserved name, not an
        // open handle.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Any error other than an existing name, such as a missing folder or a permission error,
        // stops the search at once.
        if (errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), path);
    }
    // Reached only when all 65535 names already exist.
    throw std::system_error(EEXIST, std::generic_category(), joinPath(folder, pre + "????.tmp"));
}

} // namespace toolbox
