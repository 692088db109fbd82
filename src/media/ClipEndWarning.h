#pragma once

#include <functional>
#include <string>

namespace Orvane {
namespace Core {

// A clip whose pictures or sound stop before the length its file declares
// (a file cut short, damaged data) keeps its last picture on screen, or
// plays silence, for the rest of its time. That is told once per file and
// stream for the life of the process, naming the file and the time where
// the stream ended, so an export that looks whole is not taken for one.
class ClipEndWarning {
public:
    enum class Stream { Pictures, Sound };

    // Where the line goes; by default a warning in the engine's log. A host
    // shows it as one of its own (an empty handler restores the default).
    // Called on the decoding threads, one line at a time.
    static void setHandler(std::function<void(const std::string& line)> handler);

    // Tells that the stream of `path` ended at `endSeconds` of the
    // `declaredSeconds` its file declares, unless told for that file and
    // stream before. Callable from any thread.
    static void report(const std::string& path, Stream stream, double endSeconds, double declaredSeconds);

    // Whether a stream that ended at `endSeconds` stopped short of the
    // declared length by more than a few frames (`frameSeconds` each) and a
    // quarter of a second: the rounding of the last frame's length is not
    // a clip cut short.
    static bool endsEarly(double endSeconds, double declaredSeconds, double frameSeconds);
};

} // namespace Core
} // namespace Orvane
