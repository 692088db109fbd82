// Whether a file the player hands to the engine can be shown or heard. A
// file that exists but cannot be decoded would otherwise draw black or play
// silent, and the command would look like a success.
#pragma once

#include <string>
#include <vector>

namespace Orvane {
namespace Core {
class Config;
} // namespace Core
} // namespace Orvane

namespace OrvanePlayer {

// What keeps a picture, GIF or video from being shown, or empty. Told as
// the engine tells them apart; a video's probe is left open for the
// engine's own open when probed files are kept (decodeForEncoding).
std::string mediaProblem(const std::string& path);
// The length in seconds of a video or sound file, 0 when it is unknown; -1
// for a picture (GIFs too) or a file that cannot be read.
double videoSeconds(const std::string& path);
// What keeps a picture file from being drawn as a still (a watermark), or
// empty: decoded whole, as it will be drawn, so a broken file is told apart
// before the job runs rather than left out of its output.
std::string pictureProblem(const std::string& path);
// What keeps a file's sound from being heard (no audio stream, or not one
// that can be read), or empty.
std::string soundProblem(const std::string& path);
// What keeps a font file from drawing text (none of that path, nor a
// registered font of that file name; not one FreeType can open), or empty.
std::string fontProblem(const std::string& name);

// A file under a template's "datas/" that cannot be used: `file` its path
// (the name as written when it is refused), `key` what names it ('"transform"
// of layer "L"') and `why` the reason ("no such file").
struct DataFileProblem {
    std::string file;
    std::string key;
    std::string why;
};
// The data files the template's description names that its loaders could
// not use (missing, unreadable, broken JSON or not the kind of value they
// take), each checked by reading it as the loader does, with the log
// silenced: drawn without them, a layer would lose its motion, mask, text
// or effect and the command would look like a success.
std::vector<DataFileProblem> dataFileProblems(const Orvane::Core::Config& config);
// The one line a command refuses with for them, each told as "<file>:
// <why>, named by <key>"; empty when there are none.
std::string dataFilesReason(const std::vector<DataFileProblem>& problems);

} // namespace OrvanePlayer
