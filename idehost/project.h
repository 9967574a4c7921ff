#pragma once
// A project is its .dpr (or .lpr) file; its units are those of the program's
// uses clause: "Name in 'path'" entries, and plain names whose source lies
// beside the project. No GUI here.
#include "toolbox/exception.h"

#include <string>
#include <vector>

namespace idehost {

struct TProjectUnit {
    std::string UnitName;
    std::string FileName; // absolute
    std::string FormName; // from a "{Form1}" comment after the entry, else empty
};

// One entry of a uses clause as written.
struct TUsesEntry {
    std::string Name;
    std::string InPath;   // the 'path' of "Name in 'path'", else empty
    std::string FormName;
};

class EProjectError : public toolbox::Exception {
public:
    using Exception::Exception;
};

// The entries of the first uses clause of a program or library source.
std::vector<TUsesEntry> ParseUsesClause(std::string_view source);

// Reads the project file and resolves its units. Throws EProjectError when the
// file cannot be read.
std::vector<TProjectUnit> ReadProjectUnits(const std::string &projectFile);

} // namespace idehost
