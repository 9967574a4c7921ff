/*
 * Builds a std::string from a printf-style format in two passes, first measuring the output and
 * then writing it.
 */
#include "toolbox/exception.h"

#include <cstdarg>
#include <cstdio>

namespace toolbox {

std::string format(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // The extra byte holds the NUL that vsnprintf always writes, and the second resize trims
        // it off again.
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, args);
        out.resize(size_t(n));
    }
    va_end(args);
    return out;
}

} // namespace toolbox
