#pragma once
// The toolbox's version as the command-line tools print it; the project's
// version in CMakeLists.txt says the same (the install test compares them).
#define TOOLBOX_VERSION "0.0.0.4"
