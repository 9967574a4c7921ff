#pragma once
#include <string>

namespace toolbox {

// Folder of the running executable, without a trailing separator. Tests point
// it elsewhere with setProgramFolder().
std::string programFolder();
void setProgramFolder(const std::string &folder); // empty restores the real one

// The kinds of files a program keeps for its user.
enum class UserFiles {
    Settings,  // INI files: $XDG_CONFIG_HOME/toolbox when installed
    Catalogue, // glyra.lst and glyra.dat: $XDG_DATA_HOME/glyra when installed
};

// Where a program keeps its files of a kind: its own folder while the user can
// write there (a build tree, a portable copy), otherwise the per-user folder of
// the XDG base directories. An installed copy (the program folder is the
// program folder is the bin folder of an installed prefix) always uses the per-user folder, also for root.
// The per-user folder is created on first use.
std::string userFilesFolder(UserFiles kind);

// The decision itself, for a given program folder and environment; nothing on
// disk is looked at or created.
struct UserFilesContext {
    std::string programFolder;
    bool programFolderIsUsers = true; // writable and not an installed copy
    std::string xdgConfigHome;        // empty when unset
    std::string xdgDataHome;          // empty when unset
    std::string home;
};
std::string chooseUserFilesFolder(UserFiles kind, const UserFilesContext &context);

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
