// Whether a file the player hands to the engine can be shown or heard. A
// file that exists but cannot be decoded would otherwise draw black or play
// silent, and the command would look like a success.
#pragma once

#include <string>

namespace OrvanePlayer {

// What keeps a picture, GIF or video from being shown, or empty. Told as
// the engine tells them apart; a video's probe is left open for the
// engine's own open when probed files are kept (decodeForEncoding).
std::string mediaProblem(const std::string& path);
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

} // namespace OrvanePlayer
