// Whether a file the player hands to the engine can be shown or heard. A
// file that exists but cannot be decoded would otherwise draw black or play
// silent, and the command would look like a success.
#pragma once

#include <string>

#include "edit/model/MediaChecks.h"

namespace OrvanePlayer {

// The checks the engine's edits share (edit/model/MediaChecks.h).
using QZEdit::DataFileProblem;
using QZEdit::dataFileProblems;
using QZEdit::dataFilesReason;
using QZEdit::mediaProblem;
using QZEdit::pictureProblem;
using QZEdit::soundProblem;

// The length in seconds of a video or sound file, 0 when it is unknown; -1
// for a picture (GIFs too) or a file that cannot be read.
double videoSeconds(const std::string& path);
// What keeps a font file from drawing text (none of that path, nor a
// registered font of that file name; not one FreeType can open), or empty.
std::string fontProblem(const std::string& name);

} // namespace OrvanePlayer
