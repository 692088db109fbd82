// orvane-player: plays templates into PNG images or MP4 files, or describes
// them, using only the engine's public classes as any host would.
//
// Standard output carries only the command's data; the engine writes its log
// lines to standard output, so this program points file descriptor 1 at
// standard error and writes its data through a saved copy of the original.

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "Commands.h"
#include "InterruptGuard.h"
#include "PlayerCommon.h"

namespace OrvanePlayer {
namespace {

// Commands with options of their own. "info" and "render" (and --help and
// --version) go through the template command parser.
const Command kCommands[] = {
    {"gif2mp4", runGif2Mp4, kGif2Mp4Usage},
    {"compose", runCompose, kComposeUsage},
    {"reverse", runReverse, kReverseUsage},
    {"extract-audio", runExtractAudio, kExtractAudioUsage},
    {"preview", runPreview, kPreviewUsage},
    {"export", runExport, kExportUsage},
    {nullptr, nullptr, nullptr},
};

} // namespace

void printUsage(FILE* out) {
    std::fputs(templateUsage(), out);
    for (const Command& command : kCommands) {
        if (command.name != nullptr) {
            std::fputs(command.usage, out);
        }
    }
}

} // namespace OrvanePlayer

int main(int argc, char** argv) {
    using namespace OrvanePlayer;
    // Ctrl-C is caught from the start: no command dies half-way through
    // writing, loading included.
    InterruptGuard interrupt;
    // Data through a copy of the original standard output; everything else
    // written to descriptor 1 (the engine's log lines) lands on standard error.
    std::fflush(stdout);
    const int dataFd = dup(STDOUT_FILENO);
    if (dataFd >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) {
        FILE* data = fdopen(dataFd, "w");
        if (data != nullptr) {
            gData = data;
        }
    }

    int result = -1;
    if (argc > 1) {
        for (const Command& command : kCommands) {
            if (command.name != nullptr && std::strcmp(argv[1], command.name) == 0) {
                result = command.run(argc - 1, argv + 1);
                break;
            }
        }
    }
    if (result < 0) {
        result = runTemplateCommand(argc, argv);
    }
    std::fflush(gData);
    std::fflush(stdout);
    return result;
}
