#pragma once
#include <string>

namespace toolbox {

// Folder of the running executable, without a trailing separator. Tests point
// it elsewhere with setProgramFolder().
std::string programFolder();
void setProgramFolder(const std::string &folder); // empty restores the real one

// The "Windows directory": $WINDIR when set, else $XDG_CONFIG_HOME/toolbox
// (default ~/.config/toolbox). Created on first use.
std::string windowsDirectory();

// Joins a folder and a name with "/".
std::string joinPath(const std::string &folder, const std::string &name);

// Creates a new empty file "<folder>/<prefix><4 hex digits>.tmp" that did not
// exist before and returns its path (GetTempFileName's contract). The prefix is
// cut to three characters. Throws std::system_error when none can be created.
std::string tempFileName(const std::string &folder, const std::string &prefix);

} // namespace toolbox
