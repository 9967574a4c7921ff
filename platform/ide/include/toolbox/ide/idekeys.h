#pragma once
// The IDE's registry keys: the IDE reads them, the setup programs write them.
// Spelled here once, so that the two can never disagree.
#include <string>

namespace toolbox::ide {

// Under the local machine: the IDE's own key, with its installation folder.
inline std::string IdeKey(int ideVersion)
{
    return ideVersion == 2 ? "\\SOFTWARE\\Borland\\Delphi\\2.0" : "\\SOFTWARE\\Borland\\Delphi\\3.0";
}

// Under the current user: one string value per expert library, naming its full path.
inline std::string ExpertsKey(int ideVersion) { return IdeKey(ideVersion) + "\\Experts"; }

// The value of IdeKey() that holds the installation folder.
inline constexpr const char *RootDirValue = "RootDir";

} // namespace toolbox::ide
