#pragma once
// Errors are exceptions carrying a message text; the text is what the user sees.
#include <stdexcept>
#include <string>

namespace toolbox {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string &message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// printf-style formatting for message templates ("Unable to write to %s").
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace toolbox
