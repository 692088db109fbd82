#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace Orvane {
namespace Test {

// Captures what is logged while it is alive: standard output and standard
// error (where the engine's log and the host log write).
class LogCapture {
public:
    LogCapture() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    ~LogCapture() { stop(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Ends the capture (once) and returns everything written to both streams.
    std::string stop() {
        if (mActive) {
            mActive = false;
            std::fflush(stdout);
            std::fflush(stderr);
            mText = testing::internal::GetCapturedStdout();
            mText += testing::internal::GetCapturedStderr();
        }
        return mText;
    }

private:
    bool mActive = true;
    std::string mText;
};

// How many times `part` occurs in a captured log (overlaps counted), for
// lines that must be written once.
inline size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace Test
} // namespace Orvane
