#pragma once
// File enumeration for the search: file specifications, directory walks and
// the wildcard test. "/" separates path components; "\" is taken as "/".
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace trovix {

// A set stop flag ends the walks early, with whatever was listed so far.
//
// specs: items separated by ";". An item whose last component has a "." is a
// directory and a mask; any other item is a directory searched once for each
// of the extensions (separated by ";").
void ParseFileSpecs(const std::string &specs, const std::string &extensions, bool descend,
                    std::vector<std::string> &list, const std::atomic<bool> *stop = nullptr);
// The same, handing each file to found as soon as it is listed.
using TFoundProc = std::function<void(const std::string &path)>;
void ParseFileSpecs(const std::string &specs, const std::string &extensions, bool descend, const TFoundProc &found,
                    const std::atomic<bool> *stop = nullptr);
// Appends directory + name for each matching file, entries in name order,
// each subdirectory walked where it comes in that order. Hidden (dot) entries
// and links to directories are left out.
void FindFiles(const std::string &directory, const std::string &mask, bool descend, std::vector<std::string> &list,
               const std::atomic<bool> *stop = nullptr);
// "*" matches the rest of both, "?" any one character; equal lengths needed
// otherwise, so x* does not match x.
bool WildMatch(const std::string &mask, const std::string &name);

} // namespace trovix
