#pragma once
// The two ways the matcher's machine reads a text: straight from the buffer
// that holds it, or through a window onto its source for a line longer than
// the buffer. Both give the byte at a position, the next line feed and a
// range as line text; position End reads as the terminating NUL.
#include "trovix/bufsrch.h"

#include <algorithm>
#include <cstring>

namespace trovix {

struct TSearchMatcher::DirectText {
    const uint8_t *B;

    uint8_t operator[](ptrdiff_t i) const { return B[i]; }
    // The first line feed in [from, to), or to.
    ptrdiff_t FindLF(ptrdiff_t from, ptrdiff_t to) const
    {
        const void *lf = std::memchr(B + from, '\n', static_cast<size_t>(to - from));
        return lf ? static_cast<const uint8_t *>(lf) - B : to;
    }
    // The bytes of [from, to) without their NULs.
    void Append(std::string &out, ptrdiff_t from, ptrdiff_t to) const
    {
        out.reserve(out.size() + static_cast<size_t>(to - from));
        for (ptrdiff_t q = from; q < to;) {
            const void *nul = std::memchr(B + q, 0, static_cast<size_t>(to - q));
            const ptrdiff_t upto = nul ? static_cast<const uint8_t *>(nul) - B : to;
            out.append(reinterpret_cast<const char *>(B + q), static_cast<size_t>(upto - q));
            q = upto + 1;
        }
    }
};

struct TSearchMatcher::PagedText {
    TTextSource &Source;
    uint8_t *Window;
    size_t Capacity;
    ptrdiff_t Size; // the source's bytes; Size and beyond read as NUL
    ptrdiff_t Base = 0;
    ptrdiff_t Length = 0; // Window holds [Base, Base + Length)

    uint8_t operator[](ptrdiff_t i)
    {
        if (i >= Base && i < Base + Length) [[likely]]
            return Window[i - Base];
        return Load(i) ? Window[0] : 0;
    }
    // Moves the window to start at i; false past the end.
    bool Load(ptrdiff_t i)
    {
        if (i >= Size)
            return false;
        const size_t n = std::min(Capacity, static_cast<size_t>(Size - i));
        const size_t got = Source.ReadAt(i, reinterpret_cast<char *>(Window), n);
        // A source that shrank meanwhile reads as NULs up to the size it had.
        std::memset(Window + got, 0, n - got);
        Base = i;
        Length = static_cast<ptrdiff_t>(n);
        return true;
    }
    ptrdiff_t FindLF(ptrdiff_t from, ptrdiff_t to)
    {
        const ptrdiff_t stop = std::min(to, Size); // beyond are NULs
        while (from < stop) {
            if (!(from >= Base && from < Base + Length))
                Load(from);
            const ptrdiff_t upto = std::min(stop, Base + Length);
            if (const void *lf = std::memchr(Window + (from - Base), '\n', static_cast<size_t>(upto - from)))
                return static_cast<const uint8_t *>(lf) - Window + Base;
            from = upto;
        }
        return to;
    }
    void Append(std::string &out, ptrdiff_t from, ptrdiff_t to)
    {
        to = std::min(to, Size);
        if (to <= from)
            return;
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(to - from));
        const size_t got = Source.ReadAt(from, out.data() + at, static_cast<size_t>(to - from));
        out.resize(at + got);
        out.erase(std::remove(out.begin() + static_cast<ptrdiff_t>(at), out.end(), '\0'), out.end());
    }
};

} // namespace trovix
