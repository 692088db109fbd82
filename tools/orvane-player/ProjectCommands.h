// "info" and "render" of a project document (a regular file) instead of a
// template folder.
#pragma once

#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "MediaCheck.h"
#include "PlayerOptions.h"

namespace OrvanePlayer {

// Whether the path names a regular file, so a project document.
bool isProjectDocument(const std::string& path);
int runProjectCommand(const Options& options);

// The document paths of the media and audio files and the template folders
// a project document (as text) names, each once, in document order; paths
// are taken from the current folder.
struct DocumentFiles {
    // Those that cannot be read.
    std::vector<std::string> missing;
    // The media and audio files that can.
    std::vector<std::string> found;
    // Those of them that audio tracks alone name: heard, never shown.
    std::vector<std::string> heard;
    // Clip-sequence texts that give nothing to play, each named
    // "clip sequence " and the text's start.
    std::vector<std::string> refused;
    // Data files of the template folders that cannot be used, as the
    // folders' loaders read them (paths taken from the current folder).
    std::vector<DataFileProblem> data;
    // Template folders (and "pack" objects) that can be read but not used
    // where they stand, each with why: another kind than the track or
    // effect takes, a config.json that is no JSON object or too large; and
    // audio tracks whose "pack" names no file, by "audio track ID".
    std::vector<DataFileProblem> folders;
};
DocumentFiles documentFiles(const std::string& text);
std::vector<std::string> missingFiles(const std::string& text);
// The one line a command that would draw the project refuses with when
// `missing` is not empty; empty otherwise. Drawn without them, the project
// would be black or silent where they belong.
std::string missingFilesReason(const std::vector<std::string>& missing);
// The found files that cannot be decoded: a picture or video that cannot be
// shown, or a file heard that has no sound that can be read; then the
// refused clip sequences. Probed with the log silenced; a probed video is
// left open for the engine's own open when probed files are kept.
std::vector<std::string> undecodableFiles(const DocumentFiles& files);
// The one line a command that draws or plays the project refuses with: the
// files missingFilesReason names, else the template folders that cannot be
// used where they stand, else their data files that cannot be used, else
// those undecodableFiles finds; empty when there are none.
std::string unusableFilesReason(const DocumentFiles& files);
// Names joined by ", ".
std::string namesText(const std::vector<std::string>& names);
// Texts as a JSON array of strings.
std::string jsonStrings(const std::vector<std::string>& texts);

// The size and rate a parsed document's "options" name, each a whole number
// inside what an edit can play, and a "base" object whose "dur_f" gives a
// frame or more; false with the reason (the key and value refused, "no size
// or frame rate", or why there are no frames) otherwise. Every command that
// reads a document refuses it, and info calls it not valid, alike.
bool documentSettings(const rapidjson::Document& document, int& width, int& height, int& fps,
                      std::string& reason);
// The same reason for a document's text; empty when its settings can be used.
std::string documentSettingsReason(const std::string& text);
// The media tracks of a project document (as text) that show a sub-composite
// by an id no composite has (for a sub-composite's track: none read before
// it), each as "composite ID (track TRACK)", in document order. The edit
// would draw such a track as an empty texture.
std::vector<std::string> unknownComposites(const std::string& text);
// The one line a command that would draw the project refuses with when
// `unknown` is not empty; empty otherwise.
std::string unknownCompositesReason(const std::vector<std::string>& unknown);

// A path as an absolute one, so that it still names the same file once the
// command works in the document's folder.
std::string absoluteOutput(const std::string& output);

} // namespace OrvanePlayer
