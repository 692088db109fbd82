// The replace description of "render --replace FILE" (and the one standing
// for "--media FILE...") and the folder where texts of its entries are drawn
// as images.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <rapidjson/fwd.h>

namespace OrvanePlayer {

// Why the text of a replace description file is not one (a JSON array):
// "has a JSON syntax error at line L, column C (what)", "is nested deeper
// than N levels" or "is not a JSON array"; empty when it is one.
std::string replaceDescriptionProblem(const std::string& json);

// The files a replace description names where they are used, each once in
// document order: the pictures and videos (a media entry's "main_file",
// every entry's in a dynamic template; the "file" of a keyed media or text
// image element) and the font files (of a text entry's "power_text" or
// "attr", of a keyed text element or its "attr"). Empty names, which change
// nothing, are left out; so is everything of a text that is no description.
struct DescriptionFiles {
    std::vector<std::string> media;
    std::vector<std::string> fonts;
};
DescriptionFiles replaceDescriptionFiles(const std::string& json, bool dynamic);

// The clip windows of a replace description's entries: the "clip_start"
// and "clip_end" (seconds of the file, -1 when absent) of each entry's
// "attr" that has a "main_file" and either key, with the entry's index.
struct ClipWindow {
    size_t entry = 0;
    std::string file;
    double start = -1.0;
    double end = -1.0;
};
std::vector<ClipWindow> replaceDescriptionClipWindows(const std::string& json);

// A replace description that puts the files, in order, into an ordinary
// template's replaceable slots, each filling its slot centred (adapt type 1);
// an empty path leaves its slot as it is.
std::string fittedMediaDescription(const std::vector<std::string>& paths);

// A private temporary folder for text images, removed with everything in it
// when the object goes.
class TextImageFolder {
public:
    TextImageFolder();
    ~TextImageFolder();
    TextImageFolder(const TextImageFolder&) = delete;
    TextImageFolder& operator=(const TextImageFolder&) = delete;

    // The answer to the engine's text-image request: a new ".png" path in
    // the folder and false (the engine draws the text itself).
    std::pair<std::string, bool> nextImage(const rapidjson::Value& asset);

private:
    std::string mFolder;
    int mCount = 0;
};

} // namespace OrvanePlayer
