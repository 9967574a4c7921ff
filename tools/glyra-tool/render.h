#pragma once
// glyra-tool render: draws a picture file or a catalogue item to a PNG with
// the same code as the program's windows.
#include <string>
#include <vector>

// args: FILE OUT.png [WIDTHxHEIGHT], or DIR TOPIC ITEM OUT.png [WIDTHxHEIGHT].
// Returns the exit code; messages go to standard error.
int cmdRender(const std::vector<std::string> &args);
