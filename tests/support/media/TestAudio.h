#pragma once

// Audio fixtures for tests and benchmarks: an index-coded PCM WAV whose
// every sample tells its own position, and the ffmpeg and ffprobe tools as
// independent encoders and references.

#include <cstdint>
#include <string>
#include <vector>

namespace Orvane {
namespace Test {

// 16-bit sample k of a channel in the index-coded WAV: channel 0 is
// (k mod 32768) − 16384, channel 1 is (k div 32768) − 16384; further
// channels carry 1000 × channel.
int16_t indexSample(int64_t k, int channel);
// The same as a reader delivers it: sample / 32768.
float indexSampleFloat(int64_t k, int channel);

// A canonical 16-bit PCM WAV of interleaved samples (frames × channels).
bool writePcmWav(const std::string& path, const std::vector<int16_t>& interleaved, int channels = 2,
                 int sampleRate = 44100);

// A canonical PCM WAV of numSamples index-coded 16-bit samples per channel.
bool writeIndexWav(const std::string& path, int64_t numSamples, int channels = 2, int sampleRate = 44100);

// Runs a program found on the PATH with these arguments (no shell); its exit
// status (-1 when it cannot run), its standard output in *output when given.
int runProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* output);
// Runs the ffmpeg tool quietly with these arguments (no shell); true on exit
// status 0.
bool runFfmpeg(const std::vector<std::string>& arguments);
// The ffmpeg tool's decode of the first audio stream as interleaved float
// (-f f32le), with the channel count of the file; empty on failure.
std::vector<float> decodeWithFfmpeg(const std::string& path);
// ffprobe's value of one entry, e.g. ("stream", "duration") of the first
// audio stream or ("format", "duration"); empty on failure.
std::string probeAudioEntry(const std::string& path, const std::string& section, const std::string& entry);

} // namespace Test
} // namespace Orvane
