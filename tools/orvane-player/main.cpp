// orvane-player: plays templates into PNG images or MP4 files, or describes
// them, using only the engine's public classes as any host would.
//
// Standard output carries only the command's data; the engine writes its log
// lines to standard output, so this program points file descriptor 1 at
// standard error and writes its data through a saved copy of the original.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "Commands.h"
#include "GpuWarmUp.h"
#include "InterruptGuard.h"
#include "OutOfMemory.h"
#include "PlayerCommon.h"
#include "foundation/Log.h"
#include "media/ClipEndWarning.h"
#include "media/VideoFrameReader.h"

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

const char kCommonOptions[] =
    "every command takes:\n"
    "  --loglevel LEVEL         the engine's lines from LEVEL up: quiet, error, warning,\n"
    "                           info or debug; quiet also drops progress and warnings,\n"
    "                           leaving a failure's one line (default: warning for info,\n"
    "                           render, export and preview; the other commands tell a\n"
    "                           failure in their one line and show the engine's only\n"
    "                           when asked)\n"
    "  --help                   that command's usage\n";

namespace {

// A command's lines with "usage:" in front of its first.
void printCommandUsage(const char* usage, FILE* out) {
    const char* text = usage;
    while (*text == ' ') {
        ++text;
    }
    std::fprintf(out, "usage: %s%s", text, kCommonOptions);
}

// Takes --help and --loglevel out of the command's arguments, then runs it.
int runCommand(const Command& command, int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i > 0 && (arg == "--help" || arg == "-h")) {
            printCommandUsage(command.usage, gData);
            return 0;
        }
        if (i > 0 && arg == "--loglevel") {
            if (i + 1 >= argc || !parseLogLevel(argv[i + 1], gLogLevel)) {
                return usageError(std::string(command.name) + ": --loglevel takes " + logLevelNames());
            }
            ++i;
            continue;
        }
        args.push_back(argv[i]);
    }
    // Until the command sets its own: the engine's warnings and errors.
    applyLogLevel(4);
    const int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    return command.run(count, args.data());
}

} // namespace

void printUsage(FILE* out) {
    std::fputs(templateUsage(), out);
    for (const Command& command : kCommands) {
        if (command.name != nullptr) {
            std::fputs(command.usage, out);
        }
    }
    std::fputs(kCommonOptions, out);
    std::fputs("  --version                the engine's version\n", out);
}

} // namespace OrvanePlayer

int main(int argc, char** argv) {
    using namespace OrvanePlayer;
    // A signal that ends the program leaves no part file or temporary
    // folder behind, from the start.
    catchEndingSignals();
    // Before the guard starts its thread: one the system will not give ends
    // the program with its line too.
    installOutOfMemoryHandler();
    // Ctrl-C is caught from the start: no command dies half-way through
    // writing, loading included.
    InterruptGuard interrupt;
    // A file that may grow no further (a file-size limit, RLIMIT_FSIZE)
    // makes the write fail with EFBIG, told and cleaned up like a full disk,
    // instead of the signal killing the program with its part file left.
    std::signal(SIGXFSZ, SIG_IGN);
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

    // FFmpeg's lines follow the engine's log level like the engine's own.
    routeFfmpegLog();
    applyLogLevel(4);
    // A clip cut short is still drawn (its last picture held), so the one
    // sign of it is said as this program's own warning whatever the level.
    // It comes while a progress line may be open: it is written over it from
    // the line's start (a warning is longer than any progress line).
    Orvane::Core::ClipEndWarning::setHandler([](const std::string& line) {
        if (!quiet()) {
            std::fputc('\r', stderr);
        }
        warning(line);
    });

    int result = -1;
    if (argc > 1) {
        for (const Command& command : kCommands) {
            if (command.name != nullptr && std::strcmp(argv[1], command.name) == 0) {
                result = runCommand(command, argc - 1, argv + 1);
                break;
            }
        }
    }
    if (result < 0) {
        result = runTemplateCommand(argc, argv);
    }
    // Data that did not reach its file (a full disk, a closed pipe) is a
    // failed command, not a finished one.
    flushData();
    if (!dataError().empty() && result == 0) {
        result = failure("cannot write the standard output: " + dataError());
    }
    // What reading video cost the job (--loglevel debug).
    Orvane::Core::JWLogDebug("video frames decoded: %lld (decoders opened: %lld)",
                             Orvane::Core::VideoFrameReader::decodeCount(),
                             Orvane::Core::VideoFrameReader::openedCount());
    std::fflush(stdout);
    return endProcess(result);
}
