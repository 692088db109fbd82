/*
 * Supplies the version text, a local time label with milliseconds, and process termination, with
 * no state kept between calls.
 */
#include "foundation/Common.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace Orvane {
namespace Core {

namespace {
constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 2;
constexpr int kVersionPatch = 8;
constexpr const char* kVersionKind = "release";
} // namespace

std::string QZVersion() {
    return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
           std::to_string(kVersionPatch) + "." + kVersionKind;
}

std::string GetTimeLabel() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same now as seconds, so the fraction cannot belong to a different second.
    const long long millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // localtime_r fills the caller's tm, so concurrent calls do not share a static buffer as with
    // localtime.
    localtime_r(&seconds, &local);
    char date[24] = {0};
    std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", &local);
    char label[32];
    std::snprintf(label, sizeof(label), "%s.%03lld", date, millis < 0 ? millis + 1000 : millis);
    return label;
}

void QZAbort() {
    std::abort();
}

} // namespace Core
} // namespace Orvane
