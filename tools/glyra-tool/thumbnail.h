#pragma once
// glyra-tool thumbnail: the thumbnail a file manager asks for, run through a
// .thumbnailer entry as "glyra-tool thumbnail -s %s %i %o".
#include <string>
#include <vector>

// args: -s SIZE INPUT OUTPUT.png. Returns the exit code; messages go to
// standard error. Sets its own time and memory limits first.
int cmdThumbnail(const std::vector<std::string> &args);
