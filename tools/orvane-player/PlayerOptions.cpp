/*
 * Reads the command line of "info" and "render" into an Options and checks it in two stages. The
 * loop takes arguments in order and refuses bad values at once; rules that link several options
 * wait until everything is read, so the order of options does not affect them. Output names may
 * carry a frame number field, which parsePattern splits into parts and patternName fills in for a
 * given frame. Errors are printed where they are found and travel back as exit codes.
 */
#include "PlayerOptions.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Commands.h"
#include "PlayerCommon.h"
#include "foundation/Common.h"

using Orvane::Core::QZVersion;

namespace OrvanePlayer {

namespace {

// x264's presets, fastest first.
const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                "medium",    "slow",      "slower",   "veryslow", "placebo"};

bool knownPreset(const std::string& name) {
    for (const char* preset : kPresets) {
        if (name == preset) {
            return true;
        }
    }
    return false;
}

std::string presetNames() {
    std::string names;
    for (const char* preset : kPresets) {
        names += (names.empty() ? "" : ", ") + std::string(preset);
    }
    return names;
}

} // namespace

// False when the name holds a '%' that is not one such field (or several).
bool parsePattern(const std::string& name, NamePattern& pattern) {
    // `pattern` must come in fresh: a field already marked present makes the next '%' an error.
    // "shot_%04d.png" gives before "shot_", after ".png" and width 4, while a name without '%'
    // returns true with present still false.
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            continue;
        }
        if (pattern.present) {
            return false;
        }
        size_t j = i + 1;
        int width = 0;
        // The zero is optional and changes nothing: "%4d" and "%04d" both give width 4, and
        // patternName pads with zeros in either case.
        if (j < name.size() && name[j] == '0') {
            ++j;
        }
        // The limit on width keeps a long run of digits from overflowing the int. "%1234d" stops
        // at 123 with the '4' unread, which is not a 'd', so the name is refused below.
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) && width < 100) {
            width = width * 10 + (name[j] - '0');
            ++j;
        }
        if (j >= name.size() || name[j] != 'd' || width > 16) {
            return false;
        }
        pattern.present = true;
        pattern.before = name.substr(0, i);
        pattern.after = name.substr(j + 1);
        pattern.width = width;
        // Leaves i on the 'd', so that the loop goes on with the text after the field and still
        // finds a second '%'.
        i = j;
    }
    return true;
}

std::string patternName(const NamePattern& pattern, long long frame) {
    std::string number = std::to_string(frame);
    // The width is a minimum: at width 4, frame 7 becomes 0007 and frame 12345 keeps its five
    // digits.
    if (static_cast<int>(number.size()) < pattern.width) {
        number.insert(0, static_cast<size_t>(pattern.width) - number.size(), '0');
    }
    return pattern.before + number + pattern.after;
}

