// Options of the "info" and "render" commands, shared by templates and
// project documents.
#pragma once

#include <string>
#include <vector>

namespace OrvanePlayer {

// A frame-number field of an output name: "%d" or "%0Nd"; only one.
struct NamePattern {
    bool present = false;
    std::string before;
    std::string after;
    int width = 0;
};

// False when the name holds a '%' that is not one such field (or several).
bool parsePattern(const std::string& name, NamePattern& pattern);
std::string patternName(const NamePattern& pattern, long long frame);

struct Options {
    std::string command;
    std::string folder;
    std::string output;
    std::vector<std::string> media;
    // A replace description file (--replace); excludes --media.
    std::string replaceFile;
    // Spread videos over a dynamic template's single-file segments (--adapt-video).
    bool adaptVideo = false;
    long long frame = -1;
    bool hasFrames = false;
    long long firstFrame = 0;
    long long lastFrame = -1;
    long long scale = 100;
    // Whether --scale, --media or --replace was given (template-only options).
    bool templateOnly = false;
    std::string preset = "medium";
    long long crf = 18;
    int logLevel = 4;
    // Folders of font files added to the system's fonts (--fonts, repeatable).
    std::vector<std::string> fonts;
    // Filter and sticker template folders laid over the template
    // (--filter, --sticker; repeatable, template-only).
    std::vector<std::string> filters;
    std::vector<std::string> stickers;
    // A camera template folder shown over the synthetic camera
    // (--camera-template; template-only).
    std::string cameraTemplate;
    // The files the job reads, filled by the command: no output may
    // replace one of them.
    std::vector<std::string> inputs;
    // The output as the user wrote it, when `output` was made absolute
    // (a project document's commands work in its folder): messages name it.
    std::string shownOutput;
};

// 0 when parsed; otherwise the exit code (help and version print and end).
int parseArguments(int argc, char** argv, Options& options, bool& done);

} // namespace OrvanePlayer
