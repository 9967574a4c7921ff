/*
 * Estimates how many more bytes the process may take: the least of what its address-space and data
 * limits leave above its current use (read from /proc/self/statm) and the system's MemAvailable. A
 * limit or figure that cannot be read counts as UINT64_MAX, so only known figures narrow the
 * result.
 */
#include "memorybudget.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace toolbox {

namespace {

// The soft limit; a failed call or no limit counts as UINT64_MAX.
uint64_t limitOf(int resource)
{
    struct rlimit r;
    if (::getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    return uint64_t(r.rlim_cur);
}

// MemAvailable of /proc/meminfo in bytes, or UINT64_MAX where unknown.
uint64_t systemAvailable()
{
    std::FILE *f = std::fopen("/proc/meminfo", "re");
    if (!f)
        return UINT64_MAX;
    char line[256];
    uint64_t kb = UINT64_MAX;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "MemAvailable: %lu kB", &kb) == 1)
            break;
    std::fclose(f);
    return kb == UINT64_MAX ? kb : kb * 1024;
}

} // namespace

uint64_t memoryLeft()
{
    const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    unsigned long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
    if (std::FILE *f = std::fopen("/proc/self/statm", "re")) {
        // An unreadable statm counts as no use, so each limit counts in full.
        if (std::fscanf(f, "%lu %lu %lu %lu %lu %lu", &size, &resident, &shared, &text, &lib, &data) != 6)
            size = data = 0;
        std::fclose(f);
    }
    // A limit already passed gives 0 rather than wrapping: a 4 GB limit with 5 GB used leaves 0.
    auto less = [](uint64_t limit, uint64_t used) { return limit == UINT64_MAX ? limit : limit > used ? limit - used : 0; };
    return std::min({less(limitOf(RLIMIT_AS), size * page), less(limitOf(RLIMIT_DATA), data * page), systemAvailable()});
}

} // namespace toolbox
