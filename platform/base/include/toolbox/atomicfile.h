#pragma once
#include <string>
#include <string_view>
#include <system_error>

namespace toolbox {

// Replaces `path` with `data` atomically: a temporary file in the same folder is
// written, flushed and renamed over the old one, which keeps its permissions.
// Throws std::system_error on failure; the old file is then untouched.
void writeFileAtomically(const std::string &path, std::string_view data);

// Reads a whole file as bytes. Throws std::system_error on failure.
std::string readFileBytes(const std::string &path);

} // namespace toolbox
