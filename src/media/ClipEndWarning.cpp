/*
 * Turns the early end of a clip's pictures or sound into one line of text, sent to the host's
 * handler or, without one, to the log. One process-wide state holds the handler and the streams
 * already told, and a single mutex guards both, so reports from several decoding threads come out
 * one by one.
 */
#include "media/ClipEndWarning.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "foundation/Log.h"

namespace Orvane {
namespace Core {

namespace {

struct Told {
    std::mutex mutex;
    std::function<void(const std::string&)> handler;
    std::set<std::pair<std::string, int>> streams;
};

// Never destroyed: decoding threads may still report while the process ends.
Told& told() {
    static Told* state = new Told();
    return *state;
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f s", value);
    return text;
}

} // namespace

void ClipEndWarning::setHandler(std::function<void(const std::string& line)> handler) {
    Told& state = told();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.handler = std::move(handler);
}

bool ClipEndWarning::endsEarly(double endSeconds, double declaredSeconds, double frameSeconds) {
    // The larger of three frames and 0.25 s: at 0.04 s a frame the margin is 0.25, so an end at
    // 9.8 of 10 s passes and one at 9.7 is early; at 0.1 s it is 0.3.
    const double margin = std::max(3.0 * std::max(frameSeconds, 0.0), 0.25);
    return endSeconds >= 0.0 && declaredSeconds > 0.0 && endSeconds + margin < declaredSeconds;
}

void ClipEndWarning::report(const std::string& path, Stream stream, double endSeconds, double declaredSeconds) {
    Told& state = told();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The handler below runs with this lock held, so it must not call report() or setHandler()
    // itself.
    if (!state.streams.insert({path, static_cast<int>(stream)}).second) {
        return;
    }
    const bool pictures = stream == Stream::Pictures;
    const std::string line = path + ": its " + (pictures ? "pictures end" : "sound ends") + " at " +
                             seconds(endSeconds) + " of the " + seconds(declaredSeconds) +
                             " it declares (cut short or damaged); " +
                             (pictures ? "its last picture stays on screen" : "silence follows") +
                             " for the rest of the clip";
    if (state.handler) {
        state.handler(line);
    } else {
        JWLogWarn("%s", line.c_str());
    }
}

} // namespace Core
} // namespace Orvane
