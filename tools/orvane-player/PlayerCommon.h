// Shared pieces of the orvane-player commands: exit codes, the data stream,
// diagnostics, number parsing, file paths and PNG output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "edit/model/MediaChecks.h"
#include "media/HostLog.h"

namespace OrvanePlayer {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The original standard output; command data goes here only. Descriptor 1
// carries the engine's log lines to standard error (see main.cpp).
extern FILE* gData;

// Flushes gData. The first failure's reason (a full disk, a closed pipe) is
// kept: dataError() gives it, empty while every write went through.
void flushData();
std::string dataError();

// The level given with --loglevel: 0 quiet, 5 error, 4 warning, 3 info,
// 2 debug; -1 when none was given.
extern int gLogLevel;
// A --loglevel name as a level; false for an unknown name.
bool parseLogLevel(const std::string& name, int& level);
// The names parseLogLevel takes, for messages.
const char* logLevelNames();
// Sets the threshold of the engine's log, the host layer's log and
// FFmpeg's lines (which reach the engine's log) to gLogLevel, or to
// `fallback` when no level was given.
void applyLogLevel(int fallback);
// Keeps every engine, host layer and FFmpeg line away, whatever the level,
// until the next applyLogLevel (probes whose complaints would only repeat
// the command's own line).
void silenceLog();
// Silences the log as silenceLog does for its lifetime, then puts back the
// thresholds it found (media/HostLog.h).
using Orvane::Core::SilencedLog;
// Whether --loglevel quiet was given: no progress and no warning lines,
// only a failure's one line.
bool quiet();
// Prints "orvane-player: warning: <text>" unless quiet.
void warning(const std::string& text);
// Why an H.264 video cannot show pictures of width x height, or empty:
// "its 1x40 picture is narrower than the 2 pixels ...". 4:2:0 drops an odd
// last column or row and needs 2x2 after that; the encoder takes at most
// 16384 pixels a side, and the format at most 35651584 pixels a picture.
// `what` names the picture ("picture", "canvas").
std::string videoSizeProblem(long long width, long long height, const std::string& what);
// The warning for an odd video size (4:2:0 drops the last column or row),
// unless the engine's warnings are shown: the encoder then says it itself.
void oddSizeWarning(int width, int height);
// Sends FFmpeg's lines to the engine's log, at the engine's threshold.
void routeFfmpegLog();
// For commands that encode what they draw: each clip decodes on one thread
// per full-HD picture of pixels. The encoder sets the pace and the clips
// decode ahead on the preload workers; FFmpeg's frame thread per core would
// only hold more frames in flight, each thread with its own decoder state.
// Decoded pictures are the same either way. A clip probed before the
// engine opens it is handed over open (the command ends soon after).
void decodeForEncoding();

// The text with its control characters escaped (\n, \t, \r, \xHH), so a
// file name holding one keeps a message on one line.
std::string printable(const std::string& text);
// Prints "orvane-player: <reason> (see --help)" and gives kExitUsage.
int usageError(const std::string& reason);
// Prints "orvane-player: <reason>" and gives kExitFailed.
int failure(const std::string& reason);
// 0 when `path` may be written over; else one line and kExitUsage when it
// is "-" (every output is a named file) or names a folder, a FIFO, a device
// or a socket (outputs are renamed over their name, which must never
// replace such a thing), kExitFailed when it is a file the user may not
// write.
int refuseOutput(const std::string& path);
// 0 unless `output` is one of `inputs` (the same name, or the same file by
// device and inode): then one line and kExitUsage, before the job would
// overwrite what it reads. The line names `shown`, the output as the user
// wrote it, when the command compares a path made absolute.
int refuseInputAsOutput(const std::string& output, const std::vector<std::string>& inputs,
                        const std::string& shown = std::string());
// 0 when the process's temporary folder can be made; otherwise the failure
// naming where it was to be made and why (a $TMPDIR that does not exist).
int refuseWithoutTempFolder();
// `text` (an engine's reason) with each mention of the hidden part file
// replaced by the output's name as the user gave it.
std::string withOutputName(std::string text, const std::string& partPath, const std::string& output);
// Case-insensitive suffix test for file names.
bool endsWith(const std::string& text, const std::string& suffix);
// A whole decimal integer, nothing after it.
bool parseInt(const std::string& text, long long& value);
// The shortest decimal text that reads back as the same double, without
// an exponent below 1e15 (30, 29.97).
std::string numberText(double value);
// The picture as a PNG file at `path`; false with the reason in `error`
// (a full disk: "No space left on device") when it could not be written.
bool writeRgbaPng(const std::string& path, const uint8_t* rgba, int width, int height,
                  std::string* error = nullptr);
// 0 when the command may write `output`, else kExitUsage with one line:
// refuseOutput's refusal, or an extension that says another format than
// the command writes (`extensions` lists the ones it may have, ".mp4
// .m4v"; a name without an extension passes).
int checkOutput(const std::string& command, const std::string& output, const std::string& format,
                const std::string& extensions);
// Why a file cannot be read (edit/model/MediaChecks.h).
using QZEdit::unreadableFile;
// Reads a document (a project, a replace description) whole into text. Why
// it cannot be read, or empty: the reasons of unreadableFile, or one naming
// the size limit for documents.
std::string readDocument(const std::string& path, std::string& text);
// The folder part of a path: "." without a slash, "/" for a file at the root.
std::string folderOf(const std::string& path);

} // namespace OrvanePlayer
