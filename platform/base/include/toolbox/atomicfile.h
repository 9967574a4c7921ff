#pragma once
#include <string>
#include <string_view>
#include <system_error>

namespace toolbox {

// Replaces the file at `path` with `data`.
// - A regular file (or a new one) is replaced atomically: a temporary file in
//   the same folder is written, flushed and renamed over the old one. It gets
//   the old file's permissions and, where the system allows, its owner; a new
//   file gets 0666 less the umask.
// - A symbolic link is followed to its final target, which is replaced
//   atomically in the target's own folder; the link stays a link. A dangling
//   link creates its target.
// - A device, FIFO or other file that is not regular is written directly:
//   there is nothing to keep, and replacing it would destroy it.
// Throws std::system_error on failure; a replaced file is then untouched.
void writeFileAtomically(const std::string &path, std::string_view data);

// The file a path ends at after following symbolic links (at most 40); the
// path itself when it is not a link. Throws std::system_error (ELOOP).
std::string resolveSymlinks(const std::string &path);

// Reads a whole file as bytes. Throws std::system_error on failure.
std::string readFileBytes(const std::string &path);

} // namespace toolbox
