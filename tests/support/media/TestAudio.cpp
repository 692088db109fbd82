/*
 * Builds 16-bit WAV files in memory and runs command-line tools as child processes. writeIndexWav
 * takes its values from indexSample and hands them to writePcmWav, so a decoded sample can be
 * traced back to its position. The ffmpeg and ffprobe helpers go through runProgram, which
 * collects standard output over a pipe, and they treat a nonzero status as failure.
 */
#include "support/media/TestAudio.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Orvane {
namespace Test {

namespace {

// Writes the low byte first whatever the host's byte order: 44100 is 0xAC44, so four bytes come
// out as 44 AC 00 00.
void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

} // namespace

// Standard error is discarded.
int runProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* output) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order they were added, before the program starts.
    // Standard input comes from /dev/null, so a tool that asks a question meets end of file
    // instead of waiting.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> all;
    all.push_back(program);
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        // The pointers refer to the strings inside `all`, so that vector must be complete before
        // this loop and must outlive the spawn call.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its own write end: read reports end of file only once no write end
    // is open, and the loop below would otherwise wait for ever.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return -1;
    }
    char buffer[65536];
    // The pipe is emptied before waitpid. A child with more output than the pipe can hold would
    // block on writing and never exit if the parent waited first.
    for (;;) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof(buffer));
        if (got <= 0) {
            break;
        }
        if (output != nullptr) {
            output->append(buffer, static_cast<size_t>(got));
        }
    }
    close(pipeFds[0]);
    int status = 0;
    // A child ended by a signal has no exit status and is reported as -1 too.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

int16_t indexSample(int64_t k, int channel) {
    switch (channel) {
    case 0:
        // Sample 40000 gives 40000 % 32768 - 16384 = -9152 here and 1 - 16384 = -16383 on channel
        // 1. Adding 16384 to both gives 7232 and 1, and 1 * 32768 + 7232 is 40000 again.
        return static_cast<int16_t>(k % 32768 - 16384);
    case 1:
        return static_cast<int16_t>(k / 32768 - 16384);
    default:
        return static_cast<int16_t>(1000 * channel);
    }
}

float indexSampleFloat(int64_t k, int channel) {
    // A 16-bit value divided by a power of two is exact in float, so tests can compare without a
    // tolerance.
    return static_cast<float>(indexSample(k, channel)) / 32768.0f;
}

bool writePcmWav(const std::string& path, const std::vector<int16_t>& interleaved, int channels, int sampleRate) {
    const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * 2);
    std::vector<uint8_t> bytes;
    bytes.reserve(44 + dataBytes);
    const char* riff = "RIFF";
    bytes.insert(bytes.end(), riff, riff + 4);
    // The RIFF size leaves out its own 8-byte head: 100 stereo frames are 400 data bytes, so 436
    // is written in a file of 444.
    putLe(bytes, 36 + dataBytes, 4);
    const char* waveFmt = "WAVEfmt ";
    bytes.insert(bytes.end(), waveFmt, waveFmt + 8);
    putLe(bytes, 16, 4);
    putLe(bytes, 1, 2); // PCM
    putLe(bytes, static_cast<uint32_t>(channels), 2);
    putLe(bytes, static_cast<uint32_t>(sampleRate), 4);
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    putLe(bytes, static_cast<uint32_t>(sampleRate * channels * 2), 4);
    putLe(bytes, static_cast<uint32_t>(channels * 2), 2);
    putLe(bytes, 16, 2);
    const char* data = "data";
    bytes.insert(bytes.end(), data, data + 4);
    putLe(bytes, dataBytes, 4);
    for (const int16_t sample : interleaved) {
        putLe(bytes, static_cast<uint16_t>(sample), 2);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write, and the result of fclose counts because
    // buffered bytes may fail only then.
    return std::fclose(file) == 0 && ok;
}

bool writeIndexWav(const std::string& path, int64_t numSamples, int channels, int sampleRate) {
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(numSamples * channels));
    for (int64_t k = 0; k < numSamples; ++k) {
        for (int c = 0; c < channels; ++c) {
            samples.push_back(indexSample(k, c));
        }
    }
    return writePcmWav(path, samples, channels, sampleRate);
}

bool runFfmpeg(const std::vector<std::string>& arguments) {
    // With -nostdin nobody can answer a prompt, so -y settles beforehand that an existing output
    // is replaced.
    std::vector<std::string> all = {"-v", "error", "-nostdin", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runProgram("ffmpeg", all, nullptr) == 0;
}

std::vector<float> decodeWithFfmpeg(const std::string& path) {
    std::string output;
    if (runProgram("ffmpeg", {"-v", "error", "-nostdin", "-i", path, "-map", "0:a:0", "-f", "f32le", "-"}, &output) != 0) {
        return {};
    }
    // Bytes beyond the last whole float are dropped. The little-endian output is copied unchanged,
    // which relies on a little-endian host.
    std::vector<float> samples(output.size() / sizeof(float));
    std::memcpy(samples.data(), output.data(), samples.size() * sizeof(float));
    return samples;
}

std::string probeAudioEntry(const std::string& path, const std::string& section, const std::string& entry) {
    std::string output;
    if (runProgram("ffprobe",
                   {"-v", "error", "-select_streams", "a:0", "-show_entries", section + "=" + entry, "-of",
                    "default=noprint_wrappers=1:nokey=1", path},
                   &output) != 0) {
        return {};
    }
    // The tool ends its value with a line break; without this a comparison with a plain number
    // string would fail.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

} // namespace Test
} // namespace Orvane
