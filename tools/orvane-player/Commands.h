// The orvane-player subcommands. Each command lives in a file of its own and
// has one row in the table of main.cpp.
#pragma once

#include <cstdio>

namespace OrvanePlayer {

struct Command {
    const char* name;
    // Runs with the command's own arguments: argv[0] is the command name.
    int (*run)(int argc, char** argv);
    // The command's lines of the --help text.
    const char* usage;
};

// Prints the usage of every command.
void printUsage(FILE* out);
// The options every command takes (--loglevel, --help), for the usages.
extern const char kCommonOptions[];

// "info" and "render" share their options; argv[0] is the program name.
int runTemplateCommand(int argc, char** argv);
// The usage and options of the template commands.
const char* templateUsage();

// "gif2mp4": an animated GIF into an MP4 with the GIF's timing.
int runGif2Mp4(int argc, char** argv);
extern const char kGif2Mp4Usage[];

// "compose": a video or GIF re-exported with changed settings, watermarks
// and music.
int runCompose(int argc, char** argv);
extern const char kComposeUsage[];

// "reverse": a clip played backwards, picture and sound; "extract-audio":
// a clip's sound alone.
int runReverse(int argc, char** argv);
extern const char kReverseUsage[];
int runExtractAudio(int argc, char** argv);
extern const char kExtractAudioUsage[];

// "preview": a project document played in a window, with keys.
int runPreview(int argc, char** argv);
extern const char kPreviewUsage[];

// "export": a project document into an MP4 through the edit manager's export.
int runExport(int argc, char** argv);
extern const char kExportUsage[];

} // namespace OrvanePlayer
