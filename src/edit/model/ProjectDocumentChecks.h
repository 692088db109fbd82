// The checks a project document gets before an edit is made from it: its
// size, rate and length, the files and template folders it names, and the
// sub-composites its tracks show. Each names what it refuses, so a command
// or a host can say why a document cannot be used rather than draw it black
// or silent where something is missing.
#pragma once

#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "edit/model/MediaChecks.h"

namespace QZEdit {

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
// The one line a job that would draw the project refuses with when
// `missing` is not empty; empty otherwise. Drawn without them, the project
// would be black or silent where they belong.
std::string missingFilesReason(const std::vector<std::string>& missing);
// The found files that cannot be decoded: a picture or video that cannot be
// shown, or a file heard that has no sound that can be read; then the
// refused clip sequences. Probed with the log silenced; a probed video is
// left open for the engine's own open when probed files are kept.
std::vector<std::string> undecodableFiles(const DocumentFiles& files);
// The one line a job that draws or plays the project refuses with: the
// files missingFilesReason names, else the template folders that cannot be
// used where they stand, else their data files that cannot be used, else
// those undecodableFiles finds; empty when there are none.
std::string unusableFilesReason(const DocumentFiles& files);
// Names joined by ", ".
std::string namesText(const std::vector<std::string>& names);

// Whether a parsed document is a template's config.json (it lists
// compositions) rather than a project document.
bool isTemplateConfig(const rapidjson::Value& document);
// The reason given when a template's config.json stands where a project
// document is expected.
std::string templateConfigInsteadOfProject();

// The size and rate a parsed document's "options" name, each a whole number
// inside what an edit can play, and a "base" object whose "dur_f" gives a
// frame or more; false with the reason (the key and value refused, "no size
// or frame rate", or why there are no frames) otherwise. Every job that
// reads a document refuses it, and a description calls it not valid, alike.
bool documentSettings(const rapidjson::Document& document, int& width, int& height, int& fps,
                      std::string& reason);
// The same reason for a document's text (for text that is no JSON, the
// parser's, with its line and column); empty when its settings can be used.
std::string documentSettingsReason(const std::string& text);
// The media tracks of a project document (as text) that show a sub-composite
// by an id no composite has (for a sub-composite's track: none read before
// it), each as "composite ID (track TRACK)", in document order. The edit
// would draw such a track as an empty texture.
std::vector<std::string> unknownComposites(const std::string& text);
// The one line a job that would draw the project refuses with when
// `unknown` is not empty; empty otherwise.
std::string unknownCompositesReason(const std::vector<std::string>& unknown);
// Every check above in the order a job that draws or plays the document
// makes them: "not a usable project document (<settings reason>)", else
// unusableFilesReason, else unknownCompositesReason; empty when the
// document can be drawn. Paths are taken from the current folder.
std::string projectDocumentProblem(const std::string& text);

} // namespace QZEdit
