#pragma once

// Shell lines for tests that run programs as a user runs them (cd, pipes,
// environment settings before the command).

#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace Orvane {
namespace Test {

// The text as one single-quoted shell word.
inline std::string shellQuote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Runs a shell line; its exit status (-1 when it did not exit), its standard
// output in *output when given (else the output is dropped).
inline int runShell(const std::string& line, std::string* output = nullptr) {
    FILE* pipe = ::popen((line + (output == nullptr ? " >/dev/null" : "")).c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        if (output != nullptr) {
            output->append(buffer, n);
        }
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace Test
} // namespace Orvane