// Help and version return 0 with `done` set, so a caller must look at both before going on. After
// an error `options` may be partly filled.
int parseArguments(int argc, char** argv, Options& options, bool& done) {
    done = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i past the value it takes. The next argument is accepted whatever it looks like,
        // even with a leading dash, so each option does its own checking.
        auto needValue = [&](std::string& value) -> bool {
            if (i + 1 >= argc) {
                return false;
            }
            value = argv[++i];
            return true;
        };
        std::string value;
        if (arg == "--help" || arg == "-h") {
            // "info --help" and "render --help" answer with their own usage.
            const bool templateCommand =
                argc > 1 && (std::strcmp(argv[1], "info") == 0 || std::strcmp(argv[1], "render") == 0);
            // Only the first argument is looked at, so the command must come before any option to
            // get its own usage.
            if (templateCommand) {
                std::fputs(templateUsage(), gData);
                std::fputs(kCommonOptions, gData);
            } else {
                printUsage(gData);
            }
            done = true;
            return 0;
        }
        if (arg == "--version") {
            std::fprintf(gData, "orvane-player %s\n", QZVersion().c_str());
            done = true;
            return 0;
        }
        if (arg == "-o" || arg == "--output") {
            if (!needValue(options.output)) return usageError("-o needs a file name");
        } else if (arg == "--frame") {
            if (!needValue(value) || !parseInt(value, options.frame) || options.frame < 0) {
                return usageError("--frame needs a frame number (0 or more)");
            }
        } else if (arg == "--frames") {
            if (!needValue(value)) return usageError("--frames needs A-B");
            // The search starts at the second character so that a leading minus stays part of A.
            // "10-20" gives 10 and 20; "-5-10" splits into -5 and 10 and then fails the range
            // check.
            const size_t dash = value.find('-', 1);
            if (dash == std::string::npos || !parseInt(value.substr(0, dash), options.firstFrame) ||
                !parseInt(value.substr(dash + 1), options.lastFrame) || options.firstFrame < 0 ||
                options.lastFrame < options.firstFrame) {
                return usageError("--frames needs A-B with 0 <= A <= B");
            }
            options.hasFrames = true;
        } else if (arg == "--media") {
            // Takes everything up to the next argument with a dash, so a template folder placed
            // right after the files would be counted as one of them.
            while (i + 1 < argc && std::strncmp(argv[i + 1], "-", 1) != 0) {
                options.media.push_back(argv[++i]);
            }
            if (options.media.empty()) return usageError("--media needs at least one file");
            options.templateOnly = true;
        } else if (arg == "--adapt-video") {
            options.adaptVideo = true;
            options.templateOnly = true;
        } else if (arg == "--replace") {
            if (!needValue(options.replaceFile) || options.replaceFile.empty()) {
                return usageError("--replace needs a replace description file");
            }
            options.templateOnly = true;
        } else if (arg == "--scale") {
            if (!needValue(value) || !parseInt(value, options.scale) || options.scale < 1 || options.scale > 1000) {
                return usageError("--scale needs a percentage from 1 to 1000");
            }
            // Only recorded here, as the parser does not find out whether the folder argument is a
            // template or a project document.
            options.templateOnly = true;
        } else if (arg == "--preset") {
            if (!needValue(options.preset) || !knownPreset(options.preset)) {
                return usageError("--preset takes " + presetNames());
            }
        } else if (arg == "--crf") {
            if (!needValue(value) || !parseInt(value, options.crf) || options.crf < 0 || options.crf > 51) {
                return usageError("--crf needs a number from 0 to 51");
            }
        } else if (arg == "--fonts") {
            if (!needValue(value) || value.empty()) return usageError("--fonts needs a folder");
            options.fonts.push_back(value);
        } else if (arg == "--filter" || arg == "--sticker") {
            if (!needValue(value) || value.empty()) return usageError(arg + " needs a template folder");
            (arg == "--filter" ? options.filters : options.stickers).push_back(value);
            options.templateOnly = true;
        } else if (arg == "--camera-template") {
            if (!needValue(value) || value.empty()) return usageError("--camera-template needs a template folder");
            // A repeated option replaces the earlier folder, unlike filters and stickers, which
            // add up.
            options.cameraTemplate = value;
            options.templateOnly = true;
        } else if (arg == "--loglevel") {
            if (!needValue(value)) return usageError(std::string("--loglevel takes ") + logLevelNames());
            if (!parseLogLevel(value, options.logLevel)) {
                return usageError("unknown log level " + value + "; --loglevel takes " + logLevelNames());
            }
        } else if (!arg.empty() && arg[0] == '-') {
            // A lone "-" ends up here too.
            return usageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (!options.media.empty() && !options.replaceFile.empty()) {
        // A description names its own files.
        return usageError("--media and --replace exclude each other");
    }
    if (positional.empty()) {
        return usageError("no command");
    }
    options.command = positional[0];
    if (options.command != "info" && options.command != "render") {
        return usageError("unknown command " + options.command);
    }
    // The count includes the command itself.
    if (positional.size() != 2) {
        return usageError(options.command + " needs exactly one template folder or project document");
    }
    options.folder = positional[1];
    // For "info" an output name is accepted without these checks.
    if (options.command == "render") {
        if (options.output.empty()) return usageError("render needs -o");
        const bool png = endsWith(options.output, ".png");
        const bool mp4 = endsWith(options.output, ".mp4");
        if (!png && !mp4) return usageError("the output must be a .png or .mp4 file");
        // The default is -1 and the loop refuses negative numbers, so 0 or more means that --frame
        // was given.
        if (options.frame >= 0 && !png) return usageError("--frame needs a .png output");
        if (options.frame >= 0 && options.hasFrames) return usageError("--frame and --frames exclude each other");
        NamePattern pattern;
        // Applies to both formats, so a stray '%' is refused in an .mp4 name as well.
        if (!parsePattern(options.output, pattern)) {
            return usageError("the output name may hold one frame number field (%d or %0Nd) and no other '%'");
        }
        // Together with the next check, this makes a .png output take exactly one of --frame and a
        // number field.
        if (png && options.frame < 0 && !pattern.present) {
            return usageError("a .png output needs --frame N or a frame number field such as %04d");
        }
        if (options.frame >= 0 && pattern.present) {
            return usageError("--frame writes one file: leave the frame number field out");
        }
    }
    return 0;
}

} // namespace OrvanePlayer
