// Shared pieces of the orvane-player commands: exit codes, the data stream,
// diagnostics, number parsing, file paths and PNG output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace OrvanePlayer {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The original standard output; command data goes here only. Descriptor 1
// carries the engine's log lines to standard error (see main.cpp).
extern FILE* gData;

// Prints "orvane-player: <reason> (see --help)" and gives kExitUsage.
int usageError(const std::string& reason);
// Prints "orvane-player: <reason>" and gives kExitFailed.
int failure(const std::string& reason);
// 0 when `path` may be written over; kExitUsage with one line when it names
// a folder, a FIFO, a device or a socket (outputs are renamed over their
// name, which must never replace such a thing).
int refuseOutput(const std::string& path);
// Case-insensitive suffix test for file names.
bool endsWith(const std::string& text, const std::string& suffix);
// A whole decimal integer, nothing after it.
bool parseInt(const std::string& text, long long& value);
// The shortest decimal text that reads back as the same double.
std::string numberText(double value);
bool writeRgbaPng(const std::string& path, const uint8_t* rgba, int width, int height);
// The whole file as text; false when it cannot be read.
bool readText(const std::string& path, std::string& text);
// The folder part of a path: "." without a slash, "/" for a file at the root.
std::string folderOf(const std::string& path);

} // namespace OrvanePlayer
